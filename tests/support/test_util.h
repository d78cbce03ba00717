// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Helpers shared by the core tests and the fuzz target: a scratch folder, bytes
// as an unnamed file, grids written as rows, children run as other users, and
// POSIX ACLs in their stored form.

#include "cells/memory_room.h"
#include "cells/string_grid.h"
#include "matrix/text_reader.h"
#include "matrix/umatr.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace testutil {

using Rows = std::vector<std::vector<std::string>>;

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "symmatrix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    // The names in the folder, for catching stray files.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            names.push_back(entry.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Bytes as a file with no name, read from its start, for the reader's way
// through a file descriptor; closed when it goes.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : fd_(::memfd_create("matrix", MFD_CLOEXEC))
    {
        if (fd_ < 0 || ::write(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
            ::lseek(fd_, 0, SEEK_SET) != 0)
            std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// Every road of the reading that this processor can take, named: each set
// of instructions with no vector blocks, and the vector blocks of each form
// alone and together, so that a test holds each to the same results. The
// byte classes' tests name each set this processor lacks as skipped.
struct NamedRoads {
    const char* name;
    symmatrix::ReadingRoads roads;
};

inline std::vector<NamedRoads> everyReadingRoad()
{
    using symmatrix::InstructionSet;
    std::vector<NamedRoads> all = {{"portable", {InstructionSet::portable, false, false}}};
    if (symmatrix::instructionSetUsable(InstructionSet::avx2)) {
        all.push_back({"AVX2 classes", {InstructionSet::avx2, false, false}});
        all.push_back({"AVX2 decimal vectors", {InstructionSet::avx2, true, false}});
        all.push_back({"AVX2 hexadecimal vectors", {InstructionSet::avx2, false, true}});
        all.push_back({"AVX2 all vectors", {InstructionSet::avx2, true, true}});
    }
    if (symmatrix::instructionSetUsable(InstructionSet::avx512)) {
        all.push_back({"AVX-512 classes", {InstructionSet::avx512, false, false}});
        all.push_back({"AVX-512 decimal vectors", {InstructionSet::avx512, true, false}});
        all.push_back({"AVX-512 hexadecimal vectors", {InstructionSet::avx512, false, true}});
        all.push_back({"AVX-512 all vectors", {InstructionSet::avx512, true, true}});
    }
    return all;
}

// The memory the tests take to be there, so that the refusal of an order
// reads the same in the program and in the test.
inline constexpr std::uint64_t assumedRoom = std::uint64_t(4) << 30;
// An order whose matrix fits in no machine's memory (an exabyte).
inline constexpr int refusedOrder = 1000000000;

// The memory this process holds (VmRSS), in MiB: a test of a grid whose
// cells were never touched sees them cost nothing.
inline std::uint64_t residentMiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) >> 10;
    return 0;
}

// While it lives, memoryRoom() gives assumedRoom (or the room given).
class AssumedRoom {
public:
    explicit AssumedRoom(std::uint64_t room = assumedRoom) { symmatrix::assumeMemoryRoom(room); }
    ~AssumedRoom() { symmatrix::assumeMemoryRoom(std::nullopt); }
    AssumedRoom(const AssumedRoom&) = delete;
    AssumedRoom& operator=(const AssumedRoom&) = delete;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grid of rows.size() rows and as many columns as the first row has.
inline symmatrix::StringGrid gridOf(const Rows& rows)
{
    const int cols = rows.empty() ? 1 : int(rows[0].size());
    symmatrix::StringGrid grid(cols, int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[r].size()); ++c)
            grid.setText(c, r, rows[r][c]);
    return grid;
}

inline Rows rowsOf(const symmatrix::StringGrid& grid)
{
    Rows rows(std::size_t(grid.rowCount()));
    for (int r = 0; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            rows[std::size_t(r)].push_back(grid.text(c, r));
    return rows;
}

// The message a save of grid to path fails with, or "" when it succeeds.
inline std::string saveError(const std::string& path, const symmatrix::StringGrid& grid,
                             const symmatrix::MatrixWork& work = {})
{
    try {
        symmatrix::SaveMatrix(path, grid, nullptr, work);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Runs f in a child process and gives its exit code, or 100 plus the signal
// that ended it. With unprivileged, a child of root drops root's rights first,
// since permissions don't bind root.
inline int inChild(const std::function<int()>& f, bool unprivileged = false)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Who a child runs as.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups; // the other groups it is a member of
};

// inChild as that user; only root can become one, so tests that need it skip
// otherwise. 90 when the change fails.
inline int inChildAs(const Identity& who, const std::function<int()>& f)
{
    return inChild([&] {
        if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setgid(who.gid) != 0 ||
            ::setuid(who.uid) != 0)
            return 90;
        return f();
    });
}

// An extended attribute's value, or nullopt when the file has none of that name.
inline std::optional<std::string> attribute(const std::string& path, const char* name)
{
    const ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t got = ::getxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(std::size_t(got));
    return value;
}

// POSIX ACLs as the kernel stores them in system.posix_acl_access and
// system.posix_acl_default: a version word, then entries sorted by tag and id.
namespace acl {
constexpr const char* access = "system.posix_acl_access";
constexpr const char* byDefault = "system.posix_acl_default";
enum Tag : std::uint16_t {
    userObj = 0x01,
    user = 0x02,
    groupObj = 0x04,
    group = 0x08,
    mask = 0x10,
    other = 0x20
};
constexpr std::uint32_t noId = 0xFFFFFFFF;

struct Entry {
    std::uint16_t tag;
    std::uint16_t perm; // rwx as 4, 2, 1
    std::uint32_t id = noId;
};

inline std::string bytes(const std::vector<Entry>& entries)
{
    std::string out;
    auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    put(2, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return out;
}

inline std::vector<Entry> entries(const std::string& bytes)
{
    auto get = [&](std::size_t at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return v;
    };
    std::vector<Entry> out;
    for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8)
        out.push_back({std::uint16_t(get(at, 2)), std::uint16_t(get(at + 2, 2)), get(at + 4, 4)});
    return out;
}
} // namespace acl

// A test name made of a case's rule: "a lone CR only separates" becomes
// "a_lone_CR_only_separates". For INSTANTIATE_TEST_SUITE_P's name generator.
struct RuleName {
    template <class Info> std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char c : std::string(info.param.rule)) {
            const bool plain =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (plain)
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name + "_" + std::to_string(info.index);
    }
};

} // namespace testutil

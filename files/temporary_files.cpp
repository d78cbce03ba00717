// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/temporary_files.h"

#include "files/descriptor.h"
#include "files/paths.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace symmatrix::detail {

namespace {

constexpr std::string_view tempPrefix = ".symmatrix-";
constexpr std::size_t tempSuffixLength = 10;
// How many of a target's first names are made from its own name.
constexpr int targetNames = 8;
constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint64_t letterCount = sizeof letters - 1;

std::string_view fileNameOf(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// FNV-1a, with the attempt as the last byte.
std::uint64_t nameHash(std::string_view name, int attempt)
{
    std::uint64_t hash = 14695981039346656037u;
    auto add = [&](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211u;
    };
    for (const char c : tempPrefix)
        add(static_cast<unsigned char>(c));
    for (const char c : name)
        add(static_cast<unsigned char>(c));
    add(static_cast<unsigned char>(attempt));
    return hash;
}

std::uint64_t randomBits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
    // No entropy yet: the name need only differ from names in use, and a
    // taken one is simply tried again. Saves on several threads each draw
    // their own count.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t count = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return (std::uint64_t(::getpid()) << 32 ^ std::uint64_t(now.tv_nsec) ^ count << 48) *
               6364136223846793005u +
           1442695040888963407u;
}

// One of ours: a regular file of our user with no other name.
bool mayBeOurs(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

} // namespace

std::string temporaryName(const std::string& target, int attempt)
{
    std::uint64_t bits =
        namedAfterTarget(attempt) ? nameHash(fileNameOf(target), attempt) : randomBits();
    std::string name = folderOf(target) + "/" + std::string(tempPrefix);
    for (std::size_t i = 0; i < tempSuffixLength; ++i) {
        name += letters[bits % letterCount];
        bits /= letterCount;
    }
    return name;
}

bool namedAfterTarget(int attempt)
{
    return attempt < targetNames;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

bool removeIfAbandoned(const std::string& path)
{
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT;
    if (!mayBeOurs(named)) return false;
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    Descriptor file(::open(path.c_str(), O_RDONLY | flags));
    if (!file.isOpen()) file = Descriptor(::open(path.c_str(), O_WRONLY | flags));
    if (!file.isOpen()) return false;
    // Still the file that was looked at, and no writer holds it.
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0 || !mayBeOurs(opened) || lockNow(file.get()) != 0 ||
        ::lstat(path.c_str(), &named) != 0 || !sameFile(opened, named))
        return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace symmatrix::detail

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/memory_room.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace symmatrix {

namespace {

constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();

// "Unknown" while tests assume nothing.
std::atomic<std::uint64_t> assumedRoom{0};
std::atomic<bool> roomAssumed{false};

// The start of a small file, read without the heap: these files are read
// exactly when memory may be short.
std::string_view readSmall(const char* path, char (&buffer)[16384])
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got <= 0) break;
        size += std::size_t(got);
        if (size == sizeof buffer) break;
    }
    ::close(fd);
    return {buffer, size};
}

// The decimal number at the start of text, or unlimited for anything else
// ("max" included).
std::uint64_t leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return unlimited;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + std::uint64_t(text[i] - '0');
    return value;
}

// The number after "key" at the start of a line of text, or unlimited.
std::uint64_t numberAfter(std::string_view text, std::string_view key)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, key.size()) == key) return leadingNumber(text.substr(at + key.size()));
        const std::size_t lf = text.find('\n', at);
        if (lf == std::string_view::npos) break;
        at = lf + 1;
    }
    return unlimited;
}

std::uint64_t roomUnderAddressLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unlimited;
    char buffer[16384];
    // The first figure of statm is the address space in use, in pages.
    const std::uint64_t pages = leadingNumber(readSmall("/proc/self/statm", buffer));
    if (pages == unlimited) return unlimited;
    const std::uint64_t used = pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

std::uint64_t roomUnderSystemMemory()
{
    char buffer[16384];
    const std::string_view info = readSmall("/proc/meminfo", buffer);
    const std::uint64_t total = numberAfter(info, "MemTotal:");
    const std::uint64_t available = numberAfter(info, "MemAvailable:");
    if (total == unlimited || available == unlimited) return unlimited;
    const std::uint64_t reserve = total / 8;
    return available > reserve ? (available - reserve) * 1024 : 0;
}

// A control group's limit and what it holds, in the files of its version.
struct GroupFiles {
    std::string limit, usage, stat;
    std::string_view reclaimable; // the key of memory.stat for page cache it can drop
};

// The memory control groups that bound this process: its own and those
// above it, wherever they are mounted in the usual places. Found once.
const std::vector<GroupFiles>& memoryGroups()
{
    static const std::vector<GroupFiles> groups = [] {
        std::vector<GroupFiles> found;
        char buffer[16384];
        const std::string_view lines = readSmall("/proc/self/cgroup", buffer);
        std::size_t at = 0;
        while (at < lines.size()) {
            std::size_t lf = lines.find('\n', at);
            if (lf == std::string_view::npos) lf = lines.size();
            const std::string_view line = lines.substr(at, lf - at);
            at = lf + 1;
            // id:controllers:path
            const std::size_t c1 = line.find(':');
            const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
            if (c2 == std::string_view::npos) continue;
            const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
            std::string path(line.substr(c2 + 1));
            const bool unified = line.substr(0, c1) == "0" && controllers.empty();
            bool memory = false;
            for (std::size_t from = 0; from <= controllers.size();) {
                std::size_t comma = controllers.find(',', from);
                if (comma == std::string_view::npos) comma = controllers.size();
                memory |= controllers.substr(from, comma - from) == "memory";
                from = comma + 1;
            }
            if (!unified && !memory) continue;
            const char* const mounts[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
            for (const char* mount : mounts) {
                const std::string root = unified ? mount : "/sys/fs/cgroup/memory";
                // From the process's group up to the root of the mount; a
                // group outside the mount (a container's view) is skipped.
                for (std::string p = path;;) {
                    const std::string dir = root + (p == "/" ? "" : p);
                    GroupFiles files;
                    if (unified) {
                        files = {dir + "/memory.max", dir + "/memory.current", dir + "/memory.stat",
                                 "inactive_file "};
                    } else {
                        files = {dir + "/memory.limit_in_bytes", dir + "/memory.usage_in_bytes",
                                 dir + "/memory.stat", "total_inactive_file "};
                    }
                    if (::access(files.usage.c_str(), R_OK) == 0) found.push_back(files);
                    if (p.empty() || p == "/") break;
                    const std::size_t slash = p.rfind('/');
                    p = slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
                }
                if (!unified) break;
            }
        }
        return found;
    }();
    return groups;
}

std::uint64_t roomUnderGroups()
{
    std::uint64_t room = unlimited;
    for (const GroupFiles& group : memoryGroups()) {
        char buffer[16384];
        const std::uint64_t limit = leadingNumber(readSmall(group.limit.c_str(), buffer));
        if (limit == unlimited) continue;
        const std::uint64_t usage = leadingNumber(readSmall(group.usage.c_str(), buffer));
        if (usage == unlimited) continue;
        std::uint64_t cache = numberAfter(readSmall(group.stat.c_str(), buffer), group.reclaimable);
        if (cache == unlimited) cache = 0;
        const std::uint64_t held = usage - std::min(usage, cache);
        room = std::min(room, held < limit ? limit - held : 0);
    }
    return room;
}

} // namespace

std::uint64_t memoryRoom()
{
    if (roomAssumed.load(std::memory_order_acquire))
        return assumedRoom.load(std::memory_order_relaxed);
    return std::min({roomUnderAddressLimit(), roomUnderSystemMemory(), roomUnderGroups()});
}

void checkMemoryRoom(std::uint64_t bytes)
{
    if (bytes > memoryRoom()) throw std::bad_alloc();
}

void assumeMemoryRoom(std::optional<std::uint64_t> room)
{
    assumedRoom.store(room.value_or(0), std::memory_order_relaxed);
    roomAssumed.store(room.has_value(), std::memory_order_release);
}

void giveBackFreedMemoryPromptly()
{
#if defined(__GLIBC__)
    // Fixed thresholds: a block this large is a mapping of its own, unmapped
    // when freed, and a heap whose free end passes it shrinks at once. Set,
    // they no longer rise after each large free, and they hold for the heaps
    // of other threads too, whose free ends malloc_trim leaves alone.
    constexpr int promptly = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, promptly);
    ::mallopt(M_TRIM_THRESHOLD, promptly);
#endif
}

void giveBackFreedMemory()
{
#if defined(__GLIBC__)
    // glibc keeps freed blocks for reuse, and raises its threshold for
    // mapping large blocks of their own once it has unmapped one.
    ::malloc_trim(0);
#endif
}

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/memory_room.h"

#include "threads/control_groups.h"

#include <algorithm>
#include <atomic>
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
constexpr std::uint64_t noLimitFrom = std::uint64_t(1) << 62;

// "Unknown" while tests assume nothing.
std::atomic<std::uint64_t> assumedRoom{0};
std::atomic<bool> roomAssumed{false};
std::atomic<std::uint64_t> memoryAside{0};
std::atomic<std::uint64_t> addressAside{0};

// The number at the start of text, or unlimited for anything else ("max"
// included).
std::uint64_t leadingNumber(std::string_view text)
{
    return detail::leadingNumber(text).value_or(unlimited);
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
    const std::uint64_t pages = leadingNumber(detail::readSmallFile("/proc/self/statm", buffer));
    if (pages == unlimited) return unlimited;
    const std::uint64_t used = pages * std::uint64_t(::sysconf(_SC_PAGESIZE));
    return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

std::uint64_t roomUnderSystemMemory()
{
    char buffer[16384];
    const std::string_view info = detail::readSmallFile("/proc/meminfo", buffer);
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

std::vector<GroupFiles> memoryGroupFiles(const ControlGroupView& view)
{
    std::vector<GroupFiles> found;
    for (const ControlGroupFolder& group : controlGroupFolders(view, "memory")) {
        const std::string& dir = group.path;
        GroupFiles files;
        if (group.unified) {
            files = {dir + "/memory.max", dir + "/memory.current", dir + "/memory.stat",
                     "inactive_file "};
        } else {
            files = {dir + "/memory.limit_in_bytes", dir + "/memory.usage_in_bytes",
                     dir + "/memory.stat", "total_inactive_file "};
        }
        if (::access(files.usage.c_str(), R_OK) == 0) found.push_back(files);
    }
    return found;
}

std::uint64_t roomUnderGroups(const std::vector<GroupFiles>& groups)
{
    std::uint64_t room = unlimited;
    for (const GroupFiles& group : groups) {
        char buffer[16384];
        const std::uint64_t limit =
            leadingNumber(detail::readSmallFile(group.limit.c_str(), buffer));
        // Version 1 writes "no limit" as the largest count of pages it keeps,
        // some 8 EiB; no memory reaches a quarter of that. Its usage and
        // statistics are then not read at all: the statistics of a group
        // high up, the root above all, take the kernel tens of microseconds
        // to sum, and a load asks for its room several times.
        if (limit >= noLimitFrom) continue;
        const std::uint64_t usage =
            leadingNumber(detail::readSmallFile(group.usage.c_str(), buffer));
        if (usage == unlimited) continue;
        std::uint64_t cache =
            numberAfter(detail::readSmallFile(group.stat.c_str(), buffer), group.reclaimable);
        if (cache == unlimited) cache = 0;
        const std::uint64_t held = usage - std::min(usage, cache);
        room = std::min(room, held < limit ? limit - held : 0);
    }
    return room;
}

// The memory groups that bound this process, found once.
const std::vector<GroupFiles>& ownMemoryGroups()
{
    static const std::vector<GroupFiles> groups = memoryGroupFiles(ownControlGroups());
    return groups;
}

} // namespace

MemoryRooms memoryRooms()
{
    if (roomAssumed.load(std::memory_order_acquire)) {
        const std::uint64_t room = assumedRoom.load(std::memory_order_relaxed);
        return {room, room};
    }
    const auto less = [](std::uint64_t room, const std::atomic<std::uint64_t>& aside) {
        const std::uint64_t kept = aside.load(std::memory_order_relaxed);
        return room > kept ? room - kept : 0;
    };
    return {
        less(std::min(roomUnderSystemMemory(), roomUnderGroups(ownMemoryGroups())), memoryAside),
        less(roomUnderAddressLimit(), addressAside)};
}

std::uint64_t memoryRoom()
{
    const MemoryRooms rooms = memoryRooms();
    return std::min(rooms.memory, rooms.addressSpace);
}

void checkMemoryRoom(std::uint64_t bytes)
{
    const std::uint64_t room = memoryRoom();
    constexpr std::uint64_t margin = std::uint64_t(1) << 20;
    if (bytes > room || bytes / 512 + margin > room - bytes) throw std::bad_alloc();
}

std::uint64_t roomUnderControlGroups(const ControlGroupView& view)
{
    return roomUnderGroups(memoryGroupFiles(view));
}

void keepMemoryAside(std::uint64_t bytes, std::uint64_t addressSpace)
{
    memoryAside.store(bytes, std::memory_order_relaxed);
    addressAside.store(std::max(bytes, addressSpace), std::memory_order_relaxed);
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

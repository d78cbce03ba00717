// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// How much more memory this process may take and still be sure of it.
//
// The kernel lets an allocation succeed that touching it then can't back, and
// ends the process that touched it; so a large buffer is only asked for once
// it is known to fit. The room is the least of three figures: what is left
// under the address-space limit (RLIMIT_AS), what the control group's limit
// leaves (its page cache that can be dropped counted as free), and the
// memory the system has available less a reserve of an eighth of it for
// everything else.

#include <cstdint>
#include <optional>

namespace symmatrix {

struct ControlGroupView;

// The bytes this process may still take. Reads a few small files of /proc
// and /sys, some tens of microseconds; takes no memory of its own.
std::uint64_t memoryRoom();

// The two figures memoryRoom() is the least of: the memory the process may
// still touch (what its control groups and the system's memory leave), and
// the address space it may still map (what RLIMIT_AS leaves). A thread's
// stack, mapped whole and little of it touched, counts apart in each.
struct MemoryRooms {
    std::uint64_t memory;
    std::uint64_t addressSpace;
};
MemoryRooms memoryRooms();

// What the memory limits of the control groups in view leave the process
// there (see control_groups.h): the least of limit less usage over the groups
// that set one, page cache they can drop counted as free; the largest
// uint64 when none does.
std::uint64_t roomUnderControlGroups(const ControlGroupView& view);

// From now on memoryRoom() leaves memory aside, for what the program takes
// beside its long work while that runs (the windows' drawing, on their own
// thread): bytes of the memory it may touch, and addressSpace (at least as
// much) of what it may map, as stacks are mapped whole and little of them
// touched. None by default.
void keepMemoryAside(std::uint64_t bytes, std::uint64_t addressSpace);

// Throws std::bad_alloc unless a mapping of bytes fits in memoryRoom(): the
// bytes, the page tables that map them (8 bytes for each page of 4 KiB) and
// a margin of 1 MiB for the kernel's and the allocator's own. Under a
// control group's limit a mapping that fits only without them ends the
// process when its last pages are touched.
void checkMemoryRoom(std::uint64_t bytes);

// Hands the memory the allocator keeps after large frees back to the system,
// so that the process's resident size follows what it holds. Costs a walk
// over the allocator's free lists, a millisecond or so.
void giveBackFreedMemory();

// From now on every block of 128 KB or more that is freed goes back to the
// system at once, in every thread's heap; the allocator would otherwise keep
// more and more after each large free (up to 64 MB a heap). For a process
// that lives long and holds large matrices one after another: the windows.
void giveBackFreedMemoryPromptly();

// From now on memoryRoom() gives room instead of asking the system (and
// leaves nothing aside); nullopt asks it again. For tests, which need the same figure every time.
void assumeMemoryRoom(std::optional<std::uint64_t> room);

} // namespace symmatrix

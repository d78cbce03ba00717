// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The control groups that bound this process: where their files are, and the
// processors their CPU quota leaves it.
//
// A container or a CI runner often limits memory and processor time through
// control groups, not through the limits a process sees of itself. Either
// version of the groups may be mounted (cgroup v1, one tree for each
// controller; v2, one unified tree), or both. A limit may be set on the
// process's own group or on any group above it, so every group from its own
// up to the root of the mount counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace symmatrix {

// The groups a process is in, as the kernel lists them, and the folder the
// group trees are mounted under.
struct ControlGroupView {
    std::string memberships; // the text of /proc/self/cgroup
    std::string root;        // "/sys/fs/cgroup"
};

// This process's own, read from the system.
ControlGroupView ownControlGroups();

// A group's folder, and which version of the groups it belongs to.
struct ControlGroupFolder {
    std::string path;
    bool unified; // cgroup v2
};

// The folders of the groups that bound a process in the given controller
// ("memory", "cpu"), its own group first and then each above it. Only
// folders that exist are named: a group outside the mount, as a container's
// view of its host's groups has them, is skipped.
std::vector<ControlGroupFolder> controlGroupFolders(const ControlGroupView& view,
                                                    std::string_view controller);

// The processors the CPU quotas of the groups leave: the least, over the
// groups, of quota over period rounded up (at least 1), or nullopt when no
// group sets a quota. Reads cpu.max in cgroup v2, and cpu.cfs_quota_us and
// cpu.cfs_period_us in cgroup v1.
std::optional<unsigned> cpuQuotaProcessors(const ControlGroupView& view);

namespace detail {
// The start of a small file, as much as the buffer holds, read without the
// heap: the files of /proc and /sys are read exactly when memory may be
// short. Empty when the file can't be read.
std::string_view readSmallFile(const char* path, char (&buffer)[16384]);
// The decimal number at the start of text, after any spaces; nullopt for
// anything else ("max", "-1").
std::optional<std::uint64_t> leadingNumber(std::string_view text);
} // namespace detail

} // namespace symmatrix

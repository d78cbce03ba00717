// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The processors and the memory the control groups leave a process, read
// from trees of group files laid out in a scratch folder as the kernel lays
// them out under /sys/fs/cgroup; and the processors a load's threads start on.

#include "cells/memory_room.h"
#include "support/test_util.h"
#include "threads/control_groups.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using symmatrix::ControlGroupView;

// The files of a tree: each path under the root and its text. A folder is
// made for every file's path.
using GroupFiles = std::vector<std::pair<std::string, std::string>>;

// Writes one case's group files under dir and returns the view the tested functions read: the
// memberships text first, then dir as the root of the trees. An empty files list leaves the root
// an empty folder, which the "no files at all" cases rely on.
ControlGroupView layOut(const testutil::TempDir& dir, const std::string& memberships,
                        const GroupFiles& files)
{
    for (const auto& [path, text] : files) {
        const std::filesystem::path file = dir.path() / path;
        // Several files of a case share a folder, and create_directories accepts one that exists
        // already. It has to come before the write, since opening a file for writing doesn't make
        // its parent folders.
        std::filesystem::create_directories(file.parent_path());
        testutil::writeFile(file.string(), text);
    }
    return {memberships, dir.path().string()};
}

// /proc/self/cgroup of a process in the v1 trees (cpu and cpuacct together)
// and in the unified tree.
std::string inV1(const std::string& path)
{
    // One path is used for every hierarchy. The last line, with number 0 and no controller names,
    // is the unified tree's entry, so the case with v2 files beside the v1 trees finds its group
    // from this same text.
    return "5:memory:" + path + "\n4:cpu,cpuacct:" + path + "\n1:name=systemd:" + path +
           "\n0::" + path + "\n";
}
std::string inV2(const std::string& path)
{
    return "0::" + path + "\n";
}

// A fixed figure instead of the host's own count, so the expected values hold on any machine. It
// is the answer wherever no quota binds, and the cap where one is larger: 3200000 over 100000 is
// 32 processors, cut to 15.
constexpr unsigned affinity = 15;

// One tree of processor quotas and the count expected from it; name only labels a failure.
struct QuotaCase {
    const char* name;
    std::string memberships;
    GroupFiles files;
    unsigned processors; // with 15 processors in the affinity mask
};

TEST(ProcessorCount, IsTheLeastOfTheAffinityAndTheGroupsQuotas)
{
    // A group's quota is divided by its period and rounded up: 150000 / 100000 gives 2, and 10000
    // / 100000 gives 1, never 0. The least over the process's group and its ancestors counts, so a
    // child with -1 under a parent with 300000 / 100000 gets 3. A quota of -1 or max, or a period
    // of 0, bounds nothing. For /docker/4f2a no such folder exists under the root, and the root's
    // own files give the 2.
    const QuotaCase cases[] = {
        {"v1 without a quota",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         15},
        {"v1 two processors",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1 a part of a processor rounds up",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "150000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1 a tenth of one is still one",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "10000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         1},
        {"v1 a quota above the affinity",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "3200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         15},
        {"v1 the parent's quota bounds its child",
         inV1("/ci/job"),
         {{"cpu/ci/job/cpu.cfs_quota_us", "-1\n"},
          {"cpu/ci/job/cpu.cfs_period_us", "100000\n"},
          {"cpu/ci/cpu.cfs_quota_us", "300000\n"},
          {"cpu/ci/cpu.cfs_period_us", "100000\n"},
          {"cpu/cpu.cfs_quota_us", "-1\n"},
          {"cpu/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 a child's quota below its parent's",
         inV1("/ci/job"),
         {{"cpu/ci/job/cpu.cfs_quota_us", "50000\n"},
          {"cpu/ci/job/cpu.cfs_period_us", "50000\n"},
          {"cpu/ci/cpu.cfs_quota_us", "400000\n"},
          {"cpu/ci/cpu.cfs_period_us", "100000\n"}},
         1},
        {"v1 a tree mounted under the joined names",
         inV1("/"),
         {{"cpu,cpuacct/cpu.cfs_quota_us", "400000\n"},
          {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         4},
        {"v1 a container's own group, seen as the root",
         inV1("/docker/4f2a"),
         {{"cpu/cpu.cfs_quota_us", "200000\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v2 max", inV2("/"), {{"cpu.max", "max 100000\n"}}, 15},
        {"v2 two processors", inV2("/"), {{"cpu.max", "200000 100000\n"}}, 2},
        {"v2 a part of a processor rounds up", inV2("/"), {{"cpu.max", "250000 100000\n"}}, 3},
        {"v2 nested, the parent's the least",
         inV2("/user.slice/job.scope"),
         {{"user.slice/job.scope/cpu.max", "max 100000\n"},
          {"user.slice/cpu.max", "500000 100000\n"},
          {"cpu.max", "800000 100000\n"}},
         5},
        {"v2 nested, the child's the least",
         inV2("/user.slice/job.scope"),
         {{"user.slice/job.scope/cpu.max", "100000 100000\n"},
          {"user.slice/cpu.max", "max 100000\n"}},
         1},
        {"v2 beside the v1 trees",
         inV1("/job"),
         {{"unified/job/cpu.max", "200000 100000\n"}, {"cpu/cpu.cfs_quota_us", "-1\n"}},
         2},
        {"no files at all", inV1("/"), {}, 15},
        {"a period of 0 sets nothing",
         inV1("/"),
         {{"cpu/cpu.cfs_quota_us", "100000\n"}, {"cpu/cpu.cfs_period_us", "0\n"}},
         15},
    };
    for (const QuotaCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that no quota file of an earlier tree is found by a later
        // one.
        testutil::TempDir dir;
        const ControlGroupView view = layOut(dir, c.memberships, c.files);
        EXPECT_EQ(symmatrix::processorCountUnder(affinity, view), c.processors);
    }
}

TEST(ProcessorCount, IsNeverAboveWhatTheProcessMayRunOn)
{
    // This reads the real process and its real groups, so no exact count can be expected, only
    // bounds.
    const unsigned count = symmatrix::processorCount();
    EXPECT_GE(count, 1u);
    EXPECT_LE(count, std::thread::hardware_concurrency());
}

// Each thread a load starts begins on a processor of its own, other than
// its caller's, in turn when there are more threads than processors.
TEST(ThreadPlacement, EachThreadStartsOnAProcessorOfItsOwn)
{
    struct PlacementCase {
        const char* name;
        std::vector<int> allowed;
        int caller;
        // Entry 0 belongs to thread 1; -1 means that no processor is picked for the thread.
        std::vector<int> firstThreads; // the processors of threads 1, 2, ...
    };
    // The caller's processor is taken out of the allowed ones and the rest are dealt in rising
    // order, starting over when they run out. With 0 to 3 allowed and the caller on 1, that leaves
    // 0, 2, 3, so five threads get 0, 2, 3, 0, 2. A caller outside the mask takes nothing out.
    // When nothing is left, as with {7} and the caller on 7, the answer is -1.
    const PlacementCase cases[] = {
        {"two processors", {2, 3}, 2, {3, 3}},
        {"the caller on the second", {2, 3}, 3, {2, 2}},
        {"more threads than processors", {0, 1, 2, 3}, 1, {0, 2, 3, 0, 2}},
        {"the caller outside the mask", {4, 6}, 0, {4, 6, 4}},
        {"the caller unknown", {1, 5}, -1, {1, 5, 1}},
        {"one processor: the system's choice", {7}, 7, {-1, -1}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        symmatrix::detail::Processors processors;
        // CPU_SET only turns bits on, so the set must start empty or stray bits would count as
        // allowed processors.
        CPU_ZERO(&processors.allowed);
        for (const int cpu : c.allowed)
            CPU_SET(cpu, &processors.allowed);
        processors.caller = c.caller;
        processors.known = true;
        // Started threads are numbered from 1; index 0 gets no processor whatever the mask.
        EXPECT_EQ(symmatrix::detail::processorFor(processors, 0), -1);
        for (std::size_t k = 1; k <= c.firstThreads.size(); ++k)
            EXPECT_EQ(symmatrix::detail::processorFor(processors, unsigned(k)),
                      c.firstThreads[k - 1])
                << "thread " << k;
    }
    // A default-built Processors, with no mask or caller filled in, must give no placement.
    EXPECT_EQ(symmatrix::detail::processorFor(symmatrix::detail::Processors{}, 1), -1);
}

constexpr std::uint64_t mib = std::uint64_t(1) << 20;
// The result when no group sets a limit. Being the largest value, it gives way to any real limit
// when the least is taken.
constexpr std::uint64_t none = std::numeric_limits<std::uint64_t>::max();

// One tree of memory limits and the room expected from it, in bytes.
struct MemoryCase {
    const char* name;
    std::string memberships;
    GroupFiles files;
    std::uint64_t room;
};

TEST(MemoryRoom, IsWhatTheTightestGroupLeaves)
{
    // These end in a newline, while some figures in the table are written without one; both forms
    // must be read alike.
    const std::string mb100 = std::to_string(100 * mib) + "\n";
    const std::string mb30 = std::to_string(30 * mib) + "\n";
    // Room is limit less usage plus inactive file cache, and the tightest group decides: 100 - 30
    // + 10 gives 80 in v1, 100 - 60 + 5 gives 45 in v2. The cache line is named
    // total_inactive_file in v1 and inactive_file in v2, and stands after another line. Usage
    // above the limit gives 0, not an unsigned wrap to a huge room. The v1 figure for no limit
    // must come out as none, not as that figure less the usage.
    const MemoryCase cases[] = {
        {"v1 limit less usage",
         inV1("/"),
         {{"memory/memory.limit_in_bytes", mb100}, {"memory/memory.usage_in_bytes", mb30}},
         70 * mib},
        {"v1 cache it can drop counts as free",
         inV1("/"),
         {{"memory/memory.limit_in_bytes", mb100},
          {"memory/memory.usage_in_bytes", mb30},
          {"memory/memory.stat",
           "cache 1\ntotal_inactive_file " + std::to_string(10 * mib) + "\n"}},
         80 * mib},
        {"v1 usage above the limit",
         inV1("/"),
         {{"memory/memory.limit_in_bytes", mb30}, {"memory/memory.usage_in_bytes", mb100}},
         0},
        {"v1 no limit",
         inV1("/"),
         {{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/memory.usage_in_bytes", mb30}},
         none},
        {"v1 no limit above a limit",
         inV1("/job"),
         {{"memory/job/memory.limit_in_bytes", "9223372036854771712\n"},
          {"memory/job/memory.usage_in_bytes", mb30},
          {"memory/memory.limit_in_bytes", mb100},
          {"memory/memory.usage_in_bytes", std::to_string(60 * mib)}},
         40 * mib},
        {"v1 the parent's limit",
         inV1("/job/step"),
         {{"memory/job/step/memory.limit_in_bytes", mb100},
          {"memory/job/step/memory.usage_in_bytes", mb30},
          {"memory/job/memory.limit_in_bytes", std::to_string(50 * mib)},
          {"memory/job/memory.usage_in_bytes", std::to_string(40 * mib)}},
         10 * mib},
        {"v2 max", inV2("/"), {{"memory.max", "max\n"}, {"memory.current", mb30}}, none},
        {"v2 nested",
         inV2("/a/b"),
         {{"a/b/memory.max", "max\n"},
          {"a/b/memory.current", mb30},
          {"a/memory.max", mb100},
          {"a/memory.current", std::to_string(60 * mib)},
          {"a/memory.stat", "anon 1\ninactive_file " + std::to_string(5 * mib) + "\n"}},
         45 * mib},
        {"no files at all", inV2("/"), {}, none},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        const ControlGroupView view = layOut(dir, c.memberships, c.files);
        // Compared to the byte, so a rounded or estimated room would fail.
        EXPECT_EQ(symmatrix::roomUnderControlGroups(view), c.room);
    }
}

} // namespace

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "threads/worker_threads.h"

#include "threads/control_groups.h"

#include <algorithm>
#include <sched.h>

namespace symmatrix {

namespace {

// The processors of the affinity mask.
unsigned affinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return unsigned(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

} // namespace

namespace detail {

int currentProcessor()
{
    return ::sched_getcpu();
}

void moveToOwnProcessor(unsigned k, int caller)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    const int others = CPU_COUNT(&allowed) - int(caller >= 0 && CPU_ISSET(caller, &allowed));
    if (others <= 0) return;
    int wanted = int((k - 1) % unsigned(others));
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || cpu == caller) continue;
        if (wanted-- > 0) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // Pinned for a moment, which moves it there at once; then free again.
        if (::sched_setaffinity(0, sizeof one, &one) == 0)
            ::sched_setaffinity(0, sizeof allowed, &allowed);
        return;
    }
}

} // namespace detail

unsigned processorCountUnder(unsigned affinity, const ControlGroupView& view)
{
    const std::optional<unsigned> quota = cpuQuotaProcessors(view);
    return std::max(1u, quota ? std::min(affinity, *quota) : affinity);
}

unsigned processorCount()
{
    // More threads than the quota allows only take turns on the same
    // processors, each losing its caches at every turn.
    static const unsigned processors =
        processorCountUnder(affinityProcessors(), ownControlGroups());
    return processors;
}

} // namespace symmatrix

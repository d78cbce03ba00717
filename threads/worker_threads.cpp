// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "threads/worker_threads.h"

#include "threads/control_groups.h"

#include <algorithm>
#include <malloc.h>
#include <new>
#include <sched.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace symmatrix {

namespace {

// The processors of the affinity mask.
unsigned affinityProcessors()
{
    // The call fails when the system's mask is larger than cpu_set_t; the count then comes from
    // hardware_concurrency, which may itself answer 0, so the result is at least 1 either way.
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

// Must run on the thread that starts the others, before they exist: the mask saved here is what
// allowProcessors later gives back to each of them.
Processors processorsOfCaller()
{
    Processors processors;
    CPU_ZERO(&processors.allowed);
    processors.known = ::sched_getaffinity(0, sizeof processors.allowed, &processors.allowed) == 0;
    processors.caller = ::sched_getcpu();
    return processors;
}

int processorFor(const Processors& processors, unsigned k)
{
    if (!processors.known || k == 0) return -1;
    const cpu_set_t& allowed = processors.allowed;
    const int caller = processors.caller;
    // The caller's processor is subtracted only if it is in the mask; sched_getcpu gives -1 on
    // failure, which CPU_ISSET must not see.
    const int others = CPU_COUNT(&allowed) - int(caller >= 0 && CPU_ISSET(caller, &allowed));
    if (others <= 0) return -1;
    // With processors 0 to 3 allowed and the caller on 1, others is 3: k = 1, 2, 3 give 0, 2, 3,
    // and k = 4 wraps round to 0.
    int wanted = int((k - 1) % unsigned(others));
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || cpu == caller) continue;
        if (wanted-- == 0) return cpu;
    }
    return -1;
}

void allowProcessors(const Processors& processors)
{
    // Process id 0 means the calling thread alone, so this undoes the one-processor mask that
    // start gave it and touches no other thread.
    if (processors.known) ::sched_setaffinity(0, sizeof processors.allowed, &processors.allowed);
}

// Each slot is a guard page followed by a stack. On any failure count_ stays 0, so start refuses
// every call and the destructor has nothing to join or unmap.
ThreadGroup::ThreadGroup(unsigned count) noexcept
{
    if (count == 0) return;
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t bytes = std::size_t(count) * (stackBytes + page);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (p == MAP_FAILED) return;
    launches_.reset(new (std::nothrow) Launch[count]);
    threads_.reset(new (std::nothrow) pthread_t[count]);
    if (!launches_ || !threads_) {
        ::munmap(p, bytes);
        return;
    }
    stacks_ = static_cast<char*>(p);
    mapped_ = bytes;
    count_ = count;
    // A stack that overflows meets its guard page, below it, not its
    // neighbour's memory.
    for (unsigned i = 0; i < count; ++i)
        ::mprotect(stacks_ + std::size_t(i) * (stackBytes + page), page, PROT_NONE);
}

ThreadGroup::~ThreadGroup()
{
    // Joining comes first because the threads still run on the mapping and read their Launch from
    // launches_.
    for (unsigned i = 0; i < started_; ++i)
        ::pthread_join(threads_[i], nullptr);
    if (stacks_) ::munmap(stacks_, mapped_);
}

bool ThreadGroup::start(void (*entry)(void*), void* argument, int processor) noexcept
{
    // Also catches the empty group, whose count_ of 0 would otherwise be a divisor in the next
    // line.
    if (started_ == count_) return false;
    const std::size_t page = mapped_ / count_ - stackBytes;
    Launch& launch = launches_[started_];
    launch = {entry, argument};
    // Skips the guard page at the low end of the slot; pthread_attr_setstack takes the lowest
    // address.
    char* const stack = stacks_ + std::size_t(started_) * (stackBytes + page) + page;
    const auto create = [&](bool onProcessor) {
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) != 0) return false;
        bool made = ::pthread_attr_setstack(&attributes, stack, stackBytes) == 0;
        if (made && onProcessor) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            made = ::pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0;
        }
        made = made && ::pthread_create(&threads_[started_], &attributes, &run, &launch) == 0;
        ::pthread_attr_destroy(&attributes);
        return made;
    };
    // A processor the system refuses (taken away meanwhile) leaves the
    // choice to it.
    const bool started =
        (processor >= 0 && processor < CPU_SETSIZE && create(true)) || create(false);
    // Counts only threads that exist, so the destructor joins no unset handle and a failed slot is
    // used again by the next call.
    if (started) ++started_;
    return started;
}

void* ThreadGroup::run(void* launch)
{
    const auto* l = static_cast<const Launch*>(launch);
    l->entry(l->argument);
    return nullptr;
}

} // namespace detail

void shareOneMallocArena()
{
    ::mallopt(M_ARENA_MAX, 1);
}

unsigned processorCountUnder(unsigned affinity, const ControlGroupView& view)
{
    // Without a quota the affinity count stands; with 8 processors and a quota of 2 the result is
    // 2.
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

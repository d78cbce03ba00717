// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// How many threads a long load, save, search or copy may use, and how it runs
// one task on each of them.
//
// Each program makes the count (the batch tool from --threads, the windows
// one for each processor) and hands it to every call that may run on several
// threads. Work small enough that starting threads would cost more than it
// saves runs on the caller's thread alone; each such call decides what small
// means for it.

#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace symmatrix {

struct ControlGroupView;

// The processors this process may really use: the least of those it may run
// on and of those the CPU quotas of its control groups leave it (see
// control_groups.h); at least 1. Found once.
unsigned processorCount();
// The same for a process that may run on affinity processors, in the groups
// of view.
unsigned processorCountUnder(unsigned affinity, const ControlGroupView& view);

// The threads a piece of long work may use, the caller's among them.
struct Workers {
    unsigned threads = processorCount(); // at least 1
};

namespace detail {
// The processor the calling thread runs on, or -1 when unknown.
int currentProcessor();
// Moves the calling thread, the k-th started (k >= 1), to a processor of its
// own: the k-th of those it may run on, other than caller's, in turn. It may
// still move on from there.
void moveToOwnProcessor(unsigned k, int caller);
} // namespace detail

// Calls task(k) for every k from 0 to count-1, each on its own thread (k = 0
// on the caller's), and returns when all have returned. When any threw, the
// exception of the lowest k is rethrown after all are done. A thread that
// can't be started leaves its k to the caller's thread.
template <class Task> void runOnThreads(unsigned count, Task&& task)
{
    std::vector<std::exception_ptr> failures(count);
    // The threads start their tasks together, once all exist: a task that
    // faults in fresh memory holds the lock that starting the next thread
    // needs for its stack, and would make the starting several times slower.
    std::atomic<bool> go{false};
    const int caller = count > 1 ? detail::currentProcessor() : -1;
    auto runOne = [&](unsigned k) {
        // A new thread tends to start on its parent's processor and may stay
        // there for several milliseconds beside it: long enough to lose what
        // a second thread gains on a short load.
        if (k > 0) detail::moveToOwnProcessor(k, caller);
        go.wait(false, std::memory_order_acquire);
        try {
            task(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    if (count > 1) threads.reserve(count - 1);
    for (unsigned k = 1; k < count; ++k) {
        try {
            threads.emplace_back(runOne, k);
        } catch (const std::system_error&) {
            leftOver.push_back(k);
        }
    }
    go.store(true, std::memory_order_release);
    go.notify_all();
    if (count > 0) runOne(0);
    for (unsigned k : leftOver)
        runOne(k);
    for (auto& t : threads)
        t.join();
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace symmatrix

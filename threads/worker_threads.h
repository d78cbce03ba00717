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
#include <cstddef>
#include <exception>
#include <memory>
#include <pthread.h>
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

// Makes every thread's malloc share the heap of the first instead of taking
// an arena of its own. An arena maps 64 MB of address space, which a limit
// on it (ulimit -v) counts in full: a load counts what its threads take
// before it starts them, and with arenas the same file could load on one
// thread and fail on fifteen. Each program calls it first thing.
void shareOneMallocArena();

namespace detail {
// The processors the calling thread may run on, and the one it runs on.
struct Processors {
    cpu_set_t allowed;
    int caller = -1;
    bool known = false;
};
Processors processorsOfCaller();
// The processor the k-th thread started (k >= 1) starts on: the k-th of
// those allowed other than the caller's, in turn; -1 when there is none.
int processorFor(const Processors& processors, unsigned k);
// Lets the calling thread run on every processor allowed again.
void allowProcessors(const Processors& processors);

// Threads on stacks of their own, all in one mapping made with the group and
// given back once they are joined. The library keeps the stacks of ended
// threads mapped for the next ones; these leave nothing behind, so what a
// load counted for its threads is all free again when they are done.
class ThreadGroup {
public:
    // Each thread's stack, beside a guard page. The work on these threads is
    // shallow: no recursion, no large arrays.
    static constexpr std::size_t stackBytes = std::size_t(1) << 20;

    // Room for count threads; none when it can't be mapped.
    explicit ThreadGroup(unsigned count) noexcept;
    // Joins every thread started.
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Runs entry(argument) on a new thread of the group, started on the
    // given processor (any, for -1); false when there is no room left or the
    // system starts no thread.
    bool start(void (*entry)(void*), void* argument, int processor = -1) noexcept;

private:
    struct Launch {
        void (*entry)(void*);
        void* argument;
    };
    static void* run(void* launch);

    unsigned count_ = 0;
    unsigned started_ = 0;
    char* stacks_ = nullptr;
    std::size_t mapped_ = 0;
    std::unique_ptr<Launch[]> launches_;
    std::unique_ptr<pthread_t[]> threads_;
};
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
    // Each thread starts on a processor of its own, and waits for the go
    // there. Left to choose, the system puts a new thread, and one woken by
    // the caller, on the caller's processor, beside it, and moves it to an
    // idle one only at a clock tick, up to 4 ms later: most of a short load.
    const detail::Processors processors =
        count > 1 ? detail::processorsOfCaller() : detail::Processors{};
    auto runOne = [&](unsigned k) {
        go.wait(false, std::memory_order_acquire);
        // From here on free to move, should another program need that
        // processor.
        if (k > 0) detail::allowProcessors(processors);
        try {
            task(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    struct Start {
        decltype(runOne)* run;
        unsigned k;
    };
    // Taken before any thread starts: nothing may throw while some wait for
    // the go.
    std::vector<Start> starts(count);
    std::vector<unsigned> leftOver;
    leftOver.reserve(count);
    {
        detail::ThreadGroup threads(count > 1 ? count - 1 : 0);
        for (unsigned k = 1; k < count; ++k) {
            starts[k] = {&runOne, k};
            const bool started = threads.start(
                [](void* start) {
                    const auto* s = static_cast<const Start*>(start);
                    (*s->run)(s->k);
                },
                &starts[k], detail::processorFor(processors, k));
            if (!started) leftOver.push_back(k);
        }
        go.store(true, std::memory_order_release);
        go.notify_all();
        if (count > 0) runOne(0);
        for (unsigned k : leftOver)
            runOne(k);
    }
    for (const auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace symmatrix

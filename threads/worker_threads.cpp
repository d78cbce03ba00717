#include "threads/worker_threads.h"

#include <atomic>
#include <sched.h>

namespace symmatrix {

namespace {

std::atomic<unsigned> chosenCount{0};

unsigned processorCount()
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

unsigned workerThreadCount()
{
    const unsigned chosen = chosenCount.load(std::memory_order_relaxed);
    if (chosen > 0) return chosen;
    static const unsigned processors = processorCount();
    return processors;
}

void setWorkerThreadCount(unsigned count)
{
    chosenCount.store(count, std::memory_order_relaxed);
}

} // namespace symmatrix

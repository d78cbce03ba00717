// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// How long work (a load, a save, a large paste or copy) shows another thread
// how far it has come, and how that thread asks it to stop.
//
// The thread doing the work stores how far it is; the watching thread reads
// that whenever it likes and may set the stop request at any time. The work
// looks at the request between blocks and at every wait, and then throws
// Cancelled. All members are atomics, so no lock is shared.

#include <atomic>
#include <cstdint>
#include <stdexcept>

namespace symmatrix {

// What a load or save that was asked to stop throws. A stopped load leaves
// the grid as it was; a stopped save leaves the old file whole.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("Cancelled") {}
};

struct Progress {
    enum class Unit : std::uint8_t { Bytes, Rows };

    std::atomic<Unit> unit{Unit::Bytes};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0}; // 0 while it is unknown
    std::atomic<bool> stopRequested{false};

    void requestStop() { stopRequested.store(true, std::memory_order_relaxed); }
    bool stopping() const { return stopRequested.load(std::memory_order_relaxed); }
    // Throws Cancelled once a stop was asked for.
    void throwIfStopping() const
    {
        if (stopping()) throw Cancelled();
    }
    void start(Unit u, std::uint64_t t)
    {
        unit.store(u, std::memory_order_relaxed);
        total.store(t, std::memory_order_relaxed);
        done.store(0, std::memory_order_relaxed);
    }
    void advance(std::uint64_t by) { done.fetch_add(by, std::memory_order_relaxed); }
    void set(std::uint64_t to) { done.store(to, std::memory_order_relaxed); }
};

// Throws Cancelled when progress, if any, was asked to stop.
inline void throwIfStopping(const Progress* progress)
{
    if (progress) progress->throwIfStopping();
}

} // namespace symmatrix

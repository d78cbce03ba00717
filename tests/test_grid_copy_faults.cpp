// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// A copy of a grid onto another either completes or leaves the target as it
// was, whichever of its allocations fails.
//
// This binary is linked with calloc() wrapped and replaces operator new, so a
// test can make the k-th allocation of a copy fail: the cell buffers come
// from calloc, the table of texts from operator new.

#include "cells/string_grid.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

extern "C" void* __real_calloc(std::size_t count, std::size_t size);

namespace {

// Allocations left before the one that fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;

bool allocationFails()
{
    if (allocationsBeforeFailure < 0) return false;
    return allocationsBeforeFailure-- == 0;
}

} // namespace

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size)
{
    if (allocationFails()) return nullptr;
    return __real_calloc(count, size);
}

// The replacements take from malloc and give back to free, as a pair; GCC,
// seeing them inlined at -O2, takes the pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (allocationFails()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

namespace {

using symmatrix::StringGrid;
using testutil::gridOf;
using testutil::Rows;
using testutil::rowsOf;

TEST(GridCopyFaults, AFailedCopyLeavesTheTargetAsItWas)
{
    // Each source takes the copy down another road: numbers of one width only
    // (no kinds), mixed kinds with texts, wide numbers, and a grid that
    // shrinks the target.
    const struct {
        const char* what;
        Rows source;
    } cases[] = {
        {"numbers only", {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}},
        {"mixed kinds and texts", {{"abc", "", "-7"}, {"05", " x", "2147483647"}, {"", "", "q"}}},
        {"wide numbers", {{"-2147483648", "70000"}, {"3", "-40000"}}},
        {"one cell of text", {{"text"}}},
    };
    const Rows before = {{"old", "1", ""}, {"", "99999", "x y"}};
    for (const auto& c : cases) {
        const StringGrid source = gridOf(c.source);
        bool copied = false;
        for (long k = 0; !copied; ++k) {
            StringGrid target = gridOf(before);
            allocationsBeforeFailure = k;
            try {
                target = source;
                copied = true;
            } catch (const std::bad_alloc&) {
            }
            allocationsBeforeFailure = -1;
            if (!copied) {
                EXPECT_EQ(rowsOf(target), before) << c.what << ", allocation " << k << " failed";
                // Still a whole grid: it can change and be read again.
                target.setText(0, 0, "new");
                target.setSize(4, 4);
                EXPECT_EQ(target.text(0, 0), "new") << c.what << ", allocation " << k;
            } else {
                EXPECT_EQ(rowsOf(target), c.source) << c.what << " after " << k << " failures";
            }
            ASSERT_LT(k, 1000) << c.what << ": the copy never completed";
        }
    }
}

TEST(GridCopyFaults, AFailedCopyConstructionThrowsAndLeaksNothing)
{
    const StringGrid source = gridOf({{"abc", "1"}, {"", "-300"}});
    bool copied = false;
    for (long k = 0; !copied; ++k) {
        allocationsBeforeFailure = k;
        try {
            const StringGrid copy(source);
            allocationsBeforeFailure = -1;
            EXPECT_EQ(rowsOf(copy), rowsOf(source));
            copied = true;
        } catch (const std::bad_alloc&) {
            allocationsBeforeFailure = -1;
        }
        ASSERT_LT(k, 1000);
    }
}

} // namespace

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/number_cells.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace symmatrix;

namespace {

// A row of numbers stored in width bytes a cell.
struct CellsCase {
    const char* rule;
    // Picks the number type in the test: 1 is int8_t, 2 is int16_t, anything else int32_t. The
    // values must fit it, since the expected text is made from the 32-bit value and the cells from
    // the narrowed one.
    int width;
    std::vector<std::int32_t> values;
};

// Both ends are included. The counter is 64 bits wide so that it can pass an upper end of
// INT32_MAX and stop the loop.
std::vector<std::int32_t> range(std::int32_t from, std::int32_t to)
{
    std::vector<std::int32_t> values;
    for (std::int64_t v = from; v <= to; ++v)
        values.push_back(std::int32_t(v));
    return values;
}

// Steps by 7 modulo 10, so that ten cells in a row hold each digit once: 0, 7, 4, 1, 8, 5, 2, 9,
// 6, 3. A digit stored in the wrong place then shows.
std::vector<std::int32_t> digits(int n)
{
    std::vector<std::int32_t> values;
    for (int k = 0; k < n; ++k)
        values.push_back(k * 7 % 10);
    return values;
}

// Digits with one other value at place at: the run of 32 that holds it can't
// go the way of digits alone.
std::vector<std::int32_t> digitsBut(int at, std::int32_t other)
{
    // 70 cells are two runs of 32 and 6 left over. The cases put the other value inside the first
    // run (5), at its end (31), at the start of the second (32) and in the last cell of the rest
    // (69).
    std::vector<std::int32_t> values = digits(70);
    values[std::size_t(at)] = other;
    return values;
}

// Each power of ten with its neighbours, either sign, and the extremes.
std::vector<std::int32_t> edgesOfEveryLength()
{
    std::vector<std::int32_t> values = {0, INT32_MAX, INT32_MIN, INT32_MIN + 1};
    // A 64-bit power, because the step after 1000000000 gives 10000000000, which 32 bits can't
    // hold. The largest value stored, 1000000001, still fits.
    for (std::int64_t p = 1; p <= 1000000000; p *= 10)
        for (const std::int64_t v : {p - 1, p, p + 1})
            for (const std::int64_t s : {v, -v})
                values.push_back(std::int32_t(s));
    return values;
}

// The seed is fixed by the caller, so a failing case fails again with the same values.
std::vector<std::int32_t> randomOf(int n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::int32_t> values;
    for (int k = 0; k < n; ++k) {
        // Every length about as often: a random magnitude of a random width.
        const unsigned bits = random() % 33;
        // A shift by 32 would be undefined for a 32-bit number, so that width takes the random
        // value whole. A width of 3 masks with 7 and gives 0 to 7.
        const auto v = std::int32_t(bits == 32 ? random() : random() & ((1u << bits) - 1));
        // Negated as an unsigned number, since the lowest value has no positive counterpart and
        // negating it signed would overflow.
        values.push_back(random() % 2 ? v : std::int32_t(0u - std::uint32_t(v)));
    }
    return values;
}

const CellsCase cellsCases[] = {
    {"every one-byte value", 1, range(-128, 127)},
    {"one digit", 1, {7}},
    {"digits short of a run", 1, digits(31)},
    {"digits of one run", 1, digits(32)},
    {"digits a run and one", 1, digits(33)},
    {"digits of many runs", 1, digits(200)},
    {"a two-digit value among digits", 1, digitsBut(5, 10)},
    {"a negative value among digits", 1, digitsBut(31, -1)},
    {"the lowest value among digits", 1, digitsBut(32, -128)},
    {"a value past the last run", 1, digitsBut(69, 127)},
    {"two-byte edges",
     2,
     {-32768, 32767, -1000, -999, -100, -10, -9, -1, 0, 1, 9, 10, 99, 100, 999, 1000, 9999, 10000}},
    {"every two-byte value near the table", 2, range(-1100, 1100)},
    {"four-byte edges", 4, edgesOfEveryLength()},
    {"four-byte values of every length", 4, randomOf(1001, 3)},
    {"small values stored in four bytes", 4, range(-1030, 1030)},
};

// The expected text comes from the standard library, so it shares no code with the writers under
// test.
std::string cellText(std::int32_t v)
{
    std::string text(1, ' ');
    text += std::to_string(v);
    return text;
}

// Copies the values into cells of type Number and has one instruction set write them. The room is
// handed back through the reference, so that the caller can look at the bytes after the cells.
template <class Number>
std::string writtenBy(InstructionSet set, const std::vector<std::int32_t>& values,
                      std::string& room)
{
    const std::vector<Number> numbers(values.begin(), values.end());
    // What the cells may take, then bytes that must stay as they are.
    room.assign(numbers.size() * widestNumberCell<Number> + numberCellsSpill, '\x7F');
    // 64 guard bytes past the widest cells and the allowed spill; the test compares them
    // afterwards to catch a store that went too far.
    room += std::string(64, '#');
    // The text ends at the returned pointer, so spilled bytes after it don't count as output.
    char* end = writeNumberCells(set, numbers.data(), numbers.data() + numbers.size(), room.data());
    return std::string(room.data(), end);
}

class NumberCells : public ::testing::TestWithParam<CellsCase> {};

TEST_P(NumberCells, AreEachNumberAfterOneSpace)
{
    const CellsCase& c = GetParam();
    std::string expected;
    for (const std::int32_t v : c.values)
        expected += cellText(v);
    for (const InstructionSet set :
         {InstructionSet::portable, InstructionSet::avx2, InstructionSet::avx512}) {
        // A set this machine can't run is passed over, so a run may cover fewer than three.
        if (!instructionSetUsable(set)) continue;
        const std::string name = set == InstructionSet::avx512 ? "AVX-512"
                                 : set == InstructionSet::avx2 ? "AVX2"
                                                               : "portable";
        std::string room;
        const std::string got = c.width == 1   ? writtenBy<std::int8_t>(set, c.values, room)
                                : c.width == 2 ? writtenBy<std::int16_t>(set, c.values, room)
                                               : writtenBy<std::int32_t>(set, c.values, room);
        EXPECT_EQ(got, expected) << name;
        EXPECT_EQ(room.substr(room.size() - 64), std::string(64, '#'))
            << name << ": stored past the room it was given";
    }
    // The writer of a single cell must agree with the row writers. It is tried as int32_t for the
    // narrower cases too.
    for (const std::int32_t v : c.values) {
        char cell[widestNumberCell<std::int32_t> + numberCellsSpill];
        EXPECT_EQ(std::string(cell, writeNumberCell(v, cell)), cellText(v));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, NumberCells, ::testing::ValuesIn(cellsCases), testutil::RuleName());

} // namespace

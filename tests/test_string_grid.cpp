// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/string_grid.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/test_util.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace symmatrix;
using testutil::gridOf;
using testutil::Rows;
using testutil::rowsOf;

namespace {

TEST(StringGrid, CountsNeverGoBelowOne)
{
    StringGrid grid(0, -5);
    EXPECT_EQ(grid.colCount(), 1);
    EXPECT_EQ(grid.rowCount(), 1);
    grid.setColCount(4);
    grid.setRowCount(0);
    EXPECT_EQ(grid.colCount(), 4);
    EXPECT_EQ(grid.rowCount(), 1);
    grid.setColCount(-2147483647 - 1);
    EXPECT_EQ(grid.colCount(), 1);
}

TEST(StringGrid, UnwrittenCellsReadEmpty)
{
    const StringGrid grid(3, 2);
    EXPECT_EQ(rowsOf(grid), (Rows{{"", "", ""}, {"", "", ""}}));
}

TEST(StringGrid, TextsAreKeptAsWritten)
{
    StringGrid grid(6, 1);
    const char* texts[] = {"7", "-2147483648", "05", " 7", "abc", "-0"};
    for (int c = 0; c < 6; ++c)
        grid.setText(c, 0, texts[c]);
    EXPECT_EQ(rowsOf(grid), (Rows{{"7", "-2147483648", "05", " 7", "abc", "-0"}}));
    grid.setText(4, 0, "");
    EXPECT_TRUE(grid.isEmpty(4, 0));
    grid.setNumber(2, 0, 12);
    EXPECT_EQ(grid.text(2, 0), "12");
}

TEST(StringGrid, EqualityIsByteForByteText)
{
    StringGrid grid = gridOf({{"5", "5", "05", " 5", "", "", "abc", "abc", "Abc"}});
    grid.setNumber(1, 0, 5);
    const struct {
        const char* rule;
        int col1, col2;
        bool equal;
    } pairs[] = {
        {"a number set directly equals the same typed text", 0, 1, true},
        {"5 and 05 differ", 0, 2, false},
        {"5 and space-5 differ", 0, 3, false},
        {"empty cells are equal", 4, 5, true},
        {"a number differs from an empty cell", 0, 4, false},
        {"equal texts", 6, 7, true},
        {"texts differing in case", 7, 8, false},
    };
    // The search compares the same way: the pair as a row of its own.
    const auto rowOf = [&](int col1, int col2) {
        StringGrid row(2, 1);
        for (int k = 0; k < 2; ++k) {
            const StringGrid::Cell cell = grid.at(k == 0 ? col1 : col2, 0);
            if (cell.kind == StringGrid::Kind::Number) row.setNumber(k, 0, cell.number);
            if (cell.kind == StringGrid::Kind::Text) row.setText(k, 0, cell.text);
        }
        return row;
    };
    for (const auto& p : pairs) {
        EXPECT_EQ(grid.equal(p.col1, 0, p.col2, 0), p.equal) << p.rule;
        EXPECT_EQ(rowOf(p.col1, p.col2).rowReadsSameBothWays(0), p.equal) << p.rule << ", searched";
    }
}

TEST(StringGrid, ResizeKeepsTheCellsThatStayInside)
{
    StringGrid grid = gridOf({{"1", "a", "3"}, {"4", "5", "b"}, {"c", "8", "9"}});
    grid.setColCount(4);
    grid.setRowCount(4);
    EXPECT_EQ(
        rowsOf(grid),
        (Rows{{"1", "a", "3", ""}, {"4", "5", "b", ""}, {"c", "8", "9", ""}, {"", "", "", ""}}));
    grid.setColCount(2);
    grid.setRowCount(2);
    EXPECT_EQ(rowsOf(grid), (Rows{{"1", "a"}, {"4", "5"}}));
    // Cells that fell outside come back empty.
    grid.setColCount(3);
    grid.setRowCount(3);
    EXPECT_EQ(rowsOf(grid), (Rows{{"1", "a", ""}, {"4", "5", ""}, {"", "", ""}}));
}

TEST(StringGrid, TooLargeACountIsRefusedAndChangesNothing)
{
    StringGrid grid = gridOf({{"1", "2"}, {"3", "4"}});
    EXPECT_THROW(grid.setColCount(StringGrid::maxCount), std::length_error);
    EXPECT_THROW(grid.setRowCount(2147483647), std::length_error);
    EXPECT_EQ(rowsOf(grid), (Rows{{"1", "2"}, {"3", "4"}}));
}

TEST(StringGrid, CellsOutsideAreRefused)
{
    StringGrid grid(2, 2);
    EXPECT_THROW(grid.text(2, 0), std::out_of_range);
    EXPECT_THROW(grid.setText(0, -1, "x"), std::out_of_range);
    EXPECT_THROW(grid.rowReadsSameBothWays(2), std::out_of_range);
    EXPECT_THROW(grid.visitRow(-1, [](auto) {}), std::out_of_range);
}

TEST(StringGrid, ClearAndFillWithZero)
{
    StringGrid grid = gridOf({{"1", ""}, {"x", "4"}});
    StringGrid filled = grid;
    filled.fillEmptyWithZero();
    EXPECT_EQ(rowsOf(filled), (Rows{{"1", "0"}, {"x", "4"}}));
    grid.clear();
    EXPECT_EQ(rowsOf(grid), (Rows{{"", ""}, {"", ""}}));
    EXPECT_TRUE(grid.equal(0, 1, 1, 1));
}

// Whether every cell is empty, and whether some cell is, after each way the
// cells change, as a look at every cell finds it.
TEST(StringGrid, EmptyCellsAreKnownAtEveryChange)
{
    using Step = void (*)(StringGrid&);
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"new", {}},
        {"zeros", {[](StringGrid& g) { g = StringGrid::ofZeros(3, 3); }}},
        {"one cell set", {[](StringGrid& g) { g.setText(1, 1, "5"); }}},
        {"one cell set and emptied",
         {[](StringGrid& g) { g.setText(1, 1, "x"); }, [](StringGrid& g) { g.setText(1, 1, ""); }}},
        {"all set but one", {[](StringGrid& g) {
             for (int r = 0; r < 3; ++r)
                 for (int c = 0; c < 3; ++c)
                     if (r + c) g.setNumber(c, r, r - c);
         }}},
        {"filled",
         {[](StringGrid& g) { g.setText(0, 0, "x"); },
          [](StringGrid& g) { g.fillEmptyWithZero(); }}},
        {"filled while empty", {[](StringGrid& g) { g.fillEmptyWithZero(); }}},
        {"zeros grown",
         {[](StringGrid& g) { g = StringGrid::ofZeros(3, 3); },
          [](StringGrid& g) { g.setSize(4, 4); }}},
        {"zeros grown and shrunk",
         {[](StringGrid& g) { g = StringGrid::ofZeros(3, 3); },
          [](StringGrid& g) { g.setSize(4, 4); }, [](StringGrid& g) { g.setSize(3, 3); }}},
        {"a number shrunk away",
         {[](StringGrid& g) { g.setText(2, 2, "1"); }, [](StringGrid& g) { g.setSize(2, 2); }}},
        {"a number kept in a shrink",
         {[](StringGrid& g) { g.setText(0, 0, "1"); }, [](StringGrid& g) { g.setColCount(1); }}},
        {"cleared",
         {[](StringGrid& g) { g.setText(0, 0, "1"); }, [](StringGrid& g) { g.clear(); }}},
        {"copied",
         {[](StringGrid& g) { g.setText(0, 0, "1"); },
          [](StringGrid& g) { g = StringGrid::copyOf(StringGrid(g), Workers{1}); }}},
        {"an empty file taken", {[](StringGrid& g) { takeLoadedMatrix(std::nullopt, g); }}},
    };
    for (const auto& test : cases) {
        StringGrid grid(3, 3);
        for (Step step : test.steps)
            step(grid);
        int empty = 0;
        for (int r = 0; r < grid.rowCount(); ++r)
            for (int c = 0; c < grid.colCount(); ++c)
                empty += grid.isEmpty(c, r);
        EXPECT_EQ(grid.allEmpty(), empty == grid.colCount() * grid.rowCount()) << test.name;
        EXPECT_EQ(grid.someEmpty(), empty > 0) << test.name;
    }
}

// A grid that grows copies only the rows that hold numbers (a blank one
// none, so that its memory stays untouched; bench/ measures it): the numbers
// kept are all there, in the grid and in its copy.
TEST(StringGrid, AGrownGridKeepsItsNumbers)
{
    StringGrid numbers = gridOf({{"1", "2"}, {"3", "-300"}});
    numbers.setSize(4, 3);
    numbers.setSize(5, 5);
    numbers.setText(4, 4, "x");
    EXPECT_EQ(rowsOf(StringGrid::copyOf(numbers, Workers{1})), (Rows{{"1", "2", "", "", ""},
                                                                     {"3", "-300", "", "", ""},
                                                                     {"", "", "", "", ""},
                                                                     {"", "", "", "", ""},
                                                                     {"", "", "", "", "x"}}));
    StringGrid blank(3, 3);
    blank.setSize(2000, 2000);
    blank.setNumber(1999, 1999, 7);
    blank.setSize(2001, 2001);
    EXPECT_EQ(StringGrid::copyOf(blank, Workers{4}).text(1999, 1999), "7");
    EXPECT_TRUE(blank.isEmpty(0, 0));
}

// The fill after each way a cell comes to be empty, against the texts the
// grid held before it: exactly the empty cells read "0" after it, and the
// search and a cell set afterwards agree with the texts.
TEST(StringGrid, TheFillTurnsExactlyTheEmptyCellsToZero)
{
    using Step = void (*)(StringGrid&);
    const Step cornerOfZeros = [](StringGrid& g) {
        g = StringGrid::ofZeros(3, 3);
        g.setSize(6, 6);
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"blank", {}},
        {"a number emptied",
         {[](StringGrid& g) { g.setNumber(1, 1, 5); }, [](StringGrid& g) { g.setText(1, 1, ""); }}},
        {"a wide number emptied",
         {[](StringGrid& g) { g.setNumber(0, 0, 300); },
          [](StringGrid& g) { g.setText(0, 0, ""); }}},
        {"zeros grown", {cornerOfZeros}},
        {"zeros grown, a far number emptied",
         {cornerOfZeros, [](StringGrid& g) { g.setNumber(5, 5, 4); },
          [](StringGrid& g) { g.setText(5, 5, ""); }}},
        {"zeros grown twice",
         {cornerOfZeros, [](StringGrid& g) { g.setNumber(1, 4, -2); },
          [](StringGrid& g) { g.setSize(8, 7); }}},
        {"zeros grown, a text far off",
         {cornerOfZeros, [](StringGrid& g) { g.setText(5, 4, "x"); }}},
        {"a text emptied",
         {[](StringGrid& g) { g.setText(2, 2, "x"); }, [](StringGrid& g) { g.setText(2, 2, ""); }}},
        {"zeros grown and shrunk",
         {cornerOfZeros, [](StringGrid& g) { g.setNumber(4, 4, 1); },
          [](StringGrid& g) { g.setText(0, 0, ""); }, [](StringGrid& g) { g.setSize(5, 4); }}},
        {"zeros grown and copied",
         {cornerOfZeros, [](StringGrid& g) { g.setNumber(0, 4, 9); },
          [](StringGrid& g) { g = StringGrid::copyOf(StringGrid(g), Workers{1}); }}},
        {"numbers cleared",
         {[](StringGrid& g) { g.setNumber(2, 0, 7); }, [](StringGrid& g) { g.clear(); }}},
    };
    for (const auto& test : cases) {
        StringGrid grid(3, 3);
        for (Step step : test.steps)
            step(grid);
        Rows expected = rowsOf(grid);
        for (auto& row : expected)
            for (auto& text : row)
                if (text.empty()) text.push_back('0');
        grid.fillEmptyWithZero();
        EXPECT_EQ(rowsOf(grid), expected) << test.name;
        EXPECT_FALSE(grid.someEmpty()) << test.name;
        for (int r = 0; r < grid.rowCount(); ++r) {
            const auto& row = expected[std::size_t(r)];
            EXPECT_EQ(grid.rowReadsSameBothWays(r),
                      std::equal(row.begin(), row.end(), row.rbegin()))
                << test.name << ", row " << r;
        }
        // The cells stay cells of their own after the fill.
        grid.setText(0, 0, "");
        grid.setNumber(1, 0, 8);
        expected[0][0].clear();
        expected[0][1].assign(1, '8');
        EXPECT_EQ(rowsOf(grid), expected) << test.name;
        EXPECT_TRUE(grid.someEmpty()) << test.name;
    }
}

// A grid of numbers given a text keeps the kinds only of the cells up to
// it; the rest are numbers still, through a read, a comparison, the search,
// a shrink, a growth, a fill and a copy.
TEST(StringGrid, NumbersPastTheKindsStayNumbers)
{
    StringGrid grid = StringGrid::ofZeros(3, 3);
    grid.setNumber(2, 2, 7);
    grid.setText(0, 0, "x");
    EXPECT_EQ(rowsOf(grid), (Rows{{"x", "0", "0"}, {"0", "0", "0"}, {"0", "0", "7"}}));
    EXPECT_FALSE(grid.someEmpty());
    EXPECT_FALSE(grid.rowReadsSameBothWays(0));
    EXPECT_TRUE(grid.rowReadsSameBothWays(1));
    EXPECT_FALSE(grid.rowReadsSameBothWays(2));
    EXPECT_TRUE(grid.equal(2, 0, 0, 1));
    EXPECT_FALSE(grid.equal(0, 0, 1, 1));
    EXPECT_FALSE(grid.equal(1, 1, 2, 2));

    StringGrid shrunk = grid;
    shrunk.setSize(2, 3);
    EXPECT_EQ(rowsOf(shrunk), (Rows{{"x", "0"}, {"0", "0"}, {"0", "0"}}));
    EXPECT_FALSE(shrunk.someEmpty());
    EXPECT_TRUE(shrunk.rowReadsSameBothWays(2));

    grid.setSize(4, 3);
    EXPECT_EQ(rowsOf(grid), (Rows{{"x", "0", "0", ""}, {"0", "0", "0", ""}, {"0", "0", "7", ""}}));
    EXPECT_TRUE(grid.someEmpty());
    EXPECT_FALSE(grid.rowReadsSameBothWays(1));
    grid.fillEmptyWithZero();
    EXPECT_EQ(rowsOf(grid),
              (Rows{{"x", "0", "0", "0"}, {"0", "0", "0", "0"}, {"0", "0", "7", "0"}}));
    EXPECT_FALSE(grid.someEmpty());
    EXPECT_TRUE(grid.rowReadsSameBothWays(1));
    grid.setText(3, 2, "");
    EXPECT_TRUE(grid.someEmpty());
    EXPECT_EQ(rowsOf(StringGrid::copyOf(grid, Workers{1})),
              (Rows{{"x", "0", "0", "0"}, {"0", "0", "0", "0"}, {"0", "0", "7", ""}}));
}

// A large grid blank but for its corner: its fill needs no memory at all,
// with texts or without, nor does a text then set in the corner of the
// zeros; a copy that can't have its buffers is refused, and so is a text
// far past the corner, whose kinds would be the first to touch that memory:
// each refusal leaves the grid as it was.
TEST(StringGrid, AFillOrCopyWithoutRoomChangesNothing)
{
    StringGrid grid = StringGrid::ofZeros(3, 3);
    grid.setSize(3000, 3000);
    StringGrid withText = grid;
    withText.setText(5, 2, "x");
    {
        const testutil::AssumedRoom none(0);
        EXPECT_THROW(StringGrid::copyOf(grid, Workers{2}), std::bad_alloc);
        withText.fillEmptyWithZero();
        grid.fillEmptyWithZero();
    }
    EXPECT_FALSE(grid.someEmpty());
    EXPECT_EQ(grid.text(2999, 2999), "0");
    EXPECT_EQ(grid.text(2, 2), "0");
    EXPECT_FALSE(withText.someEmpty());
    EXPECT_EQ(withText.text(2999, 2999), "0");
    EXPECT_EQ(withText.text(3, 0), "0");
    EXPECT_EQ(withText.text(5, 2), "x");
    {
        const testutil::AssumedRoom none(0);
        withText.setText(1, 1, "y");
        withText.setText(0, 3, "");
        EXPECT_THROW(withText.setText(2999, 2999, "z"), std::bad_alloc);
    }
    EXPECT_EQ(withText.text(1, 1), "y");
    EXPECT_TRUE(withText.isEmpty(0, 3));
    EXPECT_EQ(withText.text(2999, 2999), "0");
    EXPECT_EQ(withText.text(2998, 2999), "0");
    withText.setText(2999, 2999, "z");
    EXPECT_EQ(withText.text(2999, 2999), "z");
    EXPECT_EQ(withText.text(2998, 2999), "0");
    EXPECT_EQ(withText.text(0, 3), "");
    EXPECT_EQ(withText.text(1, 3), "0");
}

// A clear of a large grid takes no memory of its own: it succeeds even where
// none is left, and gives the cells' memory back.
TEST(StringGrid, AClearNeedsNoMemory)
{
    StringGrid grid = StringGrid::ofZeros(3000, 3000);
    grid.setNumber(0, 0, 100000); // four bytes a cell
    grid.setNumber(2999, 2999, -7);
    grid.setText(5, 5, "x");
    {
        const testutil::AssumedRoom none(0);
        grid.clear();
    }
    EXPECT_EQ(grid.colCount(), 3000);
    EXPECT_TRUE(grid.isEmpty(0, 0));
    EXPECT_TRUE(grid.isEmpty(2999, 2999));
    EXPECT_TRUE(grid.isEmpty(5, 5));
    grid.fillEmptyWithZero();
    EXPECT_EQ(grid.text(2999, 2999), "0");
    grid.setNumber(2999, 2999, 9);
    grid.setNumber(1, 1, 300); // widens again from one byte
    EXPECT_EQ(grid.text(2999, 2999), "9");
    EXPECT_EQ(grid.text(1, 1), "300");
    EXPECT_EQ(grid.text(0, 0), "0");
}

TEST(StringGrid, CopiesAreIndependent)
{
    StringGrid a = gridOf({{"1", "t"}, {"3", "4"}});
    StringGrid b(5, 5);
    b = a;
    b.setText(1, 0, "u");
    EXPECT_EQ(a.text(1, 0), "t");
    EXPECT_EQ(rowsOf(b), (Rows{{"1", "u"}, {"3", "4"}}));
    StringGrid c(b);
    EXPECT_EQ(rowsOf(c), rowsOf(b));
}

// A large grid is copied on several threads in pieces; every cell must
// arrive, none twice or shifted at a piece's edge.
TEST(StringGrid, LargeCopiesKeepEveryCell)
{
    const int n = 2901; // an odd length, and four pieces of whole huge pages
    const int cols = n;
    const int rows = n;
    // Every row set, and only the first rows set, as a file that ends early
    // leaves them: the zeros after the last number set must copy as zeros.
    for (const int rowsSet : {rows, rows / 2 + 1}) {
        StringGrid a = StringGrid::ofZeros(cols, rows);
        std::vector<std::int32_t> row(cols);
        for (int r = 0; r < rowsSet; ++r) {
            for (int c = 0; c < cols; ++c)
                row[std::size_t(c)] =
                    std::int32_t(std::uint32_t(r) * 2654435761u + std::uint32_t(c));
            a.setRowNumbers(r, row.data());
        }
        const std::string text = matrixText(a);
        for (const unsigned threads : {1u, 3u, 16u}) {
            StringGrid b(2, 2);
            b = StringGrid::copyOf(a, Workers{threads});
            EXPECT_EQ(matrixText(b), text) << rowsSet << " rows set, " << threads << " threads";
            EXPECT_EQ(b.text(cols - 1, rows - 1),
                      rowsSet == rows ? a.text(cols - 1, rows - 1) : "0");
        }
    }
}

} // namespace

namespace {

// A grid whose cells are all of one kind keeps no kinds; these are the
// moments where that must change or must not leak old values.
TEST(StringGrid, UniformGridsChangeKindCorrectly)
{
    StringGrid grid = StringGrid::ofZeros(2, 2);
    const std::int32_t row[] = {0, 7};
    grid.setRowNumbers(0, row);
    EXPECT_EQ(rowsOf(grid), (Rows{{"0", "7"}, {"0", "0"}}));
    grid.setColCount(3);
    grid.setRowCount(3);
    EXPECT_EQ(rowsOf(grid), (Rows{{"0", "7", ""}, {"0", "0", ""}, {"", "", ""}}));
    EXPECT_THROW(grid.setRowNumbers(0, row), std::logic_error);

    StringGrid cleared = StringGrid::ofZeros(2, 1);
    cleared.setNumber(0, 0, 5);
    cleared.clear();
    EXPECT_TRUE(cleared.equal(0, 0, 1, 0));
    cleared.fillEmptyWithZero();
    EXPECT_EQ(rowsOf(cleared), (Rows{{"0", "0"}}));
    cleared.setText(1, 0, "x");
    EXPECT_EQ(rowsOf(cleared), (Rows{{"0", "x"}}));
    cleared.setNumber(1, 0, 3);
    EXPECT_EQ(rowsOf(cleared), (Rows{{"0", "3"}}));
}

} // namespace

namespace {

// Numbers are stored in as few bytes as the widest needs; every change of
// width must keep every number.
TEST(StringGrid, NumbersOfEveryWidthSurviveWidening)
{
    StringGrid grid = StringGrid::ofZeros(4, 2);
    const std::int32_t small[] = {1, -128, 127, 0};
    grid.setRowNumbers(0, small);
    const std::int32_t wider[] = {300, -32768, 5, 9};
    grid.setRowNumbers(1, wider);
    EXPECT_EQ(rowsOf(grid), (Rows{{"1", "-128", "127", "0"}, {"300", "-32768", "5", "9"}}));
    grid.setText(3, 0, "-2147483648");
    grid.setNumber(2, 1, 2147483647);
    EXPECT_EQ(rowsOf(grid),
              (Rows{{"1", "-128", "127", "-2147483648"}, {"300", "-32768", "2147483647", "9"}}));
    StringGrid copy(1, 1);
    copy = grid;
    copy.setColCount(2);
    EXPECT_EQ(rowsOf(copy), (Rows{{"1", "-128"}, {"300", "-32768"}}));
    EXPECT_FALSE(grid.equal(0, 0, 0, 1));
    // -128 was stored in one byte and widened twice; stored now, it is equal.
    grid.setText(3, 1, "-128");
    EXPECT_TRUE(grid.equal(1, 0, 3, 1));
    EXPECT_FALSE(grid.equal(3, 0, 3, 1));
}

// A grid large enough to widen on several threads keeps every number, the
// ones at the edges of the threads' runs among them.
TEST(StringGrid, ALargeGridWidenedOnThreadsKeepsEveryNumber)
{
    constexpr int n = 6000; // 36 million cells
    StringGrid grid = StringGrid::ofZeros(n, n);
    std::vector<std::int32_t> row(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            row[std::size_t(c)] = (r * 31 + c) % 255 - 127;
        grid.setRowNumbers(r, row.data());
    }
    grid.setNumber(n - 1, n - 1, 40000); // to four bytes at once
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (r != n - 1 || c != n - 1) {
                ASSERT_EQ(grid.at(c, r).number, (r * 31 + c) % 255 - 127) << c << "," << r;
            }
    EXPECT_EQ(grid.at(n - 1, n - 1).number, 40000);
}

// Rows set from several threads at once, the numbers widening twice on the
// way, read as the same rows set one after another.
TEST(StringGrid, RowsFilledFromThreadsAreKept)
{
    constexpr int n = 64;
    std::vector<std::vector<std::int32_t>> rows(n, std::vector<std::int32_t>(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            rows[r][c] = r == 40 ? 100000 + c : r == 20 ? -300 - c : (r * 7 + c) % 100 - 50;
    StringGrid expected = StringGrid::ofZeros(n, n);
    for (int r = 0; r < n; ++r)
        expected.setRowNumbers(r, rows[r].data());

    StringGrid grid = StringGrid::ofZeros(n, n);
    const std::int32_t first[n] = {7};
    grid.setRowNumbers(0, first); // set before the filler: kept through its widenings
    rows[0].assign(first, first + n);
    expected.setRowNumbers(0, first);
    {
        StringGrid::RowFiller filler(grid);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int r = n - 1 - t; r > 0; r -= 4) {
                    std::uint32_t bits = 0;
                    for (const std::int32_t v : rows[r])
                        bits |= std::uint32_t(v ^ (v >> 31));
                    filler.setRowNumbers(r, rows[r].data(), bits);
                }
            });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(rowsOf(grid), rowsOf(expected));
    StringGrid texts(2, 2);
    EXPECT_THROW(StringGrid::RowFiller{texts}, std::logic_error);
}

// The rows that read the same both ways, by a look at each.
std::vector<int> mirroredRowsLookedAt(const StringGrid& grid)
{
    std::vector<int> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.rowReadsSameBothWays(r)) rows.push_back(r + 1);
    return rows;
}

// A filler tests each row as it stores it, and the grid keeps the answer
// only while it holds: every change below alters the answer, which an
// answer kept too long would miss.
TEST(StringGrid, RowsTestedAsTheyAreFilledAnswerTheSearchUntilAChange)
{
    constexpr int n = 6;
    const std::int32_t mirrored[n] = {1, 2, 3, 3, 2, 1};
    const std::int32_t unlike[n] = {1, 2, 3, 4, 5, 6};
    const std::int32_t wide[n] = {70000, -5, 8, 8, -5, 70000};
    const std::int32_t lastDiffers[n] = {4, 4, 4, 4, 4, 5};
    const auto filled = [&] {
        StringGrid grid = StringGrid::ofZeros(n, n);
        StringGrid::RowFiller filler(grid);
        // Rows 3 and 5 are never set: zeros, which read the same both ways.
        filler.setRowNumbers(0, mirrored, 3);
        filler.setRowNumbers(4, wide, 70000 | 4 | 8);
        filler.setRowNumbers(1, unlike, 7);
        filler.setRowNumbers(2, lastDiffers, 5);
        return grid;
    };
    {
        const StringGrid grid = filled();
        ASSERT_NE(grid.knownSymmetricRows(), nullptr);
        EXPECT_EQ(*grid.knownSymmetricRows(), (std::vector<int>{1, 4, 5, 6}));
        EXPECT_EQ(mirroredRowsLookedAt(grid), (std::vector<int>{1, 4, 5, 6}));
        const StringGrid copy = grid;
        ASSERT_NE(copy.knownSymmetricRows(), nullptr);
        EXPECT_EQ(*copy.knownSymmetricRows(), *grid.knownSymmetricRows());
    }

    struct Change {
        const char* name;
        std::function<void(StringGrid&)> apply;
    };
    const Change changes[] = {
        {"a number typed", [](StringGrid& g) { g.setNumber(0, 0, 9); }},
        {"a text typed", [](StringGrid& g) { g.setText(5, 2, "4"); }},
        {"a cell emptied", [](StringGrid& g) { g.setText(0, 3, ""); }},
        {"a row of numbers", [&](StringGrid& g) { g.setRowNumbers(1, mirrored); }},
        {"a row of numbers, its width told", [&](StringGrid& g) { g.setRowNumbers(3, unlike, 7); }},
        {"a column fewer", [](StringGrid& g) { g.setColCount(n - 1); }},
        {"a row more", [](StringGrid& g) { g.setRowCount(n + 1); }},
        {"both counts", [](StringGrid& g) { g.setSize(n - 1, n + 1); }},
        {"cleared", [](StringGrid& g) { g.clear(); }},
        {"a second filler",
         [&](StringGrid& g) {
             StringGrid::RowFiller again(g);
             again.setRowNumbers(1, mirrored, 3);
         }},
        {"assigned another grid",
         [](StringGrid& g) {
             g = gridOf({{"1", "2"}, {"3", "3"}});
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        StringGrid grid = filled();
        change.apply(grid);
        EXPECT_EQ(findSymmetricRows(grid), mirroredRowsLookedAt(grid));
        EXPECT_NE(mirroredRowsLookedAt(grid), (std::vector<int>{1, 4, 5, 6}));
    }

    // A row that held numbers before the filler and was not set again is
    // one it knows nothing of.
    StringGrid grid = StringGrid::ofZeros(n, n);
    grid.setRowNumbers(2, unlike);
    {
        StringGrid::RowFiller filler(grid);
        filler.setRowNumbers(0, mirrored, 3);
    }
    EXPECT_EQ(grid.knownSymmetricRows(), nullptr);
    EXPECT_EQ(findSymmetricRows(grid), (std::vector<int>{1, 2, 4, 5, 6}));
}

} // namespace

namespace {

// A grid that can't take a new size keeps its old one whole: both counts or
// neither, so a matrix never stops being square.
TEST(StringGrid, BothCountsChangeTogetherOrNotAtAll)
{
    const Rows before{{"1", "a"}, {"3", "4"}};
    StringGrid grid = gridOf(before);
    grid.setSize(3, 3);
    EXPECT_EQ(rowsOf(grid), (Rows{{"1", "a", ""}, {"3", "4", ""}, {"", "", ""}}));
    grid.setSize(0, -5);
    EXPECT_EQ(rowsOf(grid), Rows{{"1"}});

    grid = gridOf(before);
    EXPECT_THROW(grid.setSize(3, StringGrid::maxCount), std::length_error);
    EXPECT_EQ(rowsOf(grid), before);
#ifndef __SANITIZE_ADDRESS__
    // Out of memory half way: in a child whose address space is too small
    // for the new cells.
    const int status = testutil::inChild([&] {
        const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
        try {
            grid.setSize(40000, 40000);
        } catch (const std::bad_alloc&) {
            return rowsOf(grid) == before ? 0 : 1;
        }
        return 2;
    });
    EXPECT_EQ(status, 0);
#endif
}

} // namespace

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Grids of more than 2^31 cells, whose indexes are past what an int holds:
// the store, the reading, the search and the save. Their cells are mostly
// zeros that were never touched, which cost no memory, so these run on a
// small machine; they are skipped where the memory can't back the cells.

#include "cells/memory_room.h"
#include "matrix/matrix_writer.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/test_util.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace symmatrix;

namespace {

constexpr std::uint64_t twoG = std::uint64_t(1) << 31;

#define SKIP_WITHOUT_ROOM_FOR(bytes)                                                               \
    if (memoryRoom() < (bytes))                                                                    \
    GTEST_SKIP() << "the cells need " << ((bytes) >> 20) << " MiB, there are "                     \
                 << (memoryRoom() >> 20)

using testutil::residentMiB;

// A grid may be rectangular in the store: 70000 by 31000 one-byte cells, the
// cell at 2^31 and its neighbours among them.
TEST(HugeGrids, TheStoreReachesEveryCell)
{
    const int cols = 70000;
    const int rows = 31000;
    static_assert(std::uint64_t(70000) * 31000 > twoG);
    SKIP_WITHOUT_ROOM_FOR(std::uint64_t(cols) * std::uint64_t(rows));
    StringGrid grid = StringGrid::ofZeros(cols, rows);

    // Index 2^31 is row 30678, column 23648.
    struct Cell {
        int col, row;
        std::int32_t value;
    };
    const Cell cells[] = {{23647, 30678, 11}, {23648, 30678, 12},  {23649, 30678, 13},
                          {0, 30679, 14},     {69999, 30999, -15}, {0, 0, 16}};
    for (const Cell& c : cells)
        grid.setNumber(c.col, c.row, c.value);
    for (const Cell& c : cells)
        EXPECT_EQ(grid.text(c.col, c.row), std::to_string(c.value)) << c.col << ", " << c.row;
    EXPECT_EQ(grid.text(23646, 30678), "0");
    EXPECT_EQ(grid.text(69999, 30677), "0");
    EXPECT_EQ(grid.text(1, 30679), "0");

    // Whole rows past 2^31, one from each of two threads at once, as a
    // reading on threads stores them.
    std::vector<std::int32_t> palindrome(std::size_t(cols), 0);
    for (int c = 0; c < cols; ++c)
        palindrome[std::size_t(c)] = std::min(c, cols - 1 - c) % 100;
    {
        StringGrid::RowFiller filler(grid);
        std::thread other([&] { filler.setRowNumbers(30998, palindrome.data(), 127); });
        filler.setRowNumbers(30680, palindrome.data(), 127);
        other.join();
    }
    EXPECT_TRUE(grid.rowReadsSameBothWays(30998));
    EXPECT_TRUE(grid.rowReadsSameBothWays(30680));
    EXPECT_FALSE(grid.rowReadsSameBothWays(30678));
    EXPECT_FALSE(grid.rowReadsSameBothWays(30999));
    EXPECT_EQ(grid.text(35000, 30998), std::to_string(palindrome[35000]));
    EXPECT_EQ(grid.text(69999, 30999), "-15");

    std::int64_t sum = 0;
    int seen = 0;
    grid.visitRow(30678, [&](auto v) {
        if constexpr (std::is_same_v<decltype(v), std::int32_t>) sum += v;
        ++seen;
    });
    EXPECT_EQ(seen, cols);
    EXPECT_EQ(sum, 11 + 12 + 13);
}

// A file of order 46341 (2^31 and a few thousand cells) that ends after its
// first row loads the rest as zeros, without touching their memory; the
// search then finds every row but the first.
TEST(HugeGrids, AShortFileOfALargeOrderLoadsAndSearches)
{
    const int n = 46341;
    static_assert(std::uint64_t(46341) * 46341 > twoG);
    SKIP_WITHOUT_ROOM_FOR(loadBytes(n));
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    testutil::writeFile(path, std::to_string(n) + "\r\n 1 2 3\r\n");
    StringGrid grid;
    const std::uint64_t before = residentMiB();
    LoadMatrix(path, grid);
    EXPECT_LT(residentMiB() - before, 256u) << "the zeros were written";
    ASSERT_EQ(grid.colCount(), n);
    ASSERT_EQ(grid.rowCount(), n);
    EXPECT_EQ(grid.text(2, 0), "3");
    EXPECT_EQ(grid.text(3, 0), "0");
    EXPECT_EQ(grid.text(n - 1, n - 1), "0");

    // Index 2^31 is in the last row, column 41708; its mirror is column 4632.
    grid.setNumber(41708, n - 1, 7);
    std::vector<int> rows = findSymmetricRows(grid);
    ASSERT_EQ(rows.size(), std::size_t(n - 2));
    EXPECT_EQ(rows.front(), 2);
    EXPECT_EQ(rows.back(), n - 1);
    grid.setNumber(4632, n - 1, 7);
    rows = findSymmetricRows(grid);
    ASSERT_EQ(rows.size(), std::size_t(n - 1));
    EXPECT_EQ(rows.back(), n);
    const std::string message = symmetricRowsMessage(rows);
    EXPECT_TRUE(message.ends_with(", 46340, 46341, ")) << message.substr(message.size() - 40);
}

// The same past a hundred full rows, a file large enough to be read on
// threads: the zeros after its end are not written either.
TEST(HugeGrids, ALongerFileOfALargeOrderLoadsOnThreads)
{
    const int n = 46341;
    SKIP_WITHOUT_ROOM_FOR(loadBytes(n));
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    std::string row;
    for (int c = 0; c < n; ++c)
        row += c == n / 2 ? " 9" : " 1";
    row += "\r\n";
    std::string bytes = std::to_string(n) + "\r\n";
    for (int r = 0; r < 100; ++r)
        bytes += row;
    testutil::writeFile(path, bytes);
    StringGrid grid;
    const std::uint64_t before = residentMiB();
    LoadMatrix(path, grid);
    EXPECT_LT(residentMiB() - before, 256u) << "the zeros were written";
    ASSERT_EQ(grid.colCount(), n);
    EXPECT_EQ(grid.text(n / 2, 99), "9");
    EXPECT_EQ(grid.text(n / 2, 100), "0");
    EXPECT_EQ(grid.text(n - 1, n - 1), "0");
    EXPECT_EQ(findSymmetricRows(grid).size(), std::size_t(n));
}

// A blank 3 by 3 filled with zeros and grown, as the editor's close and the
// size dialog leave it: its copy (the editor's), the copy's fill and the
// matrix's own (the two ways the editor closes) touch only the corner's
// rows, however large the grid, a text and an emptied cell among them too.
TEST(HugeGrids, AGridBlankButItsCornerStaysSmall)
{
    const int n = 40000;
    const std::uint64_t cells = std::uint64_t(n) * std::uint64_t(n);
    SKIP_WITHOUT_ROOM_FOR(4 * cells); // numbers and kinds, twice
    StringGrid grid = StringGrid::ofZeros(3, 3);
    grid.setNumber(1, 2, 5);
    grid.setSize(n, n);
    // Signed: a fill that lets the kinds go may leave less than before.
    const auto before = std::int64_t(residentMiB());
    const auto grown = [&] { return std::int64_t(residentMiB()) - before; };
    StringGrid copy = StringGrid::copyOf(grid, Workers{});
    ASSERT_LT(grown(), 64) << "the copy touched every cell";
    copy.setNumber(n - 1, 0, 5);
    copy.setText(0, 1, "x");
    copy.fillEmptyWithZero();
    copy.setText(1, 1, "");
    ASSERT_LT(grown(), 64) << "the copy's fill touched every cell";
    grid.fillEmptyWithZero();
    ASSERT_LT(grown(), 64) << "the fill touched every cell";
    EXPECT_EQ(grid.text(n - 1, n - 1), "0");
    EXPECT_EQ(grid.text(1, 2), "5");
    EXPECT_EQ(copy.text(n - 1, 0), "5");
    EXPECT_EQ(copy.text(n - 1, 1), "0");
    EXPECT_EQ(copy.text(0, 1), "x");
    EXPECT_TRUE(copy.isEmpty(1, 1));
    EXPECT_EQ(copy.text(2, 1), "0");
    EXPECT_FALSE(copy.rowReadsSameBothWays(0));
    EXPECT_TRUE(copy.rowReadsSameBothWays(n - 1));
}

// The save of a grid of more than 2^31 cells, on threads, with numbers in
// its last row: every byte counted, the last row as it should read.
TEST(HugeGrids, TheSaveWritesEveryRow)
{
    const int n = 46341;
    SKIP_WITHOUT_ROOM_FOR(std::uint64_t(n) * std::uint64_t(n));
    StringGrid grid = StringGrid::ofZeros(n, n);
    grid.setNumber(41708, n - 1, 7);
    grid.setNumber(n - 1, n - 1, -9);
    std::string lastRow;
    for (int c = 0; c < n; ++c)
        lastRow += c == 41708 ? " 7" : c == n - 1 ? " -9" : " 0";
    lastRow += "\r\n";

    const unsigned threads = std::max(processorCount(), 2u);
    std::uint64_t size = 0;
    std::string head;
    std::string tail;
    writeMatrixText(
        grid,
        [&](std::string_view bytes) {
            size += bytes.size();
            if (head.size() < 16) head += bytes.substr(0, 16);
            tail += bytes;
            if (tail.size() > 2 * lastRow.size()) tail.erase(0, tail.size() - 2 * lastRow.size());
        },
        nullptr, threads);
    EXPECT_EQ(size, matrixTextSize(grid, threads));
    EXPECT_EQ(size, 7 + std::uint64_t(n) * (2 * std::uint64_t(n) + 2) + 1);
    EXPECT_EQ(head.substr(0, 10), "46341\r\n 0 ");
    ASSERT_GE(tail.size(), lastRow.size());
    EXPECT_TRUE(tail.substr(tail.size() - lastRow.size()) == lastRow);
}

} // namespace

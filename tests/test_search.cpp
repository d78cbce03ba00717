// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/test_util.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace symmatrix;
using testutil::gridOf;
using testutil::Rows;
using testutil::rowsOf;

namespace {

struct SearchCase {
    const char* rule;
    Rows rows;
    std::string message;
    // Square and of numbers only, so that it is searched a second time as a
    // load leaves it: numbers of one width and no kinds, in one, two or four
    // bytes a cell.
    bool alsoLoaded = false;
};

const SearchCase searchCases[] = {
    {"the 3 by 3 example",
     {{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}},
     "Результат: 1, 3, ",
     true},
    {"no symmetric row", {{"1", "2"}, {"3", "4"}}, "Hужных строк нет.", true},
    {"one column: every row", {{"1"}, {"2"}, {"3"}}, "Результат: 1, 2, 3, "},
    {"all empty: every row", {{"", ""}, {"", ""}}, "Результат: 1, 2, "},
    {"even row, middle pair differs", {{"1", "2", "3", "1"}}, "Hужных строк нет."},
    {"even row, symmetric", {{"1", "2", "2", "1"}}, "Результат: 1, "},
    {"odd row, middle is free", {{"7", "8", "9", "8", "7"}}, "Результат: 1, "},
    {"5 and 05 differ", {{"5", "05"}}, "Hужных строк нет."},
    {"7 and space-7 differ", {{"7", " 7"}}, "Hужных строк нет."},
    {"texts compare as texts", {{"abc", "x", "abc"}, {"abc", "x", "ABC"}}, "Результат: 1, "},
    {"an empty cell differs from 0", {{"", "0"}}, "Hужных строк нет."},
    {"only the last row", {{"1", "2"}, {"3", "4"}, {"9", "9"}}, "Результат: 3, "},
    {"one-byte numbers, even rows",
     {{"1", "2", "3", "1"}, {"7", "8", "8", "7"}, {"0", "0", "0", "1"}, {"-5", "2", "2", "-5"}},
     "Результат: 2, 4, ",
     true},
    {"two-byte numbers",
     {{"300", "5", "300"}, {"300", "5", "301"}, {"-32768", "0", "-32768"}},
     "Результат: 1, 3, ",
     true},
    {"four-byte numbers",
     {{"-2147483648", "-2147483648"}, {"2147483647", "-1"}},
     "Результат: 1, ",
     true},
    {"one number", {{"5"}}, "Результат: 1, ", true},
};

// The grid a load of the rows' saved text leaves.
StringGrid loaded(const Rows& rows)
{
    const std::string bytes = matrixText(gridOf(rows));
    StringGrid grid(3, 3);
    TextReader in(bytes);
    loadMatrixFrom(in, grid);
    return grid;
}

class SearchRules : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRules, GiveTheMessage)
{
    const SearchCase& c = GetParam();
    EXPECT_EQ(symmetricRowsMessage(gridOf(c.rows)), c.message) << c.rule << ", typed";
    if (!c.alsoLoaded) return;
    const StringGrid grid = loaded(c.rows);
    ASSERT_EQ(rowsOf(grid), c.rows) << c.rule;
    EXPECT_EQ(symmetricRowsMessage(grid), c.message) << c.rule << ", loaded";
}

INSTANTIATE_TEST_SUITE_P(Rules, SearchRules, ::testing::ValuesIn(searchCases),
                         testutil::RuleName());

TEST(SymmetricRows, NoHeaderLetterIsCyrillic)
{
    // The first letter of the no-result message is the Latin H.
    const std::string message = symmetricRowsMessage(gridOf({{"1", "2"}}));
    EXPECT_EQ(message[0], 'H');
}

TEST(SymmetricRows, RowNumbersPastNineAreDecimal)
{
    StringGrid grid(2, 12);
    for (int r = 0; r < 12; ++r)
        grid.setNumber(1, r, r % 5 == 0 ? 0 : 1);
    for (int r = 0; r < 12; ++r)
        grid.setNumber(0, r, 0);
    EXPECT_EQ(findSymmetricRows(grid), (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(symmetricRowsMessage(grid), "Результат: 1, 6, 11, ");
}

// A large grid is searched in bands of rows on several threads; the bands'
// rows must join in order, none lost or doubled at a band's edge, whatever
// the number of threads.
TEST(SymmetricRows, BandsOnThreadsJoinInOrder)
{
    const int cols = 64;
    const int rows = 200000; // enough cells for several threads
    StringGrid grid(cols, rows);
    std::vector<int> expected;
    for (int r = 0; r < rows; ++r) {
        // Symmetric now and then, and at and beside every band edge there
        // could be for one to sixteen threads.
        bool symmetric = r % 997 == 0;
        for (int t = 2; t <= 16; ++t)
            for (int i = 1; i < t; ++i)
                symmetric = symmetric || std::abs(r - int(std::int64_t(rows) * i / t)) <= 1;
        for (int c = 0; c < cols; ++c)
            grid.setNumber(c, r, symmetric ? std::min(c, cols - 1 - c) : c);
        if (symmetric) expected.push_back(r + 1);
    }
    for (const unsigned threads : {1u, 2u, 3u, 5u, 16u})
        EXPECT_EQ(findSymmetricRows(grid, Workers{threads}), expected) << threads << " threads";
}

} // namespace

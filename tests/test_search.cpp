#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

using namespace symmatrix;
using testutil::gridOf;
using testutil::Rows;

namespace {

struct SearchCase {
    const char* rule;
    Rows rows;
    std::string message;
};

const SearchCase searchCases[] = {
    {"the 3 by 3 example", {{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}}, "Результат: 1, 3, "},
    {"no symmetric row", {{"1", "2"}, {"3", "4"}}, "Hужных строк нет."},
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
};

class SearchRules : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchRules, GiveTheMessage)
{
    EXPECT_EQ(symmetricRowsMessage(gridOf(GetParam().rows)), GetParam().message) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, SearchRules, ::testing::ValuesIn(searchCases), testutil::RuleName());

TEST(SymmetricRows, NoHeaderLetterIsCyrillic)
{
    // The first letter of the no-result message is the Latin H.
    const std::string message = symmetricRowsMessage(gridOf({{"1", "2"}}));
    EXPECT_EQ(message[0], 'H');
}

TEST(SymmetricRows, RowNumbersPastNineAreDecimal)
{
    StringGrid grid(2, 12);
    for (int r = 0; r < 12; ++r) grid.setNumber(1, r, r % 5 == 0 ? 0 : 1);
    for (int r = 0; r < 12; ++r) grid.setNumber(0, r, 0);
    EXPECT_EQ(findSymmetricRows(grid), (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(symmetricRowsMessage(grid), "Результат: 1, 6, 11, ");
}

} // namespace

namespace {

// A loaded matrix holds numbers only, in one, two or four bytes a cell; the
// search must compare them as it compares texts.
TEST(SymmetricRows, LoadedMatricesOfEveryWidth)
{
    const std::pair<const char*, const char*> cases[] = {
        {"3\n1 2 1\n0 5 7\n4 4 4\n", "Результат: 1, 3, "},
        {"4\n1 2 3 1\n7 8 8 7\n0 0 0 1\n-5 2 2 -5\n", "Результат: 2, 4, "},
        {"3\n300 5 300\n300 5 301\n-32768 0 -32768\n", "Результат: 1, 3, "},
        {"2\n-2147483648 -2147483648\n2147483647 -1\n", "Результат: 1, "},
        {"1\n5\n", "Результат: 1, "},
    };
    for (const auto& [file, message] : cases) {
        StringGrid grid(3, 3);
        TextReader in{std::string_view(file)};
        loadMatrixFrom(in, grid);
        EXPECT_EQ(symmetricRowsMessage(grid), message) << file;
    }
}

} // namespace

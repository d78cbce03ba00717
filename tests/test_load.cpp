// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/int_text.h"
#include "cells/memory_room.h"
#include "errors/errors.h"
#include "matrix/parallel_read.h"
#include "matrix/umatr.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace symmatrix;
using namespace std::string_literals;
using testutil::gridOf;
using testutil::Rows;
using testutil::rowsOf;

namespace {

// The grid every load starts from, so a case shows what it kept.
const Rows before = {{"p", "q", "r"}, {"s", "t", "u"}, {"v", "w", "x"}};

struct LoadCase {
    const char* rule;
    std::string bytes;
    Rows expected;                    // when the load succeeds
    std::optional<std::string> error; // else the message; the grid stays as before
};

const LoadCase loadCases[] = {
    {"the 3 by 3 example",
     "3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 4\r\n",
     {{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}},
     std::nullopt},
    {"LF line ends, no final line end", "2\n1 2\n3 4", {{"1", "2"}, {"3", "4"}}, std::nullopt},
    {"a short file loads the rest as 0", "2\n5 -3", {{"5", "-3"}, {"0", "0"}}, std::nullopt},
    {"extra values on a row are lost",
     "3\n1 2 3 4\n5 6 7\n8 9 10\n",
     {{"1", "2", "3"}, {"5", "6", "7"}, {"8", "9", "10"}},
     std::nullopt},
    {"a short row borrows from the next line and skips its rest",
     "3\n1 2\n3 4 5\n6 7 8\n9 10 11\n",
     {{"1", "2", "3"}, {"6", "7", "8"}, {"9", "10", "11"}},
     std::nullopt},
    {"a bad token after a row's values is never read",
     "2\n1 2 x\n3 4 ?\n",
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"a blank line between rows is skipped",
     "2\n1 2\n\r\n\n3 4\n",
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"the rest of the order line is skipped",
     "2 99 98\n1 2\n3 4\n",
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"number forms load canonically",
     "4\n007 +7 $7 0x1F\n-0 x10 X10 0X10\n$FFFFFFFF $80000000 -$1 2147483647\n-2147483648 0 00 "
     "+0\n",
     {{"7", "7", "7", "31"},
      {"0", "16", "16", "16"},
      {"-1", "-2147483648", "-1", "2147483647"},
      {"-2147483648", "0", "0", "0"}},
     std::nullopt},
    {"a lone CR only separates",
     "2\r1 2\r\n3 4\r\n5 6\r\n",
     {{"3", "4"}, {"5", "6"}},
     std::nullopt},
    {"DEL belongs to tokens", "2\n1\t2\n3 \x7f\n", {}, "Invalid numeric input"},
    {"NUL and other control bytes separate",
     "2\n1\0\v2\n3\x01\x1f\f4\n"s,
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"Ctrl-Z ends the file", "2\n1 2\n3\x1A 4\n", {{"1", "2"}, {"3", "0"}}, std::nullopt},
    {"Ctrl-Z after a row's values ends the file",
     "2\n1 2 \x1A\n3 4\n",
     {{"1", "2"}, {"0", "0"}},
     std::nullopt},
    {"Ctrl-Z ends a token",
     "2\n1 2\n3 4\x1A"
     "5\n",
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"Ctrl-Z hides a bad token",
     "1\n7\x1A"
     "abc",
     {{"7"}},
     std::nullopt},
    {"Ctrl-Z first is an empty file",
     "\x1A"
     "3\n1 2 3\n",
     {{"p"}},
     std::nullopt},
    {"an empty file leaves 1 by 1, first cell kept", "", {{"p"}}, std::nullopt},
    {"only separators is an empty file", " \r\n\t\n", {{"p"}}, std::nullopt},
    {"order 0 leaves 1 by 1", "0\n1 2\n", {{"p"}}, std::nullopt},
    {"a negative order leaves 1 by 1", "-4\n1 2\n", {{"p"}}, std::nullopt},
    {"tokens are at most 32 bytes",
     "2\n" + std::string(32, '0') + "5 7\n1 2\n",
     {{"0", "5"}, {"1", "2"}},
     std::nullopt},
    {"the 32-byte cap splits a number",
     "1\n" + std::string(31, '0') + "12\n",
     {{"1"}},
     std::nullopt},
    {"a byte order mark at the start is skipped",
     "\xEF\xBB\xBF"
     "2\n1 2\n3 4\n",
     {{"1", "2"}, {"3", "4"}},
     std::nullopt},
    {"a byte order mark alone is an empty file", "\xEF\xBB\xBF", {{"p"}}, std::nullopt},
    {"a byte order mark after a separator is no number",
     " \xEF\xBB\xBF"
     "2\n1 2\n3 4\n",
     {},
     "Invalid numeric input"},
    {"a byte order mark among the cells is no number",
     "2\n1 2\n\xEF\xBB\xBF"
     "3 4\n",
     {},
     "Invalid numeric input"},
    {"only the first byte order mark is skipped",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "1\n1\n",
     {},
     "Invalid numeric input"},
    {"a bad order token", "two\n1 2\n3 4\n", {}, "Invalid numeric input"},
    {"a bad cell token", "2\n1 2\n3 x\n", {}, "Invalid numeric input"},
    {"a cell above int32", "2\n1 2147483648\n3 4\n", {}, "Invalid numeric input"},
    {"an order above int32", "2147483648\n", {}, "Invalid numeric input"},
    {"non-ASCII bytes belong to tokens", "1\n5\xC2\xA0\n", {}, "Invalid numeric input"},
    {"an order whose matrix is larger than the memory there is",
     "65536\n1 2\n",
     {},
     tooLargeOrderMessage(65536, loadBytes(65536), testutil::assumedRoom)},
    {"the largest int32 as order",
     "2147483647",
     {},
     tooLargeOrderMessage(2147483647, loadBytes(2147483647), testutil::assumedRoom)},
};

class LoadRules : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadRules, FromMemoryAndFromAFile)
{
    const LoadCase& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    testutil::writeFile(path, c.bytes);

    // On threads, with chunks of a few bytes, so that every line starts in
    // a chunk of its own and most lines run on past their chunk.
    const testutil::MemoryFile file(c.bytes);
    const ParallelReading onThreads{3, 4, 64};
    const testutil::AssumedRoom room;
    for (const char* way : {"from memory", "from a file", "on threads"}) {
        StringGrid grid = gridOf(before);
        try {
            if (way == "from memory"s) {
                TextReader in(c.bytes);
                loadMatrixFrom(in, grid);
            } else if (way == "from a file"s) {
                LoadMatrix(path, grid);
            } else {
                takeLoadedMatrix(readMatrixOnThreads(file.fd(), onThreads), grid);
            }
            EXPECT_EQ(c.error, std::nullopt) << c.rule << ", " << way << ": no error";
            EXPECT_EQ(rowsOf(grid), c.expected) << c.rule << ", " << way;
        } catch (const std::exception& e) {
            ASSERT_NE(c.error, std::nullopt) << c.rule << ", " << way << ": " << e.what();
            EXPECT_EQ(e.what(), *c.error) << c.rule << ", " << way;
            EXPECT_EQ(rowsOf(grid), before)
                << c.rule << ", " << way << ": a failed load changed the grid";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, LoadRules, ::testing::ValuesIn(loadCases), testutil::RuleName());

TEST(LoadMatrix, FileErrorsLeaveTheGridAlone)
{
    testutil::TempDir dir;
    const std::pair<std::string, const char*> cases[] = {
        {dir.file("missing.txt"), "File not found"},
        {dir.file("no-folder/m.txt"), "Invalid filename"},
        {dir.path().string(), "File access denied"},
        {dir.file(std::string(300, 'n')), "Invalid filename"},
    };
    for (const auto& [path, message] : cases) {
        StringGrid grid = gridOf(before);
        try {
            LoadMatrix(path, grid);
            ADD_FAILURE() << "no error for " << path;
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), message) << path;
        }
        EXPECT_EQ(rowsOf(grid), before);
    }
}

// Tokens, line ends and a Ctrl-Z that fall across the reader's block
// boundaries must read as they do from one block in memory.
TEST(LoadMatrix, LargeFileReadsAsFromMemory)
{
    std::mt19937 random(7);
    const int n = 700;
    std::string bytes = std::to_string(n) + "\r\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            switch (random() % 4) {
            case 0:
                bytes.append(" ").append(std::to_string(int(random() % 10)));
                break;
            case 1:
                bytes.append("  -").append(std::to_string(random() % 2147483648u));
                break;
            case 2:
                bytes.append("\t$").append(random() % 3, '0').append("7fFF");
                break;
            default:
                bytes.append(" ").append(random() % 20, '0').append("42");
                break;
            }
        }
        bytes += r % 3 ? "\r\n" : " 1 2 3\n";
    }
    const std::size_t cut = bytes.size() * 3 / 4;
    bytes[cut] = 0x1A;

    testutil::TempDir dir;
    const std::string path = dir.file("big.txt");
    testutil::writeFile(path, bytes);
    StringGrid fromFile(3, 3);
    LoadMatrix(path, fromFile);
    StringGrid fromMemory(3, 3);
    TextReader in(bytes);
    loadMatrixFrom(in, fromMemory);
    ASSERT_EQ(fromFile.colCount(), n);
    EXPECT_EQ(rowsOf(fromFile), rowsOf(fromMemory));
    EXPECT_EQ(fromFile.text(n - 1, n - 1), "0"); // after the Ctrl-Z
}

TEST(ClearMatrix, EmptiesEveryCellAndKeepsTheSize)
{
    StringGrid grid = gridOf(
        {{"1", "2", "3", "4"}, {"5", "a", "7", "8"}, {"9", "1", "2", "3"}, {"4", "5", "6", "7"}});
    ClearMatrix(grid);
    EXPECT_EQ(rowsOf(grid), Rows(4, std::vector<std::string>(4, "")));
}

} // namespace

namespace {

// Long rows take the reader's fast paths (runs of one-digit cells, short
// signed numbers); any break in a run, a tab for a space or a wider number
// right after a run, must read exactly as a plain token at a time.
TEST(LoadMatrix, FastPathsReadWhatWasSaved)
{
    std::mt19937 random(3);
    const int n = 64;
    StringGrid grid(n, n);
    const std::int32_t rare[] = {10,    -1,          127,        128,      -129,
                                 40000, -2147483648, 2147483647, 99999999, 123456789};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid.setNumber(c, r, random() % 6 ? std::int32_t(random() % 10) : rare[random() % 10]);
    std::string bytes = matrixText(grid);
    StringGrid spaces(3, 3);
    TextReader plain(bytes);
    loadMatrixFrom(plain, spaces);
    EXPECT_EQ(rowsOf(spaces), rowsOf(grid));

    for (std::size_t i = 8; i < bytes.size(); i += 1 + random() % 23)
        if (bytes[i] == ' ') bytes[i] = random() % 2 ? '\t' : '\0';
    StringGrid tabs(3, 3);
    TextReader mixed(bytes);
    loadMatrixFrom(mixed, tabs);
    EXPECT_EQ(rowsOf(tabs), rowsOf(grid));
}

} // namespace

namespace {

// Long rows of many tokens take the reader's block paths. A mix of token
// forms: the common ones, and rare ones that make a block leave the path the
// common ones take.
struct TokenMix {
    const char* name;
    std::vector<const char*> common;
    std::vector<const char*> rare;
};

const TokenMix tokenMixes[] = {
    // Wide decimals and their neighbours: every token must read as the lone
    // token reads, whatever its length, sign, leading zeros or place in the
    // block, and a 32-byte run must split.
    {"wide decimals",
     {"2147483647", "-2147483648", "+2147483647",   "-2147483647",      "1000000000", "999999999",
      "-999999999", "123456789",   "1234567890",    "-1234567890",      "+0",         "-0",
      "0000000001", "00000000001", "0002147483647", "-000000000002147", "12345678",   "-1",
      "9",          "96"},
     {"$FFFFFFFF", "0x7fffffff", "-x80000000", "-00000000002147483648",
      "00000000000000000000000000000000000000001"}},
    // Decimals of up to four bytes with the sign, read 64 bytes at a time,
    // among neighbours that are longer or no decimals.
    {"short decimals",
     {"0",    "7",    "-7",   "+7",   "-0",  "+0",   "12",   "-12", "+12",  "999", "-999",
      "+999", "1234", "9999", "0000", "007", "-007", "-128", "127", "-129", "128"},
     {"12345", "-1234", "+1234", "$FF", "x1f", "0x1", "-$1",
      "00000000000000000000000000000000000001", "-2147483648"}},
    // The hexadecimal forms among decimals, read 64 bytes at a time: every
    // prefix, sign and case, eight digits and fewer, the 32-bit patterns at
    // both ends; among rare ones that a block of them leaves to the exact
    // reading: nine digits with a leading zero, long runs of zeros.
    {"hexadecimal forms",
     {"$FF",        "$ff",         "x1f",        "X1F",        "0x1",         "0X1", "-$1",
      "+$7FFFFFFF", "-x80",        "0xFFFFFFFF", "$80000000",  "-0x80000000", "+X0", "$0",
      "0x00000000", "xDeadBeef",   "-0Xabcdef",  "12",         "-123456",     "+9",  "0",
      "2147483647", "-2147483648", "$7fffffff",  "-$FFFFFFFF", "x00000001"},
     {"$0FFFFFFFF", "0x000000001", "-x0000000000ff", "00000000000000000000000000000000x1",
      "$00000000000000000000000000000001", "000000000000000000001", "-0000000000000000000000012"}},
    // One-digit cells, which fill a block with up to 32 tokens wherever it
    // starts.
    {"one-digit cells",
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
     {"-1", "+7", "12", "$A", "-0"}},
    // Wide tokens among many short ones: blocks of more than eight tokens,
    // some of them wide, whose values take several rounds of lanes.
    {"short among wide",
     {"1", "-2", "+3", "0", "9", "7", "-5", "12345", "-1234567", "$F", "-x1f", "0XfF", "+12"},
     {"2147483647", "-2147483648", "-0x80000000", "$FFFFFFFF", "0000000000000009"}},
};

struct LongRows {
    std::string bytes;
    Rows expected;
};

LongRows longRowsOf(const TokenMix& mix, unsigned seed)
{
    std::mt19937 random(seed);
    const int n = 80;
    LongRows m{std::to_string(n) + "\n", {}};
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> row;
        while (int(row.size()) < n) {
            const bool rare = !mix.rare.empty() && random() % 40 == 0;
            const auto& forms = rare ? mix.rare : mix.common;
            const std::string token = forms[random() % forms.size()];
            for (unsigned k = 1 + random() % 3; k > 0; --k)
                m.bytes += " \t\r\0\x1f"[random() % 8 < 4 ? 0 : 1 + random() % 4];
            m.bytes += token;
            if (token.size() > TextReader::maxTokenLength) {
                row.push_back(
                    intToStr(*parseIntToken(token.substr(0, TextReader::maxTokenLength))));
                if (int(row.size()) < n)
                    row.push_back(
                        intToStr(*parseIntToken(token.substr(TextReader::maxTokenLength))));
                else
                    break; // the split's rest goes with the line
            } else {
                row.push_back(intToStr(*parseIntToken(token)));
            }
        }
        m.bytes += "\r\n";
        m.expected.push_back(row);
    }
    return m;
}

TEST(LoadMatrix, TokensInLongRowsReadAsLoneTokens)
{
    for (const TokenMix& mix : tokenMixes) {
        for (const unsigned seed : {1u, 2u, 3u}) {
            const LongRows m = longRowsOf(mix, seed);
            const testutil::MemoryFile file(m.bytes);
            for (const testutil::NamedRoads& road : testutil::everyReadingRoad()) {
                for (const std::size_t buffer :
                     {std::size_t(0), TextReader::minBufferSize + 40, std::size_t(4096)}) {
                    StringGrid grid(3, 3);
                    ::lseek(file.fd(), 0, SEEK_SET);
                    if (buffer == 0) {
                        TextReader in(m.bytes);
                        in.useRoads(road.roads);
                        loadMatrixFrom(in, grid);
                    } else {
                        TextReader in(file.fd(), buffer);
                        in.useRoads(road.roads);
                        loadMatrixFrom(in, grid);
                    }
                    EXPECT_EQ(rowsOf(grid), m.expected)
                        << mix.name << ", seed " << seed << ", buffer " << buffer << ", "
                        << road.name;
                }
            }
        }
    }
}

// Among good tokens of each common form, a token that is none is refused
// wherever it stands in its block, and one after a row's last value is never
// read.
TEST(LoadMatrix, ABadTokenAmongGoodOnesIsRefused)
{
    const int n = 70;
    std::mt19937 random(5);
    const auto cellsOf = [&](const std::function<std::string()>& make) {
        std::vector<std::string> cells;
        for (int c = 0; c < n; ++c)
            cells.push_back(make());
        return cells;
    };
    const struct {
        const char* name;
        std::vector<std::string> cells;
    } neighbours[] = {
        {"short decimals", cellsOf([&] { return std::to_string(int(random() % 1999) - 999); })},
        {"wide decimals", cellsOf([&] { return std::to_string(std::int32_t(random())); })},
        {"hexadecimal forms", cellsOf([&] {
             static const char* const prefixes[] = {"$", "x", "X", "0x", "0X", "-$", "+0x"};
             const unsigned value = unsigned(random()) >> (random() % 32);
             // A decimal now and then.
             if (random() % 8 == 0) return std::to_string(int(value) - 1000);
             char digits[16];
             std::snprintf(digits, sizeof digits, random() % 2 ? "%X" : "%x", value);
             return prefixes[random() % 7] + std::string(digits);
         })},
    };
    const char* const bad[] = {"-",    "+",           "1-",          "--1",        "+-1",  "-+1",
                               "1+",   "1-2",         "12a",         "-a",         ".5",   "1,2",
                               "\x7f", "2147483648",  "-2147483649", "9999999999", "$",    "0x",
                               "x",    "-$",          "$-1",         "0$1",        "00x1", "x0x1",
                               "$G",   "0x12345678A", "$1FFFFFFFF",  "xx1",        "0xx1", "-0x",
                               "+x",   "1x",          "ff",          "0xg1"};
    for (const auto& around : neighbours) {
        const auto fileWith = [&](int at, const std::string& token) {
            std::string bytes = std::to_string(n) + "\n";
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c)
                    bytes += " " + (r == 1 && c == at ? token : around.cells[std::size_t(c)]);
                bytes += r == 1 && at == n ? " " + token + "\n" : "\n";
            }
            return bytes;
        };
        for (const testutil::NamedRoads& road : testutil::everyReadingRoad()) {
            for (const char* token : bad) {
                for (int at = 0; at < 40; at += 3) {
                    const std::string bytes = fileWith(at, token);
                    StringGrid grid(3, 3);
                    TextReader in(bytes);
                    in.useRoads(road.roads);
                    try {
                        loadMatrixFrom(in, grid);
                        ADD_FAILURE() << token << " at " << at << " among " << around.name
                                      << " was read, " << road.name;
                    } catch (const IoError& e) {
                        EXPECT_STREQ(e.what(), "Invalid numeric input") << token << " at " << at;
                    }
                }
                const std::string after = fileWith(n, token);
                StringGrid grid(3, 3);
                TextReader in(after);
                in.useRoads(road.roads);
                EXPECT_NO_THROW(loadMatrixFrom(in, grid))
                    << token << " after the last value among " << around.name << ", " << road.name;
            }
        }
    }
}

// A token that is no integer is told with its line and column, the same
// whichever way the bytes are read: lines counted from 1 as LFs end them,
// the column the token's first byte, counted from 1 in bytes.
TEST(LoadMatrix, ABadTokenIsToldByItsLineAndColumn)
{
    // A large matrix with one bad cell, on a line far from the first block.
    const auto wideWith = [](int row, int col, std::uint64_t& column) {
        constexpr int n = 60;
        std::string bytes = std::to_string(n) + "\r\n";
        for (int r = 0; r < n; ++r) {
            std::string line;
            for (int c = 0; c < n; ++c) {
                if (r == row && c == col) column = line.size() + 2;
                line += ' ';
                line += r == row && c == col ? std::string("1x") : std::to_string(r * c);
            }
            bytes += line + "\r\n";
        }
        return bytes;
    };
    std::uint64_t wideColumn = 0;
    const std::string wide = wideWith(47, 33, wideColumn);
    const struct {
        const char* what;
        std::string bytes;
        std::uint64_t line, column;
    } cases[] = {
        {"a bad order", "x\n", 1, 1},
        {"a bad order after spaces", "  two\n1\n", 1, 3},
        {"a bad order after a byte order mark",
         "\xEF\xBB\xBF"
         "two\n",
         1, 1},
        {"a bad cell", "2\n1 2\n3 x\n", 3, 3},
        {"CR LF line ends", "3\r\n 1 2 3\r\n 4 5 6\r\n 7 8 $G\r\n", 4, 6},
        {"a row that runs on over lines", "2\n1\n\n\n zz 2\n", 5, 2},
        {"a byte order mark among the cells", "2\n1 \xEF\xBB\xBF\n", 2, 3},
        {"a run longer than a token", "2\n1 2\n3 " + std::string(40, 'q') + "\n", 3, 3},
        {"the rest of a long run", "2\n" + std::string(32, '0') + "k\n", 2, 33},
        {"deep in a large file", wide, 49, wideColumn},
    };
    const ParallelReading onThreads{3, 64, 256};
    for (const auto& c : cases) {
        testutil::TempDir dir;
        const std::string path = dir.file("m.txt");
        testutil::writeFile(path, c.bytes);
        const testutil::MemoryFile file(c.bytes);
        for (const char* way : {"from memory", "from a file", "from a file in small blocks",
                                "on threads", "from a pipe in small blocks"}) {
            StringGrid grid(3, 3);
            try {
                if (way == "from memory"s) {
                    TextReader in(c.bytes);
                    loadMatrixFrom(in, grid);
                } else if (way == "from a file"s) {
                    LoadMatrix(path, grid);
                } else if (way == "from a file in small blocks"s) {
                    TextReader in(file.fd(), TextReader::minBufferSize);
                    loadMatrixFrom(in, grid);
                } else if (way == "on threads"s) {
                    takeLoadedMatrix(readMatrixOnThreads(file.fd(), onThreads), grid);
                } else {
                    int ends[2];
                    ASSERT_EQ(::pipe(ends), 0);
                    std::thread writer([&] {
                        EXPECT_EQ(::write(ends[1], c.bytes.data(), c.bytes.size()),
                                  ssize_t(c.bytes.size()));
                        ::close(ends[1]);
                    });
                    {
                        TextReader in(ends[0], TextReader::minBufferSize);
                        try {
                            loadMatrixFrom(in, grid);
                        } catch (...) {
                            writer.join();
                            ::close(ends[0]);
                            throw;
                        }
                    }
                    writer.join();
                    ::close(ends[0]);
                }
                ADD_FAILURE() << c.what << ", " << way << ": no error";
            } catch (const NumericInputError& e) {
                EXPECT_STREQ(e.what(), "Invalid numeric input") << c.what << ", " << way;
                EXPECT_EQ(e.line(), c.line) << c.what << ", " << way;
                EXPECT_EQ(e.column(), c.column) << c.what << ", " << way;
            }
        }
    }
}

} // namespace

namespace {

// A gigabyte of nothing but separators is an empty file: read through to its
// end without a hang or any memory to speak of, it leaves the grid 1 by 1.
TEST(LoadMatrix, AGigabyteOfSeparatorsIsAnEmptyFile)
{
    testutil::TempDir dir;
    const std::string path = dir.file("separators.txt");
    std::string block(1 << 16, ' ');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = "\t\n\r \v\f\x01 "[i % 8];
    {
        std::ofstream out(path, std::ios::binary);
        // Sparse between the blocks: the holes read as NUL bytes, separators too.
        for (const std::streamoff at :
             {std::streamoff(0), std::streamoff(1) << 29, (std::streamoff(1) << 30) - (1 << 16)}) {
            out.seekp(at);
            out.write(block.data(), std::streamsize(block.size()));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(path), std::uintmax_t(1) << 30);
    StringGrid grid = gridOf(before);
    LoadMatrix(path, grid);
    EXPECT_EQ(rowsOf(grid), Rows{{"p"}});
}

} // namespace

namespace {

// Runs a load on a thread of its own, as the windows do, so the test can watch
// it and ask it to stop.
class LoadBeside {
public:
    explicit LoadBeside(std::string path)
        : thread_([this, path = std::move(path)] {
              try {
                  result_ = readMatrix(path, &progress_);
              } catch (...) {
                  failure_ = std::current_exception();
              }
              finished_.store(true);
          })
    {
    }
    ~LoadBeside()
    {
        progress_.requestStop();
        thread_.join();
    }

    Progress& progress() { return progress_; }
    bool finished() const { return finished_.load(); }
    // Waits for the end, failing the test rather than hanging it.
    bool waitForEnd()
    {
        for (int i = 0; i < 2000 && !finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return finished();
    }
    std::optional<StringGrid>& result() { return result_; }
    std::exception_ptr failure() const { return failure_; }

private:
    Progress progress_;
    std::optional<StringGrid> result_;
    std::exception_ptr failure_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

bool isCancelled(std::exception_ptr failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A pipe with no writer, and a device that never ends, are waited on and read
// for as long as it takes, and a stop request ends either.
TEST(LoadMatrix, EndlessSourcesWaitUntilAskedToStop)
{
    testutil::TempDir dir;
    const std::string fifo = dir.file("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        LoadBeside load(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(load.finished()) << path;
        if (path == "/dev/zero") {
            for (int i = 0; i < 1000 && load.progress().done.load() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_GT(load.progress().done.load(), 0u);
        }
        load.progress().requestStop();
        ASSERT_TRUE(load.waitForEnd()) << path;
        EXPECT_TRUE(isCancelled(load.failure())) << path;
    }
}

TEST(LoadMatrix, APipeIsReadOnceItsWriterComes)
{
    testutil::TempDir dir;
    const std::string fifo = dir.file("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LoadBeside load(fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::ofstream writer(fifo, std::ios::binary);
        writer << "2\n5 -3\n";
        writer.flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        writer << "1 1\n";
    }
    ASSERT_TRUE(load.waitForEnd());
    ASSERT_FALSE(load.failure());
    ASSERT_TRUE(load.result());
    EXPECT_EQ(rowsOf(*load.result()), (Rows{{"5", "-3"}, {"1", "1"}}));
    EXPECT_EQ(load.progress().done.load(), 11u);
}

TEST(LoadMatrix, ProgressCountsTheBytesOfTheFile)
{
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    std::string text = "300\n";
    for (int r = 0; r < 300; ++r) {
        for (int c = 0; c < 300; ++c)
            text.append(" ").append(std::to_string((r + c) % 10));
        text += "\r\n";
    }
    testutil::writeFile(path, text);
    Progress progress;
    const auto loaded = readMatrix(path, &progress);
    EXPECT_EQ(progress.unit.load(), Progress::Unit::Bytes);
    EXPECT_EQ(progress.total.load(), text.size());
    EXPECT_EQ(progress.done.load(), text.size());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->text(1, 299), "0");

    // Asked to stop before it starts, it reads nothing and the grid stays.
    Progress stopped;
    stopped.requestStop();
    StringGrid grid = gridOf({{"keep"}});
    EXPECT_THROW(LoadMatrix(path, grid, &stopped), Cancelled);
    EXPECT_EQ(rowsOf(grid), Rows{{"keep"}});
}

} // namespace

namespace {

// A matrix file of every width of number and every token form, with lines of
// kinds the threads must hand to the serial reading: one longer than a
// thread takes whole, one with too few values, a Ctrl-Z; and one cut short.
std::string awkwardFile(int n, unsigned seed, const std::string& hazard)
{
    std::mt19937 random(seed);
    std::string bytes = std::to_string(n) + "\r\n";
    for (int r = 0; r < n; ++r) {
        const bool hazardous = r == n / 2;
        for (int c = 0; c < n; ++c) {
            switch (random() % 4) {
            case 0:
                bytes.append(" ").append(std::to_string(int(random() % 10)));
                break;
            case 1:
                bytes.append(" ").append(std::to_string(std::int32_t(random())));
                break;
            case 2:
                bytes.append(" $").append(random() % 3, '0').append("7fFF");
                break;
            default:
                bytes.append(" ").append(std::to_string(int(random() % 60000) - 30000));
                break;
            }
            if (hazardous && hazard == "too few values" && c == n - 2) break;
        }
        if (hazardous && hazard == "a long line") bytes.append(5000, ' ').append("1");
        if (hazardous && hazard == "a Ctrl-Z") bytes += " \x1A 5";
        bytes += "\r\n";
    }
    if (hazard == "cut short") bytes.resize(bytes.size() * 2 / 3);
    return bytes;
}

TEST(ReadOnThreads, GivesWhatOneReaderGives)
{
    for (const std::string hazard :
         {"none", "a long line", "too few values", "a Ctrl-Z", "cut short"}) {
        for (const unsigned threads : {2u, 5u, 16u}) {
            const std::string bytes = awkwardFile(120, threads, hazard);
            TextReader in(bytes);
            const auto expected = readMatrixFrom(in);
            ASSERT_TRUE(expected);

            const testutil::MemoryFile file(bytes);
            Progress progress;
            const auto got =
                readMatrixOnThreads(file.fd(), ParallelReading{threads, 1000, 4000}, &progress);
            ASSERT_TRUE(got) << hazard;
            EXPECT_EQ(rowsOf(*got), rowsOf(*expected)) << hazard << ", " << threads << " threads";
            EXPECT_EQ(progress.done.load(), bytes.size())
                << hazard << ", " << threads << " threads";
        }
    }
}

// Short of room for every thread at the longest line the reading allows, the
// threads take shorter lines whole; a line longer than that, here 100 KB of
// spaces, leaves the rows from it to the one reader, and the grid is the one
// a single reader makes.
TEST(ReadOnThreads, ShortOfRoomTakeShorterLinesWhole)
{
    const int n = 300;
    std::string bytes = awkwardFile(n, 7, "none");
    const std::size_t line = bytes.find('\n', bytes.size() / 2);
    bytes.insert(line, std::string(100000, ' '));
    TextReader in(bytes);
    const auto expected = readMatrixFrom(in);
    ASSERT_TRUE(expected);

    const testutil::MemoryFile file(bytes);
    const ParallelReading how{8, 4096, std::size_t(1) << 20};
    const std::uint64_t shortLines = readingThreadMemory(n, {8, 4096, 65536}).mapped;
    // Room for three threads at lines of 64 KiB; for less than two at 1 MiB.
    ASSERT_LT(3 * shortLines, 2 * readingThreadMemory(n, how).mapped);
    const testutil::AssumedRoom room(loadBytes(n) + 3 * shortLines);
    const auto got = readMatrixOnThreads(file.fd(), how);
    ASSERT_TRUE(got);
    EXPECT_EQ(rowsOf(*got), rowsOf(*expected));
}

// A file that shrinks while the threads read it, loads as one reader reads it
// whole or as it is left, and the process lives on: two threads, whose
// windows on it lose pages, and four, which copy their chunks.
TEST(ReadOnThreads, AFileThatShrinksWhileReadLoadsAsItWasOrAsItIsLeft)
{
    const std::string bytes = awkwardFile(600, 3, "none");
    const std::string left = bytes.substr(0, bytes.size() / 3);
    TextReader whole(bytes);
    const auto before = readMatrixFrom(whole);
    TextReader cut(left);
    const auto after = readMatrixFrom(cut);
    ASSERT_TRUE(before && after);
    ASSERT_NE(rowsOf(*before), rowsOf(*after));

    for (unsigned round = 0; round < 16; ++round) {
        const unsigned threads = round % 2 == 0 ? 2 : 4;
        const testutil::MemoryFile file(bytes);
        Progress progress;
        // Once the order is read, so that the threads meet it at some chunk.
        std::thread shrink([&] {
            while (progress.done.load() == 0)
                std::this_thread::yield();
            ASSERT_EQ(::ftruncate(file.fd(), off_t(left.size())), 0);
        });
        const auto got =
            readMatrixOnThreads(file.fd(), ParallelReading{threads, 4096, 16384}, &progress);
        shrink.join();
        ASSERT_TRUE(got);
        const Rows rows = rowsOf(*got);
        EXPECT_TRUE(rows == rowsOf(*before) || rows == rowsOf(*after))
            << threads << " threads, round " << round;
    }
}

TEST(ReadOnThreads, StopsWhenAsked)
{
    const std::string bytes = awkwardFile(200, 1, "none");
    const testutil::MemoryFile file(bytes);
    Progress stopped;
    stopped.requestStop();
    EXPECT_THROW(readMatrixOnThreads(file.fd(), ParallelReading{4, 500, 4000}, &stopped),
                 Cancelled);
}

} // namespace

namespace {

// A status figure of this process, in kB (VmSize, VmPeak and the like).
std::uint64_t statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key) + 1));
    return 0;
}

// Runs f in a child process whose address space may grow by room bytes at
// most (RLIMIT_AS), and gives what f returned, or how the child ended.
std::string withAddressRoom(std::uint64_t room, const std::function<std::string()>& f)
{
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const rlim_t limit = rlim_t(statusKb("VmSize:") << 10) + rlim_t(room);
        const rlimit as{limit, limit};
        std::string said = ::setrlimit(RLIMIT_AS, &as) == 0 ? f() : "no limit";
        const ssize_t written = ::write(ends[1], said.data(), said.size());
        ::_exit(written == ssize_t(said.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return said;
}

// A matrix file of order n, every cell 1 but the last, which is last.
std::string matrixEndingIn(int n, const std::string& last)
{
    std::string row;
    for (int c = 0; c < n; ++c)
        row += " 1";
    row += "\r\n";
    std::string bytes = std::to_string(n) + "\r\n";
    for (int r = 0; r + 1 < n; ++r)
        bytes += row;
    row.resize(row.size() - 3);
    return bytes + row + " " + last + "\r\n";
}

// The room is what the address-space limit leaves, and never more than the
// system's available memory less an eighth of all memory.
TEST(MemoryRoom, FollowsTheLimitsOfTheProcessAndTheSystem)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    std::ifstream info("/proc/meminfo");
    std::uint64_t totalKb = 0, availableKb = 0;
    for (std::string key; info >> key;) {
        std::uint64_t kb = 0;
        info >> kb;
        if (key == "MemTotal:") totalKb = kb;
        if (key == "MemAvailable:") availableKb = kb;
        info.ignore(64, '\n');
    }
    ASSERT_GT(totalKb, 0u);
    // Other programs may take or give back memory meanwhile: a slack of 256 MiB.
    const std::uint64_t system = (availableKb - totalKb / 8) << 10;
    EXPECT_LE(memoryRoom(), system + (std::uint64_t(256) << 20));

    for (const std::uint64_t mib : {16, 200}) {
        const std::string said =
            withAddressRoom(mib << 20, [] { return std::to_string(memoryRoom() >> 20); });
        // The child's own use between setting the limit and asking: a little.
        EXPECT_LE(std::stoull(said), mib) << said;
        EXPECT_GE(std::stoull(said), mib - 4) << said;
    }
}

// A mapping fits only with the page tables that will map it and a margin
// beside it: under a control group's limit, one that fits without them is
// killed when its last pages are touched.
TEST(MemoryRoom, AMappingFitsWithItsPageTablesAndAMargin)
{
    constexpr std::uint64_t mib = std::uint64_t(1) << 20;
    const struct {
        std::uint64_t room, bytes;
        bool fits;
    } cases[] = {
        // 512 MiB, with 1 MiB of page tables and 1 MiB of margin.
        {514 * mib, 512 * mib, true},
        {514 * mib - 1, 512 * mib, false},
        {1 * mib, 0, true},
        {1 * mib, 1, false},
        {0, 0, false},
    };
    for (const auto& c : cases) {
        const testutil::AssumedRoom room(c.room);
        bool fits = true;
        try {
            checkMemoryRoom(c.bytes);
        } catch (const std::bad_alloc&) {
            fits = false;
        }
        EXPECT_EQ(fits, c.fits) << c.bytes << " bytes in a room of " << c.room;
    }
}

// In an address space that can grow by little, an order whose matrix does not
// fit is refused before any of it is taken; one that fits is loaded; and a
// widening of the cells (one byte to two or four) that does not fit is "Out
// of memory" before it takes the memory. Each failure leaves the grid whole.
TEST(LoadMatrix, OrdersAgainstTheMemoryThereIs)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    testutil::TempDir dir;
    // Over the size read on threads; a grid of 4 MB at one byte a cell.
    const int n = 2000;
    const std::pair<const char*, std::string> files[] = {
        {"small.txt", matrixEndingIn(n, "1")},
        {"two-byte.txt", matrixEndingIn(n, "1000")},
        {"four-byte.txt", matrixEndingIn(n, "100000")},
        {"order-2000.txt", std::to_string(n) + "\n"},
        {"order-46341.txt", "46341\n1 2 3\n"},
        {"order-refused.txt", std::to_string(testutil::refusedOrder) + "\n"},
        {"order-max.txt", "2147483647"},
    };
    for (const auto& [name, bytes] : files)
        testutil::writeFile(dir.file(name), bytes);

    struct Case {
        const char* file;
        std::uint64_t roomMiB;
        const char* outcome; // "loaded", "refused" or "Out of memory"
    };
    const Case cases[] = {
        {"small.txt", 32, "loaded"},
        {"two-byte.txt", 32, "loaded"},
        {"four-byte.txt", 64, "loaded"},
        {"two-byte.txt", 10, "Out of memory"},
        {"four-byte.txt", 16, "Out of memory"},
        {"order-2000.txt", 4, "refused"},
        {"order-46341.txt", 1024, "refused"},
        {"order-refused.txt", 64, "refused"},
        {"order-max.txt", 64, "refused"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        const std::string said = withAddressRoom(c.roomMiB << 20, [&] {
            StringGrid grid = gridOf(before);
            const std::uint64_t peakBefore = statusKb("VmPeak:");
            std::string outcome;
            try {
                LoadMatrix(path, grid);
                return std::string(grid.colCount() == n && grid.text(0, 0) == "1" ? "loaded"
                                                                                  : "loaded wrong");
            } catch (const MatrixError& e) {
                outcome = std::string(e.what()).rfind("Порядок матрицы ", 0) == 0
                              ? "refused"
                              : std::string("refused by ") + e.what();
                // Before any of the matrix was taken.
                const std::uint64_t grownKb = statusKb("VmPeak:") - peakBefore;
                if (grownKb > 4096) outcome += " after taking " + std::to_string(grownKb) + " kB";
            } catch (const std::bad_alloc&) {
                outcome = "Out of memory";
            } catch (const std::exception& e) {
                outcome = e.what();
            }
            return rowsOf(grid) == before ? outcome : outcome + ", the grid changed";
        });
        EXPECT_EQ(said, c.outcome) << c.file << " with " << c.roomMiB << " MiB";
    }
}

// However many threads it may use, a load under a limit ends as it does on
// one: the threads that don't fit beside one reader are not started, and
// none keeps memory of its own once it is done, so a widening of the cells
// late in the file that fails on threads still fits on the one reader left.
// As in the programs, the threads' mallocs share one arena.
TEST(LoadMatrix, LoadsOnManyThreadsWhereItLoadsOnOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    testutil::TempDir dir;
    // 13 MB of file, read on threads; 6.5 MB of cells at one byte, 26 MB at
    // four.
    const int n = 2600;
    const std::string narrow = dir.file("narrow.txt");
    const std::string wide = dir.file("wide.txt");
    testutil::writeFile(narrow, matrixEndingIn(n, "1"));
    testutil::writeFile(wide, matrixEndingIn(n, "100000"));
    const auto outcome = [&](const std::string& path, unsigned threads, std::uint64_t room) {
        return withAddressRoom(room, [&] {
            shareOneMallocArena();
            MatrixWork work;
            work.workers.threads = threads;
            StringGrid grid(3, 3);
            try {
                LoadMatrix(path, grid, nullptr, work);
                return std::string(grid.colCount() == n ? "loaded" : "loaded wrong");
            } catch (const MatrixError&) {
                return std::string("refused");
            } catch (const std::bad_alloc&) {
                return std::string("Out of memory");
            }
        });
    };
    const std::uint64_t bound = loadBytes(n);
    for (const std::string& path : {narrow, wide}) {
        for (std::uint64_t mib = bound >> 20; mib <= (bound >> 20) + 48; mib += 4) {
            const std::string one = outcome(path, 1, mib << 20);
            if (one != "loaded") continue;
            EXPECT_EQ(outcome(path, 15, mib << 20), "loaded") << path << " in " << mib << " MiB";
        }
    }
}

} // namespace

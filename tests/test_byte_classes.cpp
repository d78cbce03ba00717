// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The classes of a block's bytes, from every implementation, against the
// plain rules; the conversions of digit runs of every length against plain
// arithmetic.

#include "cells/digit_values.h"
#include "matrix/byte_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

using namespace symmatrix;

namespace {

// The classes of one byte, by the rules as a person states them.
ByteClasses classesByRule(const unsigned char* block)
{
    ByteClasses c;
    for (unsigned k = 0; k < blockBytes; ++k) {
        const unsigned b = block[k];
        const auto bit = std::uint64_t(1) << k;
        const auto set = [&](std::uint64_t& mask, bool holds) {
            if (holds) mask |= bit;
        };
        set(c.separators, b <= 0x20);
        set(c.digits, b >= '0' && b <= '9');
        set(c.signs, b == '+' || b == '-');
        set(c.endOfText, b == 0x1A);
        set(c.zeros, b == '0');
        set(c.hexLetters, (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'));
        set(c.dollars, b == '$');
        set(c.exes, b == 'x' || b == 'X');
    }
    return c;
}

void expectSame(const ByteClasses& got, const ByteClasses& want, bool hexForms,
                const std::string& what)
{
    EXPECT_EQ(got.separators, want.separators) << what;
    EXPECT_EQ(got.digits, want.digits) << what;
    EXPECT_EQ(got.signs, want.signs) << what;
    if (!hexForms) return;
    EXPECT_EQ(got.endOfText, want.endOfText) << what;
    EXPECT_EQ(got.zeros, want.zeros) << what;
    EXPECT_EQ(got.hexLetters, want.hexLetters) << what;
    EXPECT_EQ(got.dollars, want.dollars) << what;
    EXPECT_EQ(got.exes, want.exes) << what;
}

// Every byte value at every place of a block, and random blocks of the
// bytes near the classes' edges, through each implementation; one this
// processor does not run is skipped, and says so.
class ByteClassesOf : public ::testing::TestWithParam<InstructionSet> {};

TEST_P(ByteClassesOf, EveryImplementationFollowsTheRules)
{
    const InstructionSet set = GetParam();
    if (!instructionSetUsable(set))
        GTEST_SKIP() << "this processor does not run these instructions";
    std::vector<std::string> blocks;
    for (unsigned first = 0; first < 256; first += blockBytes) {
        std::string block(blockBytes, '\0');
        for (unsigned k = 0; k < blockBytes; ++k)
            block[k] = char(first + (k * 7 + first / 64) % blockBytes);
        blocks.push_back(block);
    }
    const std::string edges =
        std::string("\x00\x19\x1A\x1B\x1F\x20\x21\x7F\x80\xFF", 10) + "+,-./09:$#%@AFGaf`gxXwyWY";
    std::mt19937 random(9);
    for (int n = 0; n < 200; ++n) {
        std::string block(blockBytes, ' ');
        for (char& b : block)
            b = edges[random() % edges.size()];
        blocks.push_back(block);
    }
    for (const std::string& block : blocks) {
        // The bytes after the block must not count.
        std::string padded = block + std::string(32, '7');
        const ByteClasses want =
            classesByRule(reinterpret_cast<const unsigned char*>(padded.data()));
        expectSame(decimalClasses(set, padded.data()), want, false, "");
        expectSame(allClasses(set, padded.data()), want, true, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ByteClassesOf,
                         ::testing::Values(InstructionSet::portable, InstructionSet::avx2,
                                           InstructionSet::avx512),
                         [](const ::testing::TestParamInfo<InstructionSet>& info) {
                             switch (info.param) {
                             case InstructionSet::avx2:
                                 return std::string("avx2");
                             case InstructionSet::avx512:
                                 return std::string("avx512");
                             default:
                                 return std::string("portable");
                             }
                         });

// Runs of every length the readings take, each digit at each place, against
// plain arithmetic; the conversions read a whole word, so what follows the
// run must not count.
TEST(DigitValues, RunsOfEveryLength)
{
    std::mt19937 random(11);
    for (unsigned n = 1; n <= 16; ++n) {
        for (int k = 0; k < 300; ++k) {
            char word[16];
            std::memset(word, '9', sizeof word);
            std::uint64_t want = 0;
            for (unsigned i = 0; i < n; ++i) {
                const unsigned d = k < 10 ? unsigned(k) : unsigned(random() % 10);
                word[i] = char('0' + d);
                want = want * 10 + d;
            }
            EXPECT_EQ(decimalDigitsValue(word, n), want) << std::string(word, n);
        }
    }
    static const char hexDigits[] = "0123456789abcdefABCDEF";
    for (unsigned n = 1; n <= 8; ++n) {
        for (int k = 0; k < 300; ++k) {
            char word[8];
            std::memset(word, 'f', sizeof word);
            std::uint32_t want = 0;
            for (unsigned i = 0; i < n; ++i) {
                const char c = hexDigits[k < 22 ? k : int(random() % 22)];
                word[i] = c;
                const unsigned d = c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
                want = want << 4 | d;
            }
            EXPECT_EQ(hexDigitsValue(word, n), want) << std::string(word, n);
        }
    }
}

} // namespace

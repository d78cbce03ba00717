// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/int_text.h"
#include "errors/errors.h"

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <vector>

using namespace symmatrix;

namespace {

// Checks conversions between text and 32-bit integers in both directions, then the wording of
// errors. Two parsers are held to different rules: parseIntToken takes signs, leading zeros and
// hex prefixes, while parseCanonicalInt refuses such variants, which makes it a strict inverse for
// checking intToStr. formatInt is compared with std::to_chars as an independent reference.
// Failures follow the same path from value to text: strToInt and IoError are checked through
// what(), and failureMessage through stored exceptions. The tests share no mutable state, so their
// order does not matter.
struct TokenCase {
    const char* rule;
    std::string_view token;
    // An empty optional means the token must be refused, which keeps a refusal distinct from a
    // valid 0.
    std::optional<std::int32_t> value;
};

// Hex is a 32-bit pattern, not a magnitude: $FFFFFFFF reads as -1, and a minus sign then negates
// that to 1. Size is judged after leading zeros, so $000000000001 is 1 while $100000000, which is
// 2^32, is refused. Twenty nines exceed even an unsigned 64-bit integer, so an accumulator that
// wraps would show here. In "96" the digit bits combine to 9 | 6 = 15, so a range test on merged
// digits would wrongly refuse it.
const TokenCase tokenCases[] = {
    {"plain decimal", "42", 42},
    {"leading zeros", "007", 7},
    {"plus sign", "+7", 7},
    {"minus sign", "-3", -3},
    {"minus zero", "-0", 0},
    {"largest int32", "2147483647", INT32_MAX},
    {"one above largest", "2147483648", std::nullopt},
    {"smallest int32", "-2147483648", INT32_MIN},
    {"one below smallest", "-2147483649", std::nullopt},
    {"long run of zeros", "00000000000000000000000000000001", 1},
    {"far too large", "99999999999999999999", std::nullopt},
    {"dollar hex", "$7", 7},
    {"x hex", "x1F", 31},
    {"X hex", "X1f", 31},
    {"0x hex", "0x1F", 31},
    {"0X hex", "0XfF", 255},
    {"hex pattern -1", "$FFFFFFFF", -1},
    {"hex pattern smallest", "$80000000", INT32_MIN},
    {"hex with leading zeros", "$000000000001", 1},
    {"hex over 32 bits", "$100000000", std::nullopt},
    {"negated hex", "-$1", -1},
    {"negated hex pattern", "-$FFFFFFFF", 1},
    {"plus hex", "+0x10", 16},
    {"empty", "", std::nullopt},
    {"sign alone", "-", std::nullopt},
    {"prefix alone", "$", std::nullopt},
    {"0x alone", "0x", std::nullopt},
    {"two signs", "+-1", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"trailing garbage", "12a", std::nullopt},
    {"bad hex digit", "$1G", std::nullopt},
    {"sign after prefix", "$-1", std::nullopt},
    {"decimal point", "1.5", std::nullopt},
    {"byte-order mark",
     "\xEF\xBB\xBF"
     "1",
     std::nullopt},
    {"hash hex is not a prefix", "#10", std::nullopt},
    {"digits whose bits together exceed 9", "96", 96},
    {"ten digits", "1234567890", 1234567890},
    {"plus largest int32", "+2147483647", INT32_MAX},
    {"leading zeros before the largest", "0000000000002147483647", INT32_MAX},
    {"leading zeros before the smallest", "-0000000002147483648", INT32_MIN},
    {"leading zeros before one too large", "000002147483648", std::nullopt},
    {"eleven digits", "10000000000", std::nullopt},
    {"ten nines", "9999999999", std::nullopt},
    {"2^32", "4294967296", std::nullopt},
    {"all zeros", "0000000000000000", 0},
    {"garbage after ten digits", "1234567890x", std::nullopt},
    {"hex of eight digits", "$1234abcD", 0x1234abcd},
    {"hex zero", "$0", 0},
    {"hex with leading zeros to 32 bits", "0x00000000FFFFFFFF", -1},
    {"bad hex digit last", "$fffffffG", std::nullopt},
    {"bad hex digit among zeros", "$00g", std::nullopt},
};

class TokenForms : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenForms, ParseAsTheFileReads)
{
    // Comparing whole optionals covers both outcomes: an expected refusal matches only a refusal,
    // and an expected number fails if the token is refused.
    EXPECT_EQ(parseIntToken(GetParam().token), GetParam().value) << GetParam().rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, TokenForms, ::testing::ValuesIn(tokenCases), testutil::RuleName());

TEST(CanonicalInt, OnlyTheCanonicalFormIsANumber)
{
    // A number has exactly one accepted spelling here. "05", "+5" and "$7" are refused although
    // parseIntToken takes such forms, and "-0" is refused because zero is written "0".
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"0", 0},
        {"7", 7},
        {"-7", -7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"05", std::nullopt},
        {"-0", std::nullopt},
        {"+5", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"2147483648", std::nullopt},
        {"$7", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"00", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(parseCanonicalInt(text), value) << text;
}

TEST(FormatInt, RoundTripsTheLimits)
{
    // INT32_MIN is the delicate value: its magnitude, 2147483648, does not fit in an int32, so
    // formatting it by plain signed negation would overflow.
    for (std::int32_t v : {0, 1, -1, 9, 10, -10, 123456789, INT32_MAX, INT32_MIN}) {
        const std::string text = intToStr(v);
        EXPECT_EQ(parseCanonicalInt(text), v) << text;
    }
    // A fixed expected text is needed as well, since a round trip alone would pass if writer and
    // parser shared the same mistake.
    EXPECT_EQ(intToStr(INT32_MIN), "-2147483648");
}

// Every digit count and both sides of each step to one digit more, in both
// signs, against the standard library's text. The bytes past the length must
// stay untouched: a save writes numbers straight into its output.
TEST(FormatInt, WritesWhatToCharsWrites)
{
    std::vector<std::int32_t> values = {0,
                                        1,
                                        -1,
                                        9,
                                        -9,
                                        10,
                                        -10,
                                        99,
                                        -99,
                                        100,
                                        -100,
                                        12,
                                        1234,
                                        -12345,
                                        123456789,
                                        -1234567890,
                                        INT32_MAX,
                                        INT32_MIN,
                                        INT32_MIN + 1,
                                        INT32_MAX - 1};
    // The loop counts in 64 bits because the last step multiplies 1000000000 by 10, and 5 * power
    // reaches 5000000000; both would overflow an int32. For power 10 the candidates are 9, 10, 11,
    // 19 and 50.
    for (std::int64_t power = 10; power <= 1000000000; power *= 10) {
        for (const std::int64_t v : {power - 1, power, power + 1, 2 * power - 1, 5 * power})
            if (v <= INT32_MAX) {
                values.push_back(std::int32_t(v));
                // Negating is in range because v is at most INT32_MAX here; INT32_MIN has no
                // positive partner and is listed by hand above.
                values.push_back(std::int32_t(-v));
            }
    }
    for (const std::int32_t v : values) {
        char expected[maxIntTextLength];
        const auto [end, error] = std::to_chars(expected, expected + sizeof expected, v);
        // Stops the test if the reference text did not fit, since end would then not mark a
        // complete number.
        ASSERT_EQ(error, std::errc());
        // The four spare bytes keep a short overrun inside the array, where the check below can
        // see it. The filler '#' never occurs in a decimal number, so a stray digit or sign stands
        // out.
        char got[maxIntTextLength + 4];
        std::memset(got, '#', sizeof got);
        const std::size_t length = formatInt(v, got);
        EXPECT_EQ(std::string_view(got, length),
                  std::string_view(expected, std::size_t(end - expected)))
            << v;
        // The tail starts at the returned length, not at maxIntTextLength, so for a one-digit
        // number even the second byte must still be '#'.
        EXPECT_EQ(std::string_view(got + length, sizeof got - length),
                  std::string(sizeof got - length, '#'))
            << v << ": wrote past its text";
    }
}

TEST(strToInt, AcceptsLeadingSpacesAndTokenForms)
{
    // Leading spaces are skipped before the token rules apply, so hex and leading zeros work here
    // too.
    EXPECT_EQ(strToInt("5"), 5);
    EXPECT_EQ(strToInt("   12"), 12);
    EXPECT_EQ(strToInt("$A"), 10);
    EXPECT_EQ(strToInt("0005"), 5);
}

TEST(strToInt, FailureNamesTheWholeText)
{
    // The message quotes the input as given, spaces included. Only leading spaces are tolerated: a
    // trailing space or a leading tab makes the text invalid, and a lone space leaves no number to
    // read.
    const std::pair<const char*, const char*> cases[] = {
        {"", "'' is not a valid integer value"},
        {"12 ", "'12 ' is not a valid integer value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"\t5", "'\t5' is not a valid integer value"},
        {" ", "' ' is not a valid integer value"},
    };
    for (const auto& [text, message] : cases) {
        try {
            strToInt(text);
            // Reached only if strToInt returned. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(IoErrorMessages, SystemCodesAndInvalidNumbers)
{
    // Several system codes share one message, so the mapping cannot be reversed. EIO shows the
    // numbered form, with its Linux value 5.
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found"},
        {ENOTDIR, "Invalid filename"},
        {ENAMETOOLONG, "Invalid filename"},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},
        {EROFS, "File access denied"},
        {EISDIR, "File access denied"},
        {ENOSPC, "Disk full"},
        {EIO, "I/O error 5"},
    };
    for (const auto& [code, message] : cases)
        EXPECT_STREQ(IoError::system(code).what(), message) << code;
    EXPECT_STREQ(IoError::invalidNumericInput().what(), "Invalid numeric input");
}

TEST(FailureMessages, OutOfMemoryAndTheRest)
{
    const struct {
        const char* rule;
        // An exception_ptr can hold any thrown type, so one table mixes standard exceptions,
        // IoError and a bare int. std::bad_array_new_length derives from std::bad_alloc and must
        // give the same message.
        std::exception_ptr failure;
        const char* message;
    } cases[] = {
        {"memory", std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
        {"a larger array than memory", std::make_exception_ptr(std::bad_array_new_length()),
         "Out of memory"},
        {"an I/O error", std::make_exception_ptr(IoError::system(ENOSPC)), "Disk full"},
        {"the program's own", std::make_exception_ptr(std::runtime_error("Матрица")), "Матрица"},
        {"no exception class", std::make_exception_ptr(42), "Unknown exception"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureMessage(c.failure), c.message) << c.rule;
}

TEST(ReportText, AddsAPeriodAfterCharactersSortingAfterIt)
{
    EXPECT_EQ(reportText("File not found"), "File not found.");
    EXPECT_EQ(reportText("I/O error 5"), "I/O error 5.");
    // The period itself does not sort after '.', so it is not doubled.
    EXPECT_EQ(reportText("Done."), "Done.");
    EXPECT_EQ(reportText("Why?"), "Why?."); // '?' sorts after '.'
    EXPECT_EQ(reportText("a-"), "a-");      // '-' sorts before '.'
    // The final letter ends in the UTF-8 byte 0xB0, which is negative as a signed char; a signed
    // byte comparison would put it before '.' and leave the period out.
    EXPECT_EQ(reportText("Матрица"), "Матрица.");
    // Empty text has no last character to compare and must stay empty.
    EXPECT_EQ(reportText(""), "");
}

} // namespace

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// What every byte of a block of 64 is to the matrix text, a bit a byte, the
// first byte lowest: the one place the block readings learn the token rules
// of token_bytes.h and of the number forms (parseIntToken). There is one
// implementation for each set of instructions, chosen once when the program
// starts; the tests run every one.
//
// The classes come in two steps: those that decimals need, and the rest,
// which a block of decimals never asks for.

#include "matrix/token_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SYMMATRIX_AVX2 1
// GCC 12 warns of the deliberately undefined registers in its own AVX-512
// headers wherever they are inlined; the warning goes with the headers' text.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
// The instructions of the AVX2 code: a function with this target runs only
// where instructionSetUsable(InstructionSet::avx2) holds.
#define SYMMATRIX_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))
// The instructions of the AVX-512 code (with AVX2's, which it calls): a
// function with this target runs only where
// instructionSetUsable(InstructionSet::avx512) holds.
#define SYMMATRIX_AVX512_TARGET                                                                    \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx512vbmi2,avx2,bmi,"    \
                          "bmi2,popcnt")))
#endif

namespace symmatrix {

inline constexpr std::size_t blockBytes = 64;

struct ByteClasses {
    // Decimals' classes.
    std::uint64_t separators = 0; // 0x00 to lastSeparator, Ctrl-Z among them
    std::uint64_t digits = 0;     // 0-9
    std::uint64_t signs = 0;      // + and -
    // The hexadecimal forms' classes, and the end of the text, which a
    // reading of decimals never meets (the text it is given ends before the
    // first Ctrl-Z).
    std::uint64_t endOfText = 0;  // Ctrl-Z
    std::uint64_t zeros = 0;      // 0, which may start the prefix 0x
    std::uint64_t hexLetters = 0; // a-f and A-F
    std::uint64_t dollars = 0;    // $
    std::uint64_t exes = 0;       // x and X
};

enum class InstructionSet : std::uint8_t { portable, avx2, avx512 };

// Whether this processor runs the code of set.
bool instructionSetUsable(InstructionSet set);
// The fastest set this processor runs, found once.
InstructionSet bestInstructionSet();

// The classes of the 64 bytes at p: decimals' alone, or all of them.
ByteClasses decimalClasses(InstructionSet set, const char* p);
ByteClasses allClasses(InstructionSet set, const char* p);

// Plain C++, for any processor.
namespace portable {

struct ClassTable {
    std::uint8_t of[256];
};

// The classes of the second step, a bit each.
enum ClassBit : unsigned {
    endOfTextBit = 1,
    zeroBit = 2,
    hexLetterBit = 4,
    dollarBit = 8,
    exBit = 16,
};

constexpr ClassTable makeClassTable()
{
    ClassTable t{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned bits = 0;
        if (c == static_cast<unsigned char>(endOfText)) bits |= endOfTextBit;
        if (c == '0') bits |= zeroBit;
        if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= hexLetterBit;
        if (c == '$') bits |= dollarBit;
        if (c == 'x' || c == 'X') bits |= exBit;
        t.of[c] = std::uint8_t(bits);
    }
    return t;
}

inline constexpr ClassTable classTable = makeClassTable();

// Eight bytes a word for the decimals' classes, which every block asks for:
// the high bit of each byte of a word says what the byte is, and a multiply
// gathers the eight bits.
constexpr std::uint64_t everyByte = 0x0101010101010101u;
constexpr std::uint64_t highBits = 0x8080808080808080u;

// The high bit of each byte of w that is at least n, 1 <= n <= 0x80: the low
// seven bits plus 0x80 - n reach the high bit without a carry out of the
// byte, and a byte with the high bit set is at least n anyway.
inline std::uint64_t atLeast(std::uint64_t w, unsigned n)
{
    return (((w & ~highBits) + (0x80 - n) * everyByte) | w) & highBits;
}

inline std::uint64_t equalTo(std::uint64_t w, unsigned char b)
{
    const std::uint64_t x = w ^ (b * everyByte);
    return ~(((x & ~highBits) + ~highBits) | x) & highBits;
}

// The high bits of the bytes of m as eight bits, the first byte's lowest.
inline std::uint64_t gathered(std::uint64_t m)
{
    return ((m >> 7) * 0x0102040810204080u) >> 56;
}

inline ByteClasses classify(const char* p, bool hexForms)
{
    ByteClasses c;
    for (unsigned k = 0; k < blockBytes; k += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + k, sizeof w);
        const std::uint64_t pastSeparators = atLeast(w, lastSeparator + 1u);
        const std::uint64_t fromZero = atLeast(w, '0');
        const std::uint64_t fromPlus = atLeast(w, '+');
        c.separators |= gathered(~pastSeparators & highBits) << k;
        c.digits |= gathered(fromZero & ~atLeast(w, '9' + 1u)) << k;
        // '+' and '-', not the ',' between them.
        c.signs |= gathered(fromPlus & ~atLeast(w, '-' + 1u) & ~equalTo(w, ',')) << k;
    }
    if (!hexForms) return c;
    // The rest from a table, a byte at a time.
    for (unsigned k = 0; k < blockBytes; ++k) {
        const unsigned bits = classTable.of[static_cast<unsigned char>(p[k])];
        const auto has = [&](unsigned bit) { return std::uint64_t((bits & bit) != 0) << k; };
        c.endOfText |= has(endOfTextBit);
        c.zeros |= has(zeroBit);
        c.hexLetters |= has(hexLetterBit);
        c.dollars |= has(dollarBit);
        c.exes |= has(exBit);
    }
    return c;
}

} // namespace portable

#ifdef SYMMATRIX_AVX2
// AVX2: 32 bytes a compare.
namespace avx2 {

// The bytes of x that are in [low, low + span], as a bit each.
SYMMATRIX_AVX2_TARGET inline std::uint32_t inRange(__m256i x, unsigned char low, unsigned char span)
{
    const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8(char(low)));
    return std::uint32_t(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(char(span))), d)));
}

SYMMATRIX_AVX2_TARGET inline std::uint32_t equalTo(__m256i x, char c)
{
    return std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(c))));
}

SYMMATRIX_AVX2_TARGET inline std::uint64_t joined(std::uint32_t low, std::uint32_t high)
{
    return std::uint64_t(low) | std::uint64_t(high) << 32;
}

SYMMATRIX_AVX2_TARGET inline void addDecimalClasses(const char* p, ByteClasses& c)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    c.separators = joined(inRange(a, 0, lastSeparator), inRange(b, 0, lastSeparator));
    c.digits = joined(inRange(a, '0', 9), inRange(b, '0', 9));
    // '+' is 0x2B and '-' 0x2D: x - 0x2B is 0 or 2, and no other byte's is.
    const __m256i notTwo = _mm256_set1_epi8(char(0xFD));
    const auto signsOf = [](__m256i x, __m256i mask) SYMMATRIX_AVX2_TARGET {
        const __m256i s = _mm256_and_si256(_mm256_sub_epi8(x, _mm256_set1_epi8(0x2B)), mask);
        return std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(s, _mm256_setzero_si256())));
    };
    c.signs = joined(signsOf(a, notTwo), signsOf(b, notTwo));
}

SYMMATRIX_AVX2_TARGET inline void addHexClasses(const char* p, ByteClasses& c)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    // Letters as lower case: only A-F and a-f land on a-f, only X and x on x.
    const __m256i lowerA = _mm256_or_si256(a, _mm256_set1_epi8(0x20));
    const __m256i lowerB = _mm256_or_si256(b, _mm256_set1_epi8(0x20));
    c.zeros = joined(equalTo(a, '0'), equalTo(b, '0'));
    c.hexLetters = joined(inRange(lowerA, 'a', 5), inRange(lowerB, 'a', 5));
    c.dollars = joined(equalTo(a, '$'), equalTo(b, '$'));
    c.exes = joined(equalTo(lowerA, 'x'), equalTo(lowerB, 'x'));
    c.endOfText = joined(equalTo(a, endOfText), equalTo(b, endOfText));
}

SYMMATRIX_AVX2_TARGET inline ByteClasses classify(const char* p, bool hexForms)
{
    ByteClasses c;
    addDecimalClasses(p, c);
    if (hexForms) addHexClasses(p, c);
    return c;
}

} // namespace avx2

// AVX-512: the whole block a compare, straight into a mask of 64 bits.
namespace avx512 {

SYMMATRIX_AVX512_TARGET inline __m512i byteEach(char c)
{
    return _mm512_set1_epi8(c);
}

// The bytes of x that are in [low, low + span].
SYMMATRIX_AVX512_TARGET inline std::uint64_t inRange(__m512i x, unsigned char low,
                                                     unsigned char span)
{
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, byteEach(char(low))), byteEach(char(span)));
}

SYMMATRIX_AVX512_TARGET inline void addDecimalClasses(__m512i x, ByteClasses& c)
{
    c.separators = _mm512_cmple_epu8_mask(x, byteEach(char(lastSeparator)));
    c.digits = inRange(x, '0', 9);
    // '+' and '-': x - 0x2B is 0 or 2, and no other byte's is.
    c.signs = _mm512_testn_epi8_mask(_mm512_sub_epi8(x, byteEach(0x2B)), byteEach(char(0xFD)));
}

SYMMATRIX_AVX512_TARGET inline void addHexClasses(__m512i x, ByteClasses& c)
{
    // Letters as lower case: only A-F and a-f land on a-f, only X and x on x.
    const __m512i lower = _mm512_or_si512(x, byteEach(0x20));
    c.zeros = _mm512_cmpeq_epi8_mask(x, byteEach('0'));
    c.hexLetters = inRange(lower, 'a', 5);
    c.dollars = _mm512_cmpeq_epi8_mask(x, byteEach('$'));
    c.exes = _mm512_cmpeq_epi8_mask(lower, byteEach('x'));
    c.endOfText = _mm512_cmpeq_epi8_mask(x, byteEach(endOfText));
}

SYMMATRIX_AVX512_TARGET inline ByteClasses classify(const char* p, bool hexForms)
{
    const __m512i x = _mm512_loadu_si512(p);
    ByteClasses c;
    addDecimalClasses(x, c);
    if (hexForms) addHexClasses(x, c);
    return c;
}

} // namespace avx512
#endif

} // namespace symmatrix

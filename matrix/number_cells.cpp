// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/number_cells.h"

#include "cells/int_text.h"

#include <array>
#include <cstring>

namespace symmatrix {

namespace {

// The cell " v" of each value v from -999 to 999: its bytes, then zeros, and
// its length in the last byte. Such a cell is one load, one store and an add.
struct SmallCell {
    char bytes[8];
};
constexpr int smallLimit = 999;

constexpr std::array<SmallCell, 2 * smallLimit + 1> makeSmallCells()
{
    std::array<SmallCell, 2 * smallLimit + 1> cells{};
    for (int v = -smallLimit; v <= smallLimit; ++v) {
        char digits[3] = {};
        int length = 0;
        for (int m = v < 0 ? -v : v; length == 0 || m > 0; m /= 10)
            digits[length++] = char('0' + m % 10);
        SmallCell& cell = cells[std::size_t(v + smallLimit)];
        int at = 0;
        cell.bytes[at++] = ' ';
        if (v < 0) cell.bytes[at++] = '-';
        while (length > 0)
            cell.bytes[at++] = digits[--length];
        cell.bytes[7] = char(at);
    }
    return cells;
}
constexpr auto smallCells = makeSmallCells();

// Stores up to 13 bytes from out whatever the cell's length.
inline char* cellOf(std::int32_t value, char* out)
{
    // Unsigned, so that the values past the table wrap round instead of
    // overflowing.
    const std::uint32_t at = static_cast<std::uint32_t>(value) + smallLimit;
    if (at <= 2 * smallLimit) {
        const SmallCell& cell = smallCells[at];
        std::memcpy(out, cell.bytes, sizeof cell.bytes);
        return out + cell.bytes[7];
    }
    *out = ' ';
    return out + 1 + formatIntInRoom(value, out + 1);
}

template <class Number> char* portableCells(const Number* from, const Number* end, char* out)
{
    for (; from != end; ++from)
        out = cellOf(*from, out);
    return out;
}

#ifdef SYMMATRIX_AVX2
namespace avx2cells {

// Cells of one digit, as most of a matrix of small values is, go 32 at a
// time: each digit after a space.
SYMMATRIX_AVX2_TARGET char* digitCells(const std::int8_t* from, const std::int8_t* end, char* out)
{
    const __m256i nine = _mm256_set1_epi8(9);
    const __m256i zero = _mm256_set1_epi8('0');
    const __m256i space = _mm256_set1_epi8(' ');
    for (; end - from >= 32; from += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        // 0 to 9 as unsigned bytes; a negative value reads as 128 or more.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, nine), v)) != -1) {
            out = portableCells(from, from + 32, out);
            continue;
        }
        const __m256i digits = _mm256_add_epi8(v, zero);
        // Cells 0-7 and 16-23, then 8-15 and 24-31.
        const __m256i low = _mm256_unpacklo_epi8(space, digits);
        const __m256i high = _mm256_unpackhi_epi8(space, digits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permute2x128_si256(low, high, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32),
                            _mm256_permute2x128_si256(low, high, 0x31));
        out += 64;
    }
    return portableCells(from, end, out);
}

// n / d for the 32-bit lanes of n, by the 64-bit products with magic (at
// least n * magic / 2^shift, exact for every lane's value that occurs).
template <int shift> SYMMATRIX_AVX2_TARGET inline __m256i quotients(__m256i n, __m256i magic)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, magic), shift);
    const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), magic), shift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// eightDigitsOf for four values at once: each 64-bit lane holds the first
// four digits' value in its low half and the last four's in its high half,
// and becomes the eight digits' values, the first digit in its lowest byte.
SYMMATRIX_AVX2_TARGET inline __m256i eightDigits(__m256i fours)
{
    // (x * 5243) >> 19 is x / 100 for x below 10000, and 103 * y >> 10 is y
    // / 10 for y below 100.
    const __m256i hundreds =
        _mm256_srli_epi16(_mm256_mulhi_epu16(fours, _mm256_set1_epi32(5243)), 3);
    const __m256i pairs = _mm256_add_epi32(
        hundreds,
        _mm256_slli_epi32(
            _mm256_sub_epi32(fours, _mm256_mullo_epi16(hundreds, _mm256_set1_epi32(100))), 16));
    const __m256i tens = _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
    return _mm256_add_epi16(
        tens, _mm256_slli_epi16(
                  _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))), 8));
}

// The cell of value, whose magnitude is high * 10^8 plus the number whose
// eight digits' values digits holds (see eightDigitsOf). Stores up to 12
// bytes from out.
inline char* wideCell(std::int32_t value, std::uint32_t high, std::uint64_t digits, char* out)
{
    out[0] = ' ';
    out[1] = '-';
    char* p = out + 1 + (static_cast<std::uint32_t>(value) >> 31);
    const std::uint64_t text = digits + 0x3030303030303030u;
    if (high != 0) {
        // One digit or two: the second goes over the first when that is 0.
        const std::size_t two = high >= 10;
        p[0] = char('0' + high / 10);
        p[two] = char('0' + high % 10);
        p += 1 + two;
        std::memcpy(p, &text, sizeof text);
        return p + 8;
    }
    // The leading zeros are the low bytes; 0 keeps its one digit.
    const unsigned zeros = unsigned(__builtin_ctzll(digits | std::uint64_t(1) << 56)) / 8;
    const std::uint64_t shown = text >> (8 * zeros);
    std::memcpy(p, &shown, sizeof shown);
    return p + 8 - zeros;
}

// Eight numbers at a time are split into their digits in vector lanes; each
// cell is then put together on its own.
SYMMATRIX_AVX2_TARGET char* wideCells(const std::int32_t* from, const std::int32_t* end, char* out)
{
    // 2882303762 / 2^58 and 3518437209 / 2^45 give the quotients by 10^8 of
    // any 32-bit magnitude and by 10^4 of anything below 10^8.
    const __m256i byHundredMillion = _mm256_set1_epi64x(2882303762);
    const __m256i byTenThousand = _mm256_set1_epi64x(3518437209);
    const __m256i hundredMillion = _mm256_set1_epi32(100000000);
    const __m256i tenThousand = _mm256_set1_epi32(10000);
    for (; end - from >= 8; from += 8) {
        const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
        // The magnitude of -2^31 is 2^31 as an unsigned lane.
        const __m256i magnitudes = _mm256_abs_epi32(values);
        const __m256i highs = quotients<58>(magnitudes, byHundredMillion);
        // The lanes in the order 0 1 4 5 2 3 6 7, so that the pairs of
        // halves below come out as values 0 to 3 and 4 to 7.
        const __m256i lows = _mm256_permute4x64_epi64(
            _mm256_sub_epi32(magnitudes, _mm256_mullo_epi32(highs, hundredMillion)), 0xD8);
        const __m256i firstFours = quotients<45>(lows, byTenThousand);
        const __m256i lastFours =
            _mm256_sub_epi32(lows, _mm256_mullo_epi32(firstFours, tenThousand));
        alignas(32) std::uint64_t digits[8];
        alignas(32) std::uint32_t high[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(digits),
                           eightDigits(_mm256_unpacklo_epi32(firstFours, lastFours)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(digits + 4),
                           eightDigits(_mm256_unpackhi_epi32(firstFours, lastFours)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(high), highs);
        for (int k = 0; k < 8; ++k)
            out = wideCell(from[k], high[k], digits[k], out);
    }
    return portableCells(from, end, out);
}

} // namespace avx2cells
#endif

} // namespace

char* writeNumberCell(std::int32_t value, char* out)
{
    return cellOf(value, out);
}

char* writeNumberCells(InstructionSet set, const std::int8_t* from, const std::int8_t* end,
                       char* out)
{
#ifdef SYMMATRIX_AVX2
    if (set != InstructionSet::portable) return avx2cells::digitCells(from, end, out);
#endif
    (void)set;
    return portableCells(from, end, out);
}

char* writeNumberCells(InstructionSet, const std::int16_t* from, const std::int16_t* end, char* out)
{
    // Most numbers of two bytes take the table's way: no vector path beats it.
    return portableCells(from, end, out);
}

char* writeNumberCells(InstructionSet set, const std::int32_t* from, const std::int32_t* end,
                       char* out)
{
#ifdef SYMMATRIX_AVX2
    if (set != InstructionSet::portable) return avx2cells::wideCells(from, end, out);
#endif
    (void)set;
    return portableCells(from, end, out);
}

} // namespace symmatrix

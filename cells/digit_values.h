// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The values of runs of digits, for every reading of a number: a token at a
// time (parseIntToken), a block of tokens at a time, and the vector reading,
// which takes the same steps in the lanes of a register; and the digits of a
// value, for every writing of one (formatInt).
//
// A run of decimal digits is read in steps that each join neighbours with
// one multiply: pairs (10 * first + second), fours (100 * first pair +
// second), eights (10000 * first four + second). Hexadecimal digits join
// the same way with 16 and a shift.

#include <cstdint>
#include <cstring>

namespace symmatrix {

// The value of four digits, each byte of w one digit's value, the first digit
// in the lowest byte.
inline std::uint32_t fourDigitsValue(std::uint32_t w)
{
    w = (w * 10 + (w >> 8)) & 0x00FF00FFu;
    return (w * 100 + (w >> 16)) & 0xFFFFu;
}

// The value of eight digits, each byte of w one digit's value, the first digit
// in the lowest byte.
inline std::uint32_t eightDigitsValue(std::uint64_t w)
{
    w = (w * 10 + (w >> 8)) & 0x00FF00FF00FF00FFu;
    w = (w * 100 + (w >> 16)) & 0x0000FFFF0000FFFFu;
    return std::uint32_t(w * 10000 + (w >> 32));
}

// The value of the n decimal digit bytes at q, 1 <= n <= 16, which are
// known to be digits. Reads 16 bytes from q whatever n is.
inline std::uint64_t decimalDigitsValue(const char* q, unsigned n)
{
    constexpr std::uint64_t nibbles = 0x0F0F0F0F0F0F0F0Fu;
    std::uint64_t first;
    std::memcpy(&first, q, sizeof first);
    if (n <= 4) {
        // The digits move to the top of the word and the bytes after them
        // fall out; what lies before them reads as leading zeros.
        return fourDigitsValue(std::uint32_t(first << (8 * (4 - n))) & 0x0F0F0F0Fu);
    }
    if (n <= 8) return eightDigitsValue((first << (8 * (8 - n))) & nibbles);
    // The last eight digits, then the ones before them.
    std::uint64_t last;
    std::memcpy(&last, q + n - 8, sizeof last);
    const std::uint64_t high = eightDigitsValue((first << (8 * (16 - n))) & nibbles);
    return high * 100000000u + eightDigitsValue(last & nibbles);
}

// The value of the n hexadecimal digit bytes at q, 1 <= n <= 8, which are
// known to be hexadecimal digits: 0-9, a-f or A-F. Reads 8 bytes from q.
inline std::uint32_t hexDigitsValue(const char* q, unsigned n)
{
    std::uint64_t w;
    std::memcpy(&w, q, sizeof w);
    w <<= 8 * (8 - n);
    // A letter has bit 6 set and its value less 9 in the low nibble; a digit
    // neither. The cleared bytes before the digits read as zeros.
    w = (w & 0x0F0F0F0F0F0F0F0Fu) + ((w >> 6) & 0x0101010101010101u) * 9;
    // Pairs into bytes, the first digit the high nibble, then the four bytes
    // together, the first pair the highest.
    w = ((w << 4) | (w >> 8)) & 0x00FF00FF00FF00FFu;
    w = (w | (w >> 8)) & 0x0000FFFF0000FFFFu;
    w = (w | (w >> 16)) & 0xFFFFFFFFu;
    return __builtin_bswap32(std::uint32_t(w));
}

// The eight decimal digits of v < 10^8, leading zeros among them, as the
// values of the bytes of a word, the first digit in the lowest byte: the
// steps above taken back, one multiply each (a division by a constant as a
// multiply and a shift): fours, pairs, digits.
inline std::uint64_t eightDigitsOf(std::uint32_t v)
{
    const std::uint64_t fours = (v / 10000) | std::uint64_t(v % 10000) << 32;
    const std::uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Fu;
    const std::uint64_t pairs = hundreds | (fours - hundreds * 100) << 16;
    const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Fu;
    return tens | (pairs - tens * 10) << 8;
}

} // namespace symmatrix

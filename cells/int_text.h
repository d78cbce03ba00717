// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Conversions between 32-bit integers and their texts.

#include "cells/digit_values.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace symmatrix {

// Longest canonical text of an int32: "-2147483648".
inline constexpr std::size_t maxIntTextLength = 11;

// Reads a whole token as an integer: an optional "+" or "-", then either decimal
// digits whose value fits a signed 32-bit integer, or hexadecimal digits after
// "$", "x", "X", "0x" or "0X" whose value fits in 32 bits and is taken as a 32-bit
// pattern ("$FFFFFFFF" is -1). Anything else, the empty text included, gives nullopt.
std::optional<std::int32_t> parseIntToken(std::string_view token);

// The value of a text that is exactly the canonical decimal form of an int32
// ("0", "-5", "123"; not "05", "+5", "-0" or " 5"), else nullopt.
std::optional<std::int32_t> parseCanonicalInt(std::string_view text);

// Writes the canonical decimal text of value at out, which has room for
// maxIntTextLength bytes whatever the text's length, and returns its
// length; the bytes of that room past the text are left as anything. For
// writers that make room for the widest cell anyway.
inline std::size_t formatIntInRoom(std::int32_t value, char* out)
{
    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = value < 0 ? 0u - bits : bits;
    // A sign costs no branch: a positive value's is written over.
    out[0] = '-';
    std::size_t length = bits >> 31;
    if (magnitude < 100000000) {
        const std::uint64_t digits = eightDigitsOf(magnitude);
        // The leading zeros are the low bytes; 0 keeps its one digit.
        const unsigned zeros = unsigned(__builtin_ctzll(digits | std::uint64_t(1) << 56)) / 8;
        const std::uint64_t text = (digits + 0x3030303030303030u) >> (8 * zeros);
        std::memcpy(out + length, &text, sizeof text);
        return length + 8 - zeros;
    }
    const std::uint32_t high = magnitude / 100000000; // 1 to 42
    const std::uint64_t text = eightDigitsOf(magnitude - high * 100000000) + 0x3030303030303030u;
    // One digit or two: the second goes over the first when that is 0.
    const std::size_t two = high >= 10;
    out[length] = char('0' + high / 10);
    out[length + two] = char('0' + high % 10);
    length += 1 + two;
    std::memcpy(out + length, &text, sizeof text);
    return length + 8;
}

// Writes the canonical decimal text of value to out, which has room for
// maxIntTextLength bytes, and nothing after it; returns the length written.
inline std::size_t formatInt(std::int32_t value, char* out)
{
    char text[16];
    const std::size_t length = formatIntInRoom(value, text);
    std::memcpy(out, text, length);
    return length;
}

std::string intToStr(std::int32_t value);

// Text to integer as the size dialog converts it: leading spaces, then one of the
// token forms of parseIntToken and nothing after it. Throws ConvertError naming
// the whole text otherwise.
std::int32_t strToInt(std::string_view text);

} // namespace symmatrix

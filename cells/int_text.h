// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Conversions between 32-bit integers and their texts.

#include <cstddef>
#include <cstdint>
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

// Writes the canonical decimal text of value to out, which has room for
// maxIntTextLength bytes; returns the length written.
std::size_t formatInt(std::int32_t value, char* out);

std::string intToStr(std::int32_t value);

// Text to integer as the size dialog converts it: leading spaces, then one of the
// token forms of parseIntToken and nothing after it. Throws ConvertError naming
// the whole text otherwise.
std::int32_t strToInt(std::string_view text);

} // namespace symmatrix

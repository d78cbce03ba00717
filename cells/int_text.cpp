// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/int_text.h"

#include "cells/digit_values.h"
#include "errors/errors.h"

#include <cstring>

namespace symmatrix {

namespace {

// The value of each byte as a hexadecimal digit, or 0x80 for any other byte:
// which bytes are digits; their values come from hexDigitsValue.
constexpr auto hexDigits = [] {
    struct Table {
        std::uint8_t value[256];
    } t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9')
            t.value[c] = std::uint8_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            t.value[c] = std::uint8_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            t.value[c] = std::uint8_t(c - 'A' + 10);
        else
            t.value[c] = 0x80;
    }
    return t;
}();

// The digits after the leading zeros, which add nothing to the value.
std::string_view withoutLeadingZeros(std::string_view s)
{
    const std::size_t first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// Strips a leading hexadecimal prefix; true when there was one.
bool takeHexPrefix(std::string_view& s)
{
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) {
        s.remove_prefix(1);
        return true;
    }
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        return true;
    }
    return false;
}

} // namespace

std::optional<std::int32_t> parseIntToken(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    const bool hex = takeHexPrefix(s);
    if (s.empty()) return std::nullopt;

    // Past the leading zeros, a value that fits has at most 8 hexadecimal or 10
    // decimal digits; a longer run is refused whatever its bytes are, as it
    // would be either way.
    const std::string_view digits = withoutLeadingZeros(s);
    const auto n = unsigned(digits.size());
    if (n > (hex ? 8u : 10u)) return std::nullopt;
    std::uint8_t bad = 0;
    for (const char c : digits)
        bad |= hex ? hexDigits.value[static_cast<unsigned char>(c)]
                   : std::uint8_t(static_cast<unsigned char>(c - '0') > 9 ? 0x80 : 0);
    if (bad & 0x80u) return std::nullopt;
    if (n == 0) return 0;
    // The conversions read a whole word of digits: these, then zeros.
    char word[16] = {};
    std::memcpy(word, digits.data(), n);
    if (hex) {
        const std::uint32_t pattern = hexDigitsValue(word, n);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const std::uint64_t value = decimalDigitsValue(word, n);
    if (value > 2147483647u + std::uint64_t(negative)) return std::nullopt;
    const auto magnitude = static_cast<std::uint32_t>(value);
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

std::optional<std::int32_t> parseCanonicalInt(std::string_view text)
{
    if (text.empty() || text.size() > maxIntTextLength) return std::nullopt;
    const std::string_view digits = text[0] == '-' ? text.substr(1) : text;
    if (digits.empty() || (digits[0] == '0' && (digits.size() > 1 || text[0] == '-')))
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    return parseIntToken(text);
}

std::string intToStr(std::int32_t value)
{
    char buffer[maxIntTextLength];
    return std::string(buffer, formatInt(value, buffer));
}

std::int32_t strToInt(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && rest[0] == ' ')
        rest.remove_prefix(1);
    if (const auto value = parseIntToken(rest)) return *value;
    throw ConvertError(text);
}

} // namespace symmatrix

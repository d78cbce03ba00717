// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "support/reference_matrix.h"

#include "cells/memory_room.h"
#include "matrix/umatr.h"

#include <cstdint>
#include <optional>

namespace reference {

namespace {

// Parses and writes a matrix as text, and reports the rows that read the same in both directions.
// A load cuts the bytes into tokens, turns each into a 32-bit integer and stores it back as
// decimal text. The first token is the order, and what follows it on its line is dropped. A bad
// token or too large an order gives back the caller's rows with a message, so a failed load never
// yields a half-filled grid.
const std::string invalidNumber = "Invalid numeric input";

// The unsigned parameter matters: as signed chars, bytes from 0x80 up would be negative and count
// as separators.
bool separates(unsigned char c)
{
    return c <= 0x20;
}

std::optional<std::int64_t> digitsValue(std::string_view digits, int base)
{
    if (digits.empty()) return std::nullopt;
    // Zeros go before the length check, so "0000000000007" is 7; the last digit stays, so "000" is
    // 0.
    while (digits.size() > 1 && digits[0] == '0')
        digits.remove_prefix(1);
    if (digits.size() > 10) return std::nullopt; // beyond any 32-bit value
    std::int64_t value = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + d;
    }
    return value;
}

// One token as an integer: a sign, then decimal digits fitting int32, or
// hexadecimal digits after $, x, X, 0x or 0X fitting 32 bits, as a bit pattern.
std::optional<std::int32_t> tokenValue(std::string_view token)
{
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        token.remove_prefix(1);
    }
    std::int64_t value;
    if (token.starts_with("0x") || token.starts_with("0X") || token.starts_with("$") ||
        token.starts_with("x") || token.starts_with("X")) {
        const auto hex = digitsValue(token.substr(token[0] == '0' ? 2 : 1), 16);
        if (!hex || *hex > 0xFFFFFFFFLL) return std::nullopt;
        // The upper half maps to negatives: $FFFFFFFF becomes -1, and -$FFFFFFFF then becomes 1.
        value = *hex >= 0x80000000LL ? *hex - 0x100000000LL : *hex;
        if (negative) value = -value;
        if (value == 0x80000000LL) value = -value; // -(-2^31) wraps to itself
    } else {
        const auto dec = digitsValue(token, 10);
        if (!dec) return std::nullopt;
        value = negative ? -*dec : *dec;
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

class Tokens {
public:
    explicit Tokens(std::string_view bytes) : text_(bytes.substr(0, bytes.find('\x1A'))) {}

    // The next token's value; 0 when only separators are left.
    std::optional<std::int32_t> next()
    {
        while (pos_ < text_.size() && separates(text_[pos_]))
            ++pos_;
        std::size_t end = pos_;
        // A token stops at 32 bytes and the rest is read as the next one: 32 zeros and a 1 give 0,
        // then 1.
        while (end < text_.size() && end - pos_ < 32 && !separates(text_[end]))
            ++end;
        if (end == pos_) return 0;
        const std::string_view token = text_.substr(pos_, end - pos_);
        // The separator stays unread, so a line feed right after the token is still there for
        // skipLine to stop at.
        pos_ = end;
        return tokenValue(token);
    }

    void skipLine()
    {
        const std::size_t lf = text_.find('\n', pos_);
        pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace

Loaded load(std::string_view bytes, const Rows& rows)
{
    // A UTF-8 byte order mark at the very start is no part of the matrix.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    Tokens tokens(bytes);
    const auto order = tokens.next();
    if (!order) return {rows, invalidNumber};
    tokens.skipLine();
    const int n = *order;
    // Checked before the rows are allocated, so a huge order ends in a message.
    if (symmatrix::loadBytes(n) > symmatrix::memoryRoom())
        return {rows, symmatrix::tooLargeOrderMessage(n)};
    if (n < 1) return {Rows{{rows[0][0]}}, ""};

    Rows loaded(std::size_t(n), std::vector<std::string>{std::size_t(n), std::string()});
    // Tokens cross line ends: with order 2, the lines "1", "2 3", "4 5" load as 1 2 and 4 5, the 3
    // being skipped.
    for (auto& row : loaded) {
        for (auto& cell : row) {
            const auto value = tokens.next();
            if (!value) return {rows, invalidNumber};
            cell = std::to_string(*value);
        }
        tokens.skipLine();
    }
    return {loaded, ""};
}

std::string save(const Rows& rows)
{
    std::string bytes = std::to_string(rows.size()) + "\r\n";
    for (const auto& row : rows) {
        for (const auto& cell : row)
            bytes += " " + (cell.empty() ? std::string("0") : cell);
        bytes += "\r\n";
    }
    return bytes;
}

// Cells are compared as text, so an empty cell differs from "0". Rows 1 2 1, 0 5 7 and 4 4 4 give
// "1, 3, " after the label, trailing comma included.
std::string search(const Rows& rows)
{
    std::string found;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        bool symmetric = true;
        for (std::size_t j = 0; j < row.size(); ++j)
            symmetric = symmetric && row[j] == row[row.size() - 1 - j];
        if (symmetric) found += std::to_string(r + 1) + ", ";
    }
    return found.empty() ? "Hужных строк нет." : "Результат: " + found;
}

} // namespace reference

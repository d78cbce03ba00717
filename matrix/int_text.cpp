/*
 * Converts between text and 32-bit integers, one digit at a time. Parsing takes an optional sign,
 * an optional hexadecimal prefix, then digits up to the end of the text, and gives nullopt for
 * anything else. The canonical and the throwing conversions both rest on that parser, and the
 * string formatter on the buffer one.
 */
#include "matrix/int_text.h"

#include "errors/errors.h"

namespace symmatrix {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    // A bare sign or prefix, such as "-" or "0x", is no number.
    if (s.empty()) return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        for (char c : s) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<unsigned>(d);
            // Checked after each digit, so the 64-bit value cannot wrap however long the text.
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        const auto pattern = static_cast<std::uint32_t>(value);
        // Hexadecimal digits give a bit pattern: "$FFFFFFFF" is -1, and "-$FFFFFFFF" is 1.
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    // The negative side reaches one further, so that "-2147483648" is read.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? 0u - static_cast<std::uint32_t>(value)
                                              : static_cast<std::uint32_t>(value));
}

// Accepts just the spelling formatInt gives a value: "007", "-0" and "+5" are refused.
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

// Writes no terminator; out needs room for maxIntTextLength characters.
std::size_t formatInt(std::int32_t value, char* out)
{
    char digits[maxIntTextLength];
    std::size_t n = 0;
    // Negated as unsigned, since the lowest value has no positive int32 counterpart.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    // Runs at least once, so 0 gives "0". Digits come lowest first: 305 is stored as 5, 0, 3, then
    // copied backwards.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t length = 0;
    if (value < 0) out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    return length;
}

std::string intToStr(std::int32_t value)
{
    char buffer[maxIntTextLength];
    return std::string(buffer, formatInt(value, buffer));
}

// Skips leading spaces only; a trailing one is refused. The error gets the text with its spaces.
std::int32_t strToInt(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && rest[0] == ' ')
        rest.remove_prefix(1);
    if (const auto value = parseIntToken(rest)) return *value;
    throw ConvertError(text);
}

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The two byte rules of the matrix text, for every reader and writer of it:
// every byte from 0x00 to lastSeparator separates tokens, and the first Ctrl-Z
// ends the text wherever it stands (it is a separator too, so no token holds
// one). The vector readings compare against lastSeparator themselves.

#include <cstddef>
#include <cstring>

namespace symmatrix {

inline constexpr unsigned char lastSeparator = 0x20;
inline constexpr char endOfText = 0x1A; // Ctrl-Z

inline bool isSeparator(char c)
{
    return static_cast<unsigned char>(c) <= lastSeparator;
}

// Where the text of the bytes from begin to end stops: at the first Ctrl-Z,
// else at end.
inline const char* textEnd(const char* begin, const char* end)
{
    const void* z = std::memchr(begin, endOfText, std::size_t(end - begin));
    return z ? static_cast<const char*>(z) : end;
}

} // namespace symmatrix

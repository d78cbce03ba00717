// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Reads blocks of decimal tokens 64 bytes at a time with the processor's vector
// instructions (AVX2): the common forms of a matrix, small signed values
// ("-12 7 -305") and wide ones ("-1804289383 846930886"), which the
// token-at-a-time reading takes several times longer for.

#include <cstddef>
#include <cstdint>

namespace symmatrix {

struct DecimalRun {
    const char* next;         // where the reading stopped: a separator or a token's start
    std::size_t count;        // tokens read
    std::uint32_t magnitudes; // the bitwise OR of TextReader::magnitudeBits over them
};

// Whether this processor can run readDecimalBlocks.
bool decimalVectorsUsable();

// Reads tokens from p, which is at a separator or a token's start, while p is
// at most limit and the block of 64 bytes from p holds only separators and
// decimals of at most 16 bytes with an optional sign. Reads the tokens that
// end in the block, leaving one that runs on past it to the next block. The
// values go to out, which has room for room values. Stops at a block that
// does not qualify or that holds the last value room allows, which is the
// caller's to read as what follows it on its line is the caller's, and before
// a decimal above the int32 range, which the caller reads again to refuse it.
// Reads up to 96 bytes past limit.
DecimalRun readDecimalBlocks(const char* p, const char* limit, std::int32_t* out, std::size_t room);

} // namespace symmatrix

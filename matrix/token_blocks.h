// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Reads blocks of tokens 64 bytes at a time with the processor's vector
// instructions (AVX2 or AVX-512): the common forms of a matrix, which a token at a time
// takes several times longer for. Decimals: rows of one-digit cells
// (" 1 0 7"), small signed values ("-12 7 -305") and wide ones
// ("-1804289383 846930886"); and the hexadecimal forms among decimals
// ("$FF 0x1f -x80 12"). A block holding anything else is left to the exact
// reading (TextReader), as is a value out of range.

#include "matrix/byte_classes.h"

#include <cstddef>
#include <cstdint>

namespace symmatrix {

// How far past its limit a block reading reads: its block of 64 bytes, the
// byte after it, and 16 bytes from where the digits of any token in it
// start. The reader keeps this much text after the place a block starts.
inline constexpr std::size_t blockReadAhead = 96;

struct BlockRun {
    const char* next;         // where the reading stopped: a separator or a token's start
    std::size_t count;        // tokens read
    std::uint32_t magnitudes; // the bitwise OR of TextReader::magnitudeBits over them
};

// The forms the vector reading may take.
struct VectorForms {
    bool decimals = true;
    bool hexForms = true;
};

// Whether this processor can run readVectorBlocks with set (AVX2 or
// AVX-512).
bool vectorBlocksUsable(InstructionSet set);

// Reads tokens from p, which is at a separator or a token's start, while p is
// at most limit and the block of 64 bytes from p holds only separators and
// tokens of the forms asked for. Reads the tokens that end in the block,
// leaving one that runs on past it to the next block. The values go to out,
// which has room for room values. Stops at a block that does not qualify or
// that holds the last values room allows, which are the caller's to read as
// what follows them on their line is the caller's, and before a decimal above
// the int32 range, which the caller reads again to refuse it. Reads up to
// blockReadAhead bytes past limit, which must all be text: no Ctrl-Z among
// them.
// set is one that vectorBlocksUsable says this processor runs.
BlockRun readVectorBlocks(InstructionSet set, const char* p, const char* limit, std::int32_t* out,
                          std::size_t room, VectorForms forms);

} // namespace symmatrix

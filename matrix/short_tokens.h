#pragma once
// Reads runs of short decimal tokens, up to four bytes with the sign, sixty-four
// bytes at a time with the processor's vector instructions (AVX2). This is the
// common form of a matrix of small signed values ("-12 7 -305"), which the
// token-at-a-time reading takes several times longer for.

#include <cstddef>
#include <cstdint>

namespace symmatrix {

struct ShortTokenRun {
    const char* next;         // where the reading stopped: a separator or a token's start
    std::size_t count;        // tokens read
    std::uint32_t magnitudes; // the bitwise OR of TextReader::magnitudeBits over them
};

// Whether this processor can run readShortTokens, and the caller allows it
// (see allowShortTokenVectors).
bool shortTokenVectorsUsable();

// For tests: false makes shortTokenVectorsUsable false, so that the portable
// reading is what runs.
void allowShortTokenVectors(bool allowed);

// Reads tokens from p, which is at a separator or a token's start, block by
// block while p is at most limit and a whole block reads as decimals of one
// to four bytes with an optional sign: no other byte, no longer run. Every
// block read ends at a token's end, with a token crossing its end left to the
// next. The values go to out, which has room for room values; every block
// leaves room for four more than it read. Reads up to 96 bytes past limit.
// Stops at the first block that does not qualify, having read nothing of it.
ShortTokenRun readShortTokens(const char* p, const char* limit, std::int32_t* out,
                              std::size_t room);

} // namespace symmatrix

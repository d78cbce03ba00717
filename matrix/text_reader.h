// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Reads a text file as a stream of integer tokens.
//
// Every byte from 0x00 to 0x20 separates tokens. A token is the run of bytes up
// to the next separator, but at most 32 bytes: the rest of a longer run is the
// next token. A Ctrl-Z byte (0x1A) ends the file wherever it stands (see
// token_bytes.h). A lone CR is just a separator; lines end at LF.
//
// A token that is no integer throws NumericInputError with its line and
// column. Nothing is spent on them while the reading goes well: a regular
// file is read again up to the token once it has failed, and only a source
// that can't be read twice (a pipe, a terminal) has its line ends counted as
// the buffer lets its bytes go.

#include "matrix/page_buffer.h"
#include "matrix/token_blocks.h"
#include "threads/progress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace symmatrix {

// The roads a reading may take beside the exact one, a token at a time. Each
// gives the same values and failures; the tests and the fuzz target hold
// every road, and every set of instructions, to the same rules.
struct ReadingRoads {
    // The code that classifies blocks of bytes; AVX2 and AVX-512 also have
    // the vector blocks below. A set the processor lacks reads as portable.
    InstructionSet instructions = bestInstructionSet();
    // Whether blocks of decimals, and of the hexadecimal forms among them,
    // are read with vectors (see readVectorBlocks).
    bool decimalVectors = true;
    bool hexVectors = true;
};

class TextReader {
public:
    static constexpr std::size_t maxTokenLength = 32;
    static constexpr std::size_t defaultBufferSize = std::size_t(1) << 20;
    // The least buffer that holds a whole token and the byte after it.
    static constexpr std::size_t minBufferSize = maxTokenLength + 1;

    // Reads from an open file descriptor, which stays the caller's, through a
    // buffer of bufferSize bytes (raised to minBufferSize). Small buffers are
    // for tests: they put block boundaries everywhere. A descriptor in
    // non-blocking mode (a pipe) is waited on whenever it has nothing yet.
    explicit TextReader(int fd, std::size_t bufferSize = defaultBufferSize);
    // Reads from bytes in memory, which must outlive the reader.
    explicit TextReader(std::string_view bytes);
    // The same for bytes the caller knows hold no Ctrl-Z, which are then not
    // looked through for one.
    struct NoEndOfText {};
    TextReader(std::string_view bytes, NoEndOfText);

    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Skips a UTF-8 byte order mark (EF BB BF) when the bytes start with one;
    // before anything else is read.
    void skipByteOrderMark();

    // Skips separators and reads one token as an integer (see parseIntToken).
    // When only separators remain, yields 0. A token that is no integer throws
    // NumericInputError ("Invalid numeric input" and where it stands); a
    // failed read throws the system's error.
    std::int32_t readInteger();

    // Reads count integers into out, exactly as count calls of readInteger.
    // Returns the bitwise OR of magnitudeBits over them, all a caller needs
    // to know of their range.
    std::uint32_t readIntegers(std::int32_t* out, std::size_t count);

    // The bits of v's magnitude, v ^ (v >> 31): v fits a signed integer of b
    // bits exactly when this is below 2^(b-1).
    static std::uint32_t magnitudeBits(std::int32_t v)
    {
        return static_cast<std::uint32_t>(v ^ (v >> 31));
    }

    // Skips everything up to and including the next LF, or to the end.
    void skipLine();

    // Where the next byte to be read lies: its offset in a file that can
    // seek, else the bytes before it since the reader started.
    std::uint64_t position() const { return originOffset_ + std::uint64_t(pos_ - origin_); }

    // True once a readInteger found only separators left and yielded 0.
    bool ranOut() const { return ranOut_; }

    // From now on, every block read adds its bytes to progress, and a stop
    // request ends the reading, between blocks or during a wait, by throwing
    // Cancelled. nullptr turns this off.
    void setProgress(Progress* progress) { progress_ = progress; }

    // The roads the reading may take (at first all the processor has).
    void useRoads(const ReadingRoads& roads)
    {
        roads_ = roads;
        if (!instructionSetUsable(roads_.instructions))
            roads_.instructions = InstructionSet::portable;
    }
    // Whether blocks of decimals may be read with the processor's vector
    // instructions, where it has them; the hexadecimal forms keep theirs.
    void useDecimalVectors(bool allowed) { roads_.decimalVectors = allowed; }

private:
    // What readIntegers has still to read, and where it stands.
    struct Batch;

    bool skipSeparators();
    void refill();
    std::size_t readSome(char* to, std::size_t room);
    std::int32_t readSlowToken();
    // Throws NumericInputError for the token at token, with its place.
    [[noreturn]] void failAtToken(const char* token);

    // The ways readIntegers takes the values of the bytes at batch.at; each
    // takes what it can or declines, and the rest is the next one's.
    static bool takeVectorBlocks(Batch& batch, InstructionSet set, VectorForms forms);
    void takeBlockTokens(Batch& batch);
    // What the blocks' way leaves to a token of its own.
    std::int32_t tokenValue(const char* token, unsigned length);
    void takeSlowToken(Batch& batch, const char* token);

    int fd_ = -1;
    std::size_t bufferSize_ = 0;
    PageBuffer buffer_;
    // Whether reads land at their file offsets' places within pages; not in
    // the small buffers of tests, whose block ends must stay where asked.
    bool pagePlaced_ = false;
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    const char* origin_ = nullptr;   // where position() counts from in the buffer
    std::uint64_t originOffset_ = 0; // position() of origin_
    bool sourceDone_ = false;
    bool isPipe_ = false;
    // Where a failed token's line starts is read again from the file, or
    // else (countsLines_) kept up as the bytes before pos_ are let go.
    bool rereadable_ = false;
    bool countsLines_ = false;
    const char* uncounted_ = nullptr;  // the first byte whose line end is not counted
    std::uint64_t linesLetGo_ = 0;     // line ends before uncounted_
    std::uint64_t lineStartLetGo_ = 0; // position() after the last of them
    std::uint64_t markEnd_ = 0;        // position() after a skipped byte order mark
    bool ranOut_ = false;
    ReadingRoads roads_;
    Progress* progress_ = nullptr;
};

} // namespace symmatrix

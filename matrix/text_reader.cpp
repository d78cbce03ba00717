// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/text_reader.h"

#include "cells/digit_values.h"
#include "cells/int_text.h"
#include "errors/errors.h"
#include "matrix/token_blocks.h"
#include "matrix/token_bytes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace symmatrix {

namespace {

// The block that takeBlockTokens reads, and the 16 bytes the conversion of a
// decimal loads from where its digits start, lie within the read-ahead the
// vector blocks need too.
static_assert(blockBytes + 16 <= blockReadAhead);

// The value of a decimal's digits, negated if asked, or false when it does
// not fit an int32.
bool digitsFit(std::uint64_t value, bool negative, std::int32_t& out)
{
    if (value > 2147483647u + std::uint64_t(negative)) return false;
    const auto magnitude = static_cast<std::uint32_t>(value);
    out = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

// The value of the token of length bytes at byte s of the block at p when it
// is a decimal of an optional sign and one to ten digits that fits an int32,
// else false. digits has a bit set for each byte of the block that is a
// decimal digit.
bool shortDecimalValue(const char* p, unsigned s, unsigned length, std::uint64_t digits,
                       std::int32_t& out)
{
    const char* const token = p + s;
    const bool negative = *token == '-';
    const unsigned sign = unsigned(negative || *token == '+');
    const unsigned n = length - sign;
    const std::uint64_t all = (std::uint64_t(1) << n) - 1;
    return n - 1 < 10 && ((digits >> (s + sign)) & all) == all &&
           digitsFit(decimalDigitsValue(token + sign, n), negative, out);
}

// The LFs from p to end, found by memchr, which takes a line's bytes many at
// a time.
std::uint64_t lineEnds(const char* p, const char* end)
{
    std::uint64_t count = 0;
    while (p != end) {
        p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
        if (p == nullptr) break;
        ++count;
        ++p;
    }
    return count;
}

} // namespace

TextReader::TextReader(int fd, std::size_t bufferSize)
    : fd_(fd), bufferSize_(std::max(bufferSize, minBufferSize)),
      pagePlaced_(bufferSize_ >= 16 * PageBuffer::pageSize)
{
    buffer_.resize(bufferSize_ + (pagePlaced_ ? PageBuffer::pageSize : 0));
    pos_ = end_ = origin_ = buffer_.data();
    const off_t start = ::lseek(fd, 0, SEEK_CUR);
    if (start > 0) originOffset_ = std::uint64_t(start);
    lineStartLetGo_ = originOffset_;
    uncounted_ = pos_;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    isPipe_ = known && S_ISFIFO(st.st_mode);
    rereadable_ = known && S_ISREG(st.st_mode) && start >= 0;
    countsLines_ = !rereadable_;
}

TextReader::TextReader(std::string_view bytes) : TextReader(bytes, NoEndOfText{})
{
    end_ = textEnd(pos_, end_);
}

TextReader::TextReader(std::string_view bytes, NoEndOfText) : sourceDone_(true)
{
    if (bytes.data() == nullptr) bytes = std::string_view("", 0);
    pos_ = origin_ = uncounted_ = bytes.data();
    end_ = pos_ + bytes.size();
}

void TextReader::skipByteOrderMark()
{
    static constexpr char mark[] = "\xEF\xBB\xBF";
    if (std::size_t(end_ - pos_) < 3) refill();
    if (std::size_t(end_ - pos_) >= 3 && std::memcmp(pos_, mark, 3) == 0) {
        pos_ += 3;
        markEnd_ = position();
    }
}

void TextReader::failAtToken(const char* token)
{
    pos_ = token;
    const std::uint64_t at = position();
    std::uint64_t lines = 0;
    std::uint64_t lineStart = 0;
    bool known = true;
    if (rereadable_) {
        // The bytes before the token, from the file's start, read again.
        constexpr std::size_t piece = std::size_t(1) << 16;
        std::vector<char> bytes(piece);
        std::uint64_t offset = 0;
        while (known && offset < at) {
            const auto want = std::size_t(std::min<std::uint64_t>(piece, at - offset));
            const ssize_t got = ::pread(fd_, bytes.data(), want, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                known = false;
                break;
            }
            const char* const begin = bytes.data();
            const char* const end = begin + got;
            lines += lineEnds(begin, end);
            if (const void* lf = ::memrchr(begin, '\n', std::size_t(got)))
                lineStart = offset + std::uint64_t(static_cast<const char*>(lf) - begin) + 1;
            offset += std::uint64_t(got);
        }
    } else {
        lines = linesLetGo_ + lineEnds(uncounted_, token);
        lineStart = lineStartLetGo_;
        if (const void* lf = ::memrchr(uncounted_, '\n', std::size_t(token - uncounted_)))
            lineStart = at - std::uint64_t(token - static_cast<const char*>(lf)) + 1;
    }
    if (!known) throw NumericInputError(0, 0);
    // The mark is no part of the line a person sees.
    if (markEnd_ != 0 && lineStart + 3 == markEnd_) lineStart = markEnd_;
    throw NumericInputError(lines + 1, at - lineStart + 1);
}

// Moves what is left to the front of the buffer and reads until it is full or
// the file ends, so a whole token plus the byte after it fit whenever the file
// has them.
void TextReader::refill()
{
    if (sourceDone_) return;
    char* const base = buffer_.data();
    char* const limit = base + buffer_.size();
    const std::size_t left = std::size_t(end_ - pos_);
    const std::uint64_t at = position();
    if (countsLines_) {
        // The bytes before pos_ go now: their line ends are counted first.
        const auto gone = std::size_t(pos_ - uncounted_);
        linesLetGo_ += lineEnds(uncounted_, pos_);
        if (const void* lf = ::memrchr(uncounted_, '\n', gone))
            lineStartLetGo_ = at - std::uint64_t(pos_ - static_cast<const char*>(lf)) + 1;
    }
    // What is left goes where the next read then lands at its offset's place
    // in a page (see PageBuffer).
    const std::size_t place = pagePlaced_ ? std::size_t(at % PageBuffer::pageSize) : 0;
    std::memmove(base + place, pos_, left);
    pos_ = uncounted_ = base + place;
    originOffset_ = at - place;
    char* end = base + place + left;
    end_ = end;
    while (end < limit) {
        const std::size_t got = readSome(end, std::size_t(limit - end));
        if (got == 0) {
            sourceDone_ = true;
            break;
        }
        const char* stop = textEnd(end, end + got);
        end += got;
        end_ = end;
        if (stop != end) {
            end = const_cast<char*>(stop);
            sourceDone_ = true;
            break;
        }
    }
    end_ = end;
}

// Reads what the file has, up to room bytes, waiting for a pipe's writer as
// long as it takes unless a stop is asked for; 0 at the end of the file.
std::size_t TextReader::readSome(char* to, std::size_t room)
{
    // How often a wait looks at the stop request.
    constexpr int waitSliceMs = 100;
    for (;;) {
        throwIfStopping(progress_);
        // A pipe with no writer yet reads as ended; its writer, or the end it
        // really has, is what poll waits for.
        if (isPipe_) {
            pollfd waitFor{fd_, POLLIN, 0};
            const int ready = ::poll(&waitFor, 1, waitSliceMs);
            if (ready < 0 && errno != EINTR) throw IoError::system(errno);
            if (ready <= 0) continue;
        }
        const ssize_t got = ::read(fd_, to, room);
        if (got >= 0) {
            if (progress_) progress_->advance(std::uint64_t(got));
            return std::size_t(got);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw IoError::system(errno);
        pollfd waitFor{fd_, POLLIN, 0};
        if (::poll(&waitFor, 1, waitSliceMs) < 0 && errno != EINTR) throw IoError::system(errno);
    }
}

bool TextReader::skipSeparators()
{
    for (;;) {
        while (pos_ != end_ && isSeparator(*pos_))
            ++pos_;
        if (pos_ != end_) return true;
        if (sourceDone_) return false;
        refill();
    }
}

std::int32_t TextReader::readInteger()
{
    if (!skipSeparators()) {
        ranOut_ = true;
        return 0;
    }
    if (std::size_t(end_ - pos_) <= maxTokenLength) refill();
    return readSlowToken();
}

std::int32_t TextReader::readSlowToken()
{
    std::size_t n = 0;
    const std::size_t avail = std::size_t(end_ - pos_);
    while (n < maxTokenLength && n < avail && !isSeparator(pos_[n]))
        ++n;
    const char* const token = pos_;
    pos_ += n;
    if (const auto value = parseIntToken(std::string_view(token, n))) return *value;
    failAtToken(token);
}

struct TextReader::Batch {
    const char* at;    // never inside a token: at a separator or a token's start
    const char* limit; // the last place a block may start
    std::int32_t* out; // where the next value goes
    std::int32_t* const end;
    std::uint32_t magnitudes = 0;

    std::size_t left() const { return std::size_t(end - out); }
    bool full() const { return out == end; }
    void put(std::int32_t v)
    {
        *out++ = v;
        magnitudes |= magnitudeBits(v);
    }
};

// Blocks of the common forms, with vectors (see readVectorBlocks).
inline bool TextReader::takeVectorBlocks(Batch& batch, InstructionSet set, VectorForms forms)
{
    const BlockRun run =
        readVectorBlocks(set, batch.at, batch.limit, batch.out, batch.left(), forms);
    batch.at = run.next;
    batch.out += run.count;
    batch.magnitudes |= run.magnitudes;
    return run.count != 0;
}

// The token at token as parseIntToken reads it, or, for one that is no
// integer, the failure, with the reading stopped at the token.
std::int32_t TextReader::tokenValue(const char* token, unsigned length)
{
    const auto parsed = parseIntToken(std::string_view(token, length));
    if (!parsed) failAtToken(token);
    return *parsed;
}

// The token at token as readInteger reads it: a run of more than
// maxTokenLength bytes gives its first ones, and the rest is the next token.
inline void TextReader::takeSlowToken(Batch& batch, const char* token)
{
    pos_ = token;
    batch.put(readSlowToken());
    batch.at = pos_;
}

// Any tokens, 64 bytes at a time: the block's separators tell where every
// token starts and ends before any is read, so that the tokens do not wait on
// each other. Reads the tokens that end in the block and stops at the start
// of one that runs on past it, which it reads only when it fills the block.
inline void TextReader::takeBlockTokens(Batch& batch)
{
    const char* const p = batch.at;
    const ByteClasses c = decimalClasses(roads_.instructions, p);
    std::uint64_t starts = ~c.separators & ((c.separators << 1) | 1);
    batch.at = p + blockBytes;
    while (starts != 0 && !batch.full()) {
        const unsigned s = unsigned(__builtin_ctzll(starts));
        starts &= starts - 1;
        const std::uint64_t after = c.separators >> s;
        if (after == 0) {
            // The token runs past the block: the next block starts with it,
            // or, when it fills the block, reads it whole.
            batch.at = p + s;
            if (s == 0) takeSlowToken(batch, p);
            return;
        }
        const char* const t = p + s;
        const unsigned length = unsigned(__builtin_ctzll(after));
        std::int32_t v;
        if (!shortDecimalValue(p, s, length, c.digits, v)) {
            if (length > maxTokenLength) {
                // The rest of the split token starts the next block.
                takeSlowToken(batch, t);
                return;
            }
            // Any other whole token (hexadecimal, a long run of zeros) is
            // read where it stands, and the block goes on.
            v = tokenValue(t, length);
        }
        batch.put(v);
        // Past the block's last token there are only separators, unless the
        // row ends here and the rest is the line's.
        batch.at = starts == 0 && !batch.full() ? p + blockBytes : t + length;
    }
}

// The same as readInteger in a loop. While the buffer holds far more than a
// token, the common forms are read in place: blocks of them with vectors
// where the processor has them, looked for again eight blocks after a block
// that was none, and whatever those decline, block by block.
std::uint32_t TextReader::readIntegers(std::int32_t* out, std::size_t count)
{
    constexpr unsigned blocksBeforeVectorsAgain = 8;
    const VectorForms forms{roads_.decimalVectors, roads_.hexVectors};
    const InstructionSet set = roads_.instructions;
    const bool vectors = (forms.decimals || forms.hexForms) && vectorBlocksUsable(set);
    unsigned vectorWait = 0;
    Batch batch{pos_, nullptr, out, out + count};
    while (!batch.full()) {
        if (std::size_t(end_ - pos_) < blockReadAhead) {
            batch.put(readInteger());
            continue;
        }
        batch.at = pos_;
        batch.limit = end_ - blockReadAhead;
        while (!batch.full() && batch.at <= batch.limit) {
            if (vectors && vectorWait == 0) {
                if (!takeVectorBlocks(batch, set, forms)) vectorWait = blocksBeforeVectorsAgain;
                if (batch.full() || batch.at > batch.limit) continue;
            }
            takeBlockTokens(batch);
            if (vectorWait != 0) --vectorWait;
        }
        pos_ = batch.at;
    }
    return batch.magnitudes;
}

void TextReader::skipLine()
{
    for (;;) {
        const void* lf = std::memchr(pos_, '\n', std::size_t(end_ - pos_));
        if (lf != nullptr) {
            pos_ = static_cast<const char*>(lf) + 1;
            return;
        }
        pos_ = end_;
        if (sourceDone_) return;
        refill();
    }
}

} // namespace symmatrix

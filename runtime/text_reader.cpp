/*
 * Turns bytes into integers, read from a descriptor through a 1 MiB buffer or taken straight from
 * memory. For both sources pos_ and end_ bound the unread bytes, and sourceDone_ makes refill do
 * nothing once no more will come. readInteger takes short decimals itself and hands other tokens
 * to readSlowToken.
 */
#include "text_reader.h"

#include "errors.h"
#include "int_text.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace symmatrix {

namespace {

constexpr std::size_t bufferSize = std::size_t(1) << 20;
constexpr char ctrlZ = 0x1A;

bool isSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Where the text ends: at the first Ctrl-Z, if any.
const char* textEnd(const char* begin, const char* end)
{
    const void* z = std::memchr(begin, ctrlZ, std::size_t(end - begin));
    return z ? static_cast<const char*>(z) : end;
}

} // namespace

TextReader::TextReader(int fd) : fd_(fd), buffer_(new char[bufferSize])
{
    pos_ = end_ = buffer_.get();
}

TextReader::TextReader(std::string_view bytes) : sourceDone_(true)
{
    // memchr needs a valid pointer even for length 0, so a null view becomes an empty literal.
    if (bytes.data() == nullptr) bytes = std::string_view("", 0);
    pos_ = bytes.data();
    end_ = textEnd(pos_, pos_ + bytes.size());
}

// Moves what is left to the front of the buffer and reads until it is full or
// the file ends, so a whole token plus the byte after it fit whenever the file
// has them.
void TextReader::refill()
{
    if (sourceDone_) return;
    char* base = buffer_.get();
    const std::size_t left = std::size_t(end_ - pos_);
    std::memmove(base, pos_, left);
    pos_ = base;
    char* end = base + left;
    while (end < base + bufferSize) {
        const ssize_t got = ::read(fd_, end, std::size_t(base + bufferSize - end));
        if (got < 0) {
            if (errno == EINTR) continue;
            // Bytes that arrived before the error stay available between pos_ and end_.
            end_ = end;
            throw IoError::system(errno);
        }
        if (got == 0) {
            sourceDone_ = true;
            break;
        }
        const char* stop = textEnd(end, end + got);
        end += got;
        if (stop != end) {
            end = const_cast<char*>(stop);
            sourceDone_ = true;
            break;
        }
    }
    end_ = end;
}

bool TextReader::skipSeparators()
{
    for (;;) {
        while (pos_ != end_ && isSeparator(*pos_)) ++pos_;
        if (pos_ != end_) return true;
        if (sourceDone_) return false;
        refill();
    }
}

std::int32_t TextReader::readInteger()
{
    if (!skipSeparators()) return 0;
    // With the byte after the token in the buffer too, n == avail below means the end of the text,
    // not a token cut by the buffer. refill moves pos_, so p is taken afterwards.
    if (std::size_t(end_ - pos_) <= maxTokenLength) refill();

    // Most tokens are short plain decimals: up to nine digits always fit.
    const char* p = pos_;
    const std::size_t avail = std::size_t(end_ - p);
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (n < 9 && n < avail && static_cast<unsigned char>(p[n] - '0') < 10) {
        value = value * 10 + std::uint32_t(p[n] - '0');
        ++n;
    }
    // For "42" before a CR, n is 2 and pos_ stops on the CR. "-5" or "12a" leaves pos_ at the
    // token's start for readSlowToken.
    if (n > 0 && (n == avail || isSeparator(p[n]))) {
        pos_ += n;
        return static_cast<std::int32_t>(value);
    }
    return readSlowToken();
}

std::int32_t TextReader::readSlowToken()
{
    std::size_t n = 0;
    const std::size_t avail = std::size_t(end_ - pos_);
    while (n < maxTokenLength && n < avail && !isSeparator(pos_[n])) ++n;
    const std::string_view token(pos_, n);
    // Moves on before parsing, so a refused token is not read again.
    pos_ += n;
    if (const auto value = parseIntToken(token)) return *value;
    throw IoError::runtime(IoError::InvalidNumericInput);
}

void TextReader::skipLine()
{
    for (;;) {
        const void* lf = std::memchr(pos_, '\n', std::size_t(end_ - pos_));
        if (lf != nullptr) {
            pos_ = static_cast<const char*>(lf) + 1;
            return;
        }
        // Dropping the searched bytes first gives refill the whole buffer.
        pos_ = end_;
        if (sourceDone_) return;
        refill();
    }
}

} // namespace symmatrix

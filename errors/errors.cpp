// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "errors/errors.h"

#include <cerrno>
#include <new>

namespace symmatrix {

namespace {

// Maps failures to fixed message texts: errno values through a switch, caught exceptions through
// their type or what(). The exception classes pass their finished text to the runtime_error base,
// failureMessage reads it back, and reportText applies the closing period.
std::string systemMessage(int code)
{
    switch (code) {
    case ENOENT:
        return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    case ENXIO:
        return "No process reads from this file";
    case EPIPE:
        return "The process reading this file has closed it";
    default:
        // Keeps the number for unlisted codes: 5 gives "I/O error 5".
        return "I/O error " + std::to_string(code);
    }
}

} // namespace

IoError IoError::system(int errnoValue)
{
    return IoError(systemMessage(errnoValue));
}

IoError IoError::invalidNumericInput()
{
    return IoError("Invalid numeric input");
}

// The text omits the position, which callers get from line() and column().
NumericInputError::NumericInputError(std::uint64_t line, std::uint64_t column)
    : IoError("Invalid numeric input"), line_(line), column_(column)
{
}

namespace {

std::string convertMessage(std::string_view text)
{
    // Appends because std::string has no operator+ for a string_view before C++26.
    std::string message = "'";
    message.append(text);
    message.append("' is not a valid integer value");
    return message;
}

} // namespace

ConvertError::ConvertError(std::string_view text) : std::runtime_error(convertMessage(text)) {}

std::string failureMessage(const std::exception& failure)
{
    // Tested first, as what() of bad_alloc is implementation-defined; derived types match too.
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return "Out of memory";
    return failure.what();
}

std::string failureMessage(std::exception_ptr failure)
{
    try {
        // Needs a non-null pointer: rethrowing a null one is undefined.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return failureMessage(e);
    } catch (...) {
        return "Unknown exception";
    }
}

std::string reportText(std::string_view message)
{
    std::string text(message);
    // Unsigned, so UTF-8 bytes from 0x80 compare above '.' (46) even where char is signed. "Why?"
    // gains a period ('?' is 63), "Stop!" doesn't ('!' is 33).
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

} // namespace symmatrix

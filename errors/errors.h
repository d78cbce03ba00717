// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// What can go wrong in a load or a save, and how it reads: I/O errors, a
// matrix that can't be taken, texts that are not integers, and the text the
// error report shows.
//
// Two languages, by rule. The texts of failed file operations, of a token
// that is no integer and of a failed conversion ("File not found", "Disk
// full", "Invalid numeric input", "'x' is not a valid integer value", "Out of
// memory") are English: they are the stored wording of these failures that
// the error report keeps, fixed letter for letter, and users and their
// scripts know them by it. Every text of the program's own, its messages and
// its refusals (a matrix too large, a cell that can't be saved), is Russian.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace symmatrix {

// What both programs say when the file to open does not exist.
inline constexpr const char* missingFileMessage = "Такого файла нет!";

// A failed file operation, named by the system's error code (errno), or a
// token of the matrix file that is no integer. what() is the text the error
// report shows, before the report's period rule.
class IoError : public std::runtime_error {
public:
    // The failure errnoValue tells, as "File not found", "Disk full" and the
    // like, or "I/O error N" for a code without a text of its own.
    static IoError system(int errnoValue);
    // "Invalid numeric input".
    static IoError invalidNumericInput();

protected:
    explicit IoError(const std::string& message) : std::runtime_error(message) {}
};

// A token of the matrix file that is no integer ("Invalid numeric input"),
// and where it stands: its line, counted from 1 as the file's lines go, and
// the column of its first byte, counted from 1. Both are 0 where the reading
// could not tell.
class NumericInputError : public IoError {
public:
    NumericInputError(std::uint64_t line, std::uint64_t column);
    std::uint64_t line() const { return line_; }
    std::uint64_t column() const { return column_; }

private:
    std::uint64_t line_;
    std::uint64_t column_;
};

// A matrix that can't be taken as it stands: an order too large for the
// memory, a cell that can't be saved. The message is for the user.
class MatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not an integer where one is required.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// The message a failure reports, before the report's period rule: "Out of
// memory" for std::bad_alloc, what() for any other exception, and "Unknown
// exception" for anything else thrown.
std::string failureMessage(const std::exception& failure);
std::string failureMessage(std::exception_ptr failure);

// The text the error report shows for a message: when its last character sorts
// after "." a "." is added. Works on UTF-8, where every byte of a non-ASCII
// character sorts after ".".
std::string reportText(std::string_view message);

} // namespace symmatrix

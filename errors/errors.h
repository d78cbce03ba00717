#pragma once
// What can go wrong in a load or a save, and how it reads: I/O errors, texts
// that are not integers, and the text the error report shows.

#include <stdexcept>
#include <string>
#include <string_view>

namespace symmatrix {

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

private:
    explicit IoError(const std::string& message) : std::runtime_error(message) {}
};

// A text that is not an integer where one is required.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(std::string_view text);
};

// The text the error report shows for a message: when its last character sorts
// after "." a "." is added. Works on UTF-8, where every byte of a non-ASCII
// character sorts after ".".
std::string reportText(std::string_view message);

} // namespace symmatrix

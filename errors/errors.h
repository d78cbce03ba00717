#pragma once
// Failures of the platform pieces: I/O errors with their codes and texts,
// failed text-to-integer conversions, and the text the error report shows.

#include <stdexcept>
#include <string>
#include <string_view>

namespace symmatrix {

// An I/O error carries either the operating system's error code (errno) of the
// failed file operation or one of the run time's own codes below. what() is the
// text the error report shows, before the report's period rule.
class IoError : public std::runtime_error {
public:
    enum class Source { System, Runtime };

    // The run time's own codes.
    static constexpr int ReadBeyondEnd = 100;
    static constexpr int DiskWriteFailed = 101;
    static constexpr int InvalidNumericInput = 106;

    IoError(Source source, int code);

    static IoError system(int errnoValue) { return IoError(Source::System, errnoValue); }
    static IoError runtime(int code) { return IoError(Source::Runtime, code); }

    Source source() const { return source_; }
    int code() const { return code_; }

private:
    Source source_;
    int code_;
};

// The message an I/O error of that source and code shows.
std::string ioErrorMessage(IoError::Source source, int code);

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

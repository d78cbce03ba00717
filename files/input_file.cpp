// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/input_file.h"

#include "errors/errors.h"
#include "files/paths.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace symmatrix {

InputFile::InputFile(const std::string& path)
    // Without O_NONBLOCK, opening a pipe would wait for its writer with no way
    // to stop; the reading waits instead, where a stop request is seen.
    : file_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
{
    if (!file_.isOpen()) throwPathError(errno, path);
    struct stat st {};
    if (::fstat(file_.get(), &st) != 0) throw IoError::system(errno);
    if (S_ISDIR(st.st_mode)) throw IoError::system(EISDIR);
    if (S_ISREG(st.st_mode)) {
        // Plain blocking reads for a file on disk; pipes and devices stay
        // non-blocking, so that a wait for them is one the reader can end.
        ::fcntl(file_.get(), F_SETFL, ::fcntl(file_.get(), F_GETFL) & ~O_NONBLOCK);
        size_ = std::uint64_t(st.st_size);
        ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

InputFile InputFile::standardInput()
{
    InputFile in;
    in.standardInput_ = true;
    struct stat st {};
    if (::fstat(STDIN_FILENO, &st) != 0) throw IoError::system(errno);
    if (S_ISDIR(st.st_mode)) throw IoError::system(EISDIR);
    if (S_ISREG(st.st_mode)) {
        // What is left of it from the current offset.
        const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        if (at >= 0 && at <= st.st_size) in.size_ = std::uint64_t(st.st_size - at);
    }
    return in;
}

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The file a load reads: opened without ever waiting, so that a stop request
// can end any wait for it.
//
// A pipe with no writer yet is opened at once and the reading waits for one
// (TextReader), where a stop is seen. A file on disk is read with plain
// blocking reads and tells its size; pipes and devices stay non-blocking.

#include "files/descriptor.h"

#include <cstdint>
#include <string>

namespace symmatrix {

// A file open for reading; closed when it goes.
class InputFile {
public:
    // Throws IoError when the file can't be opened, or is a folder.
    explicit InputFile(const std::string& path);
    // Standard input, which stays open when this goes.
    static InputFile standardInput();

    int fd() const { return standardInput_ ? 0 : file_.get(); }
    // The file's size in bytes where it is known (a regular file), else 0.
    std::uint64_t size() const { return size_; }

private:
    InputFile() = default;

    Descriptor file_;
    bool standardInput_ = false;
    std::uint64_t size_ = 0;
};

} // namespace symmatrix

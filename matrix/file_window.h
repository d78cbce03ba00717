// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// A stretch of a file's bytes seen through a mapping of its pages, for
// reading them where the system keeps them instead of copying them out.
//
// A file that shrinks while it is mapped leaves pages past its new end that
// no longer exist: the first touch of one would end the process (SIGBUS).
// A window keeps the process alive: such a page reads as zeros from then on,
// and the window is marked lost. Its reader must then take nothing it read
// through it as the file's, and read the file again another way.

#include <cstddef>
#include <cstdint>

namespace symmatrix {

class FileWindow {
public:
    FileWindow() = default;
    ~FileWindow() { close(); }
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    // Shows the n bytes of fd from offset, the pages of the first made of
    // them made at once (the rest come as they are touched); false, and
    // nothing shown, when the system can't map them or those made are no
    // longer all in the file. Any window shown before is closed first.
    bool open(int fd, std::uint64_t offset, std::size_t n, std::size_t made);
    void close();

    const char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Whether a page of the window was gone when touched: the file changed
    // while it was read.
    bool lost() const;

private:
    char* mapping_ = nullptr;
    std::size_t mapped_ = 0;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int slot_ = -1;
};

} // namespace symmatrix

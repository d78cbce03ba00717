// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// A byte buffer that starts on a page boundary, for reading files into.
//
// The kernel copies a file's cached pages into a buffer several times faster
// when the buffer's address and the file offset sit at nearly the same place
// within their pages: a copy whose stores run a few bytes ahead of its loads,
// modulo the page size, stalls on every line (4K aliasing). Readers that
// place their reads to match start from one of these.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace symmatrix {

class PageBuffer {
public:
    static constexpr std::size_t pageSize = 4096;

    explicit PageBuffer(std::size_t size = 0) { resize(size); }

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

    // Keeps the bytes that stay; new bytes are undefined. Grows to at least
    // twice the old room, so that growing step by step costs linear time.
    void resize(std::size_t size)
    {
        if (size > room_) {
            const std::size_t room = roundUp(std::max(size, 2 * room_));
            Bytes grown(static_cast<char*>(std::aligned_alloc(pageSize, room)));
            if (!grown) throw std::bad_alloc();
            if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            room_ = room;
        }
        size_ = size;
    }

    static std::size_t roundUp(std::size_t n) { return (n + pageSize - 1) / pageSize * pageSize; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    using Bytes = std::unique_ptr<char[], Free>;

    Bytes bytes_;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

} // namespace symmatrix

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
//
// Each buffer is a mapping of its own, given back whole when it goes. From
// the heap, a freed buffer would stay in the process, counted as taken by
// every limit, and a reading that gives up on its threads would find less
// room than it had before it started them.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>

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
            void* p =
                ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc();
            Bytes grown(static_cast<char*>(p), Unmap{room});
            if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
            bytes_ = std::move(grown);
            room_ = room;
        }
        size_ = size;
    }

    static std::size_t roundUp(std::size_t n) { return (n + pageSize - 1) / pageSize * pageSize; }

private:
    struct Unmap {
        std::size_t bytes;
        void operator()(char* p) const { ::munmap(p, bytes); }
    };
    using Bytes = std::unique_ptr<char[], Unmap>;

    Bytes bytes_{nullptr, Unmap{0}};
    std::size_t size_ = 0;
    std::size_t room_ = 0;
};

} // namespace symmatrix

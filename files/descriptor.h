// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// An open file descriptor with one owner, closed exactly once.
//
// Every class of this room that holds a descriptor holds it as one of these,
// so a throw at any step closes it, and a close that must be checked (the
// last step of a save that writes in place) says how it failed.

#include <utility>

namespace symmatrix {

class Descriptor {
public:
    Descriptor() = default;
    // Takes fd, which may be -1 (none, as a failed open gives).
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives the descriptor up to the caller, who closes it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes it now: 0, or the errno of a close that failed, which for a
    // file on disk can mean its last bytes never got there. An interrupted
    // close counts as done, since Linux frees the descriptor all the same.
    int close() noexcept;
    // Closes it now where nothing can be lost any more, so a failure is moot.
    void reset() noexcept;

private:
    int fd_ = -1;
};

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/file_window.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace symmatrix {

namespace {

// The windows open at once, each in a slot the handler of SIGBUS looks
// through: a load opens one a thread, and runs on at most 16.
constexpr int slotCount = 64;

struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

Slot slots[slotCount];
struct sigaction previousHandler;
std::size_t pageBytes = 4096;

// A page of a window that is gone becomes a page of zeros, and the window
// lost; the touch that faulted then reads the zeros. Any other SIGBUS is
// left as it would have been without this handler. Only calls that are safe
// in a handler: mmap is one system call.
void onBusError(int signal, siginfo_t* info, void* context)
{
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code > 0) {
        for (Slot& slot : slots) {
            if (at < slot.begin.load(std::memory_order_acquire) ||
                at >= slot.end.load(std::memory_order_acquire))
                continue;
            void* page = reinterpret_cast<void*>(at / pageBytes * pageBytes);
            if (::mmap(page, pageBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                       0) == MAP_FAILED)
                break;
            slot.lost.store(true, std::memory_order_release);
            return;
        }
    }
    if ((previousHandler.sa_flags & SA_SIGINFO) != 0 && previousHandler.sa_sigaction != nullptr) {
        previousHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
        return;
    }
    // The default ends the process: at once for a fault, which comes again
    // when the handler returns; for a signal sent, by sending it again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    if (info->si_code <= 0) ::raise(SIGBUS);
}

// Installed with the first window, and kept: a later window must not find
// it gone.
bool installHandler()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        pageBytes = std::size_t(::sysconf(_SC_PAGESIZE));
        struct sigaction handler {};
        handler.sa_sigaction = onBusError;
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        ::sigemptyset(&handler.sa_mask);
        installed = ::sigaction(SIGBUS, &handler, &previousHandler) == 0;
    });
    return installed;
}

int takeSlot()
{
    for (int i = 0; i < slotCount; ++i) {
        bool free = false;
        if (slots[i].taken.compare_exchange_strong(free, true)) return i;
    }
    return -1;
}

} // namespace

bool FileWindow::open(int fd, std::uint64_t offset, std::size_t n, std::size_t made)
{
    close();
    if (n == 0 || !installHandler()) return false;
    const int slot = takeSlot();
    if (slot < 0) return false;
    const std::uint64_t start = offset / pageBytes * pageBytes;
    const auto lead = std::size_t(offset - start);
    const std::size_t bytes = lead + n;
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, off_t(start));
    if (p == MAP_FAILED) {
        slots[slot].taken.store(false);
        return false;
    }
    mapping_ = static_cast<char*>(p);
    mapped_ = bytes;
    slot_ = slot;
    Slot& s = slots[slot];
    s.lost.store(false, std::memory_order_relaxed);
    s.begin.store(reinterpret_cast<std::uintptr_t>(mapping_), std::memory_order_release);
    s.end.store(reinterpret_cast<std::uintptr_t>(mapping_) + bytes, std::memory_order_release);
#ifdef MADV_POPULATE_READ
    // Every page at once, in one call, instead of a fault every few pages;
    // one past the file's end fails the call, where a touch would fault.
    if (::madvise(mapping_, lead + std::min(made, n), MADV_POPULATE_READ) != 0 && errno != EINVAL) {
        close();
        return false;
    }
#endif
    data_ = mapping_ + lead;
    size_ = n;
    return true;
}

void FileWindow::close()
{
    if (!mapping_) return;
    // Out of the handler's sight before the addresses may be mapped again.
    // The end first: a slot between the two stores holds no address.
    Slot& s = slots[slot_];
    s.end.store(0, std::memory_order_release);
    s.begin.store(0, std::memory_order_release);
    ::munmap(mapping_, mapped_);
    s.taken.store(false, std::memory_order_release);
    mapping_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
    size_ = 0;
    slot_ = -1;
}

bool FileWindow::lost() const
{
    return slot_ >= 0 && slots[slot_].lost.load(std::memory_order_acquire);
}

} // namespace symmatrix

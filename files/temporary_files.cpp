// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/temporary_files.h"

#include "files/descriptor.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>

namespace symmatrix::detail {

namespace {

constexpr std::string_view tempPrefix = ".symmatrix-";
constexpr std::size_t tempSuffixLength = 6;

bool isTempName(std::string_view name)
{
    return name.size() == tempPrefix.size() + tempSuffixLength && name.starts_with(tempPrefix);
}

// One of ours: a regular file of our user with no other name.
bool mayBeOurs(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

} // namespace

std::string randomTempName(const std::string& folder)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[tempSuffixLength];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        // No entropy yet: the name need only differ from names in use, and
        // a taken one is simply tried again. Saves on several threads each
        // draw their own count.
        static std::atomic<std::uint64_t> counter{0};
        const std::uint64_t count = counter.fetch_add(1, std::memory_order_relaxed) + 1;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix =
            std::uint64_t(::getpid()) << 32 ^ std::uint64_t(now.tv_nsec) ^ count << 48;
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string name = folder + "/" + std::string(tempPrefix);
    for (const unsigned char b : bytes)
        name += letters[b % (sizeof letters - 1)];
    return name;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int lockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

void removeAbandonedTemps(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat named {};
        if (!isTempName(entry->d_name) ||
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !mayBeOurs(named))
            continue;
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        Descriptor file(::openat(dirFd, entry->d_name, O_RDONLY | flags));
        if (!file.isOpen()) file = Descriptor(::openat(dirFd, entry->d_name, O_WRONLY | flags));
        if (!file.isOpen()) continue;
        struct stat opened {};
        if (::fstat(file.get(), &opened) == 0 && mayBeOurs(opened) && lockNow(file.get()) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace symmatrix::detail

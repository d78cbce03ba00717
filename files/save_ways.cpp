// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/save_ways.h"

#include "errors/errors.h"
#include "files/paths.h"
#include "files/temporary_files.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace symmatrix::detail {

namespace {

// How writeAll meets a file that takes nothing for now.
enum class WhenFull { Fail, Wait };

// Writes all the bytes to fd, calling written(n) after each write that took n
// of them. A pipe or device that takes nothing for now is waited for, when
// asked, in slices that let progress stop the wait; else that is an error too.
template <class Written>
void writeAll(int fd, std::string_view bytes, WhenFull whenFull, const Progress* progress,
              Written&& written)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN || whenFull == WhenFull::Fail) throw IoError::system(errno);
            pollfd ready{fd, POLLOUT, 0};
            for (;;) {
                throwIfStopping(progress);
                const int got = ::poll(&ready, 1, 100);
                if (got > 0) break; // writable, or an error the next write reports
                if (got < 0 && errno != EINTR) throw IoError::system(errno);
            }
            continue;
        }
        written(std::size_t(n));
        bytes.remove_prefix(std::size_t(n));
    }
}

} // namespace

void WriteBack::after(int fd, std::uint64_t written) noexcept
{
    constexpr std::uint64_t step = std::uint64_t(8) << 20;
    if (written - from_ < step) return;
    ::sync_file_range(fd, off_t(from_), off_t(written - from_), SYNC_FILE_RANGE_WRITE);
    from_ = written;
}

ByRename::ByRename(std::string target, const Progress* progress)
    : SaveWay(progress), target_(std::move(target))
{
}

ByRename::~ByRename()
{
    // Unlinked while still locked, so that no other save takes it for a
    // cut-off one's.
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

int ByRename::create(const std::string& folder, mode_t mode)
{
    // Naming an unnamed file later takes its link under /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        file_ = Descriptor(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file_.isOpen()) {
            // Nobody else can have a file with no name: no failure to fear.
            lockNow(file_.get());
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(target_, attempt);
        auto open = [&] {
            file_ = Descriptor(
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
            return file_.isOpen() ? 0 : errno;
        };
        int err = open();
        if (err == EEXIST && namedAfterTarget(attempt) && removeIfAbandoned(name)) err = open();
        if (err == EEXIST) continue;
        if (err != 0) return err;
        // Another save may have taken the file for a cut-off one's before it
        // was locked.
        struct stat opened {
        }, named{};
        if (lockNow(file_.get()) != EWOULDBLOCK && ::fstat(file_.get(), &opened) == 0 &&
            ::stat(name.c_str(), &named) == 0 && sameFile(opened, named)) {
            tempPath_ = std::move(name);
            return 0;
        }
        file_.reset();
    }
    return EEXIST;
}

void ByRename::write(std::string_view bytes)
{
    throwIfStopping(progress_);
    writeAll(file_.get(), bytes, WhenFull::Fail, progress_, [&](std::size_t n) { written_ += n; });
    writeBack_.after(file_.get(), written_);
}

void ByRename::commit()
{
    throwIfStopping(progress_);
    if (::fsync(file_.get()) != 0) throw IoError::system(errno);
    throwIfStopping(progress_);
    if (tempPath_.empty()) name();
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throwPathError(errno, target_);
    tempPath_.clear();
    // Only now may the lock go; the content is on disk, so closing can't
    // fail it.
    file_.reset();
    // Make the rename itself durable.
    const Descriptor folder(::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.isOpen()) ::fsync(folder.get());
}

void ByRename::name()
{
    const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporaryName(target_, attempt);
        auto link = [&] {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                       ? 0
                       : errno;
        };
        int err = link();
        if (err == EEXIST && namedAfterTarget(attempt) && removeIfAbandoned(name)) err = link();
        if (err == 0) {
            tempPath_ = std::move(name);
            return;
        }
        if (err != EEXIST) throw IoError::system(err);
    }
    throw IoError::system(EEXIST);
}

InPlace::InPlace(Descriptor file, const struct stat& old, const Progress* progress)
    : SaveWay(progress), file_(std::move(file)), oldSize_(old.st_size)
{
}

InPlace::~InPlace()
{
    if (!file_.isOpen() || overwriting_) return;
    // What the reservation added to the old file's length goes again.
    struct stat st {};
    if (::fstat(file_.get(), &st) == 0 && st.st_size > oldSize_) {
        [[maybe_unused]] const int ignored = ::ftruncate(file_.get(), oldSize_);
    }
}

void InPlace::reserve(std::uint64_t bytes, const struct stat& old)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes > limit.rlim_cur)
        throw IoError::system(EFBIG);
    throwIfStopping(progress_);
    if (bytes != 0) allocate(bytes, old);
    throwIfStopping(progress_);
}

void InPlace::write(std::string_view bytes)
{
    if (!overwriting_) throwIfStopping(progress_);
    writeAll(file_.get(), bytes, WhenFull::Fail, progress_, [&](std::size_t n) {
        overwriting_ = true;
        written_ += n;
    });
    writeBack_.after(file_.get(), written_);
}

void InPlace::commit()
{
    if (!overwriting_) throwIfStopping(progress_);
    overwriting_ = true;
    if (::ftruncate(file_.get(), off_t(written_)) != 0 || ::fsync(file_.get()) != 0)
        throw IoError::system(errno);
    if (const int err = file_.close()) throw IoError::system(err);
}

void InPlace::allocate(std::uint64_t bytes, const struct stat& old)
{
    int err = 0;
    do
        err = ::posix_fallocate(file_.get(), 0, off_t(bytes));
    while (err == EINTR);
    if (err == 0) return;
    // Some network and FUSE file systems can't reserve (the C library's
    // own way round that would read the file, open here for writing only).
    // Refusing would leave such a file with no way to be saved, so the
    // save goes on when the free space covers what the file grows by; a
    // quota or another writer may still fill the disk while it is
    // overwritten.
    if (err != EOPNOTSUPP && err != EBADF && err != EINVAL && err != ENOSYS)
        throw IoError::system(err);
    struct statvfs fs {};
    if (::fstatvfs(file_.get(), &fs) != 0) return;
    const std::uint64_t held = std::uint64_t(old.st_blocks) * 512;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    if (bytes > held && bytes - held > free) throw IoError::system(ENOSPC);
}

AsStream::AsStream(Descriptor file, const Progress* progress)
    : SaveWay(progress), file_(std::move(file))
{
}

void AsStream::write(std::string_view bytes)
{
    throwIfStopping(progress_);
    writeAll(file_.get(), bytes, WhenFull::Wait, progress_, [](std::size_t) {});
}

void AsStream::commit()
{
    if (const int err = file_.close()) throw IoError::system(err);
}

} // namespace symmatrix::detail

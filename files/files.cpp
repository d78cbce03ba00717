// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/files.h"

#include "errors/errors.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

// How failures travel here: the system steps below the reader and the writer
// (links, locks, the new file, its attributes) give the errno of their
// failure, 0 when they worked, and leave the choice to their caller: a save
// that can't rename goes on in place, any other failure ends it. InputFile,
// FileWriter and the writer's three ways throw IoError. Nothing reports
// through errno itself.

namespace symmatrix {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An entry of /proc: its links (/proc/self/fd/1 and the like) lead to open
// files, which need not have a path at all.
bool onProc(const std::string& path)
{
    struct statfs fs {};
    return ::statfs(folderOf(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// The text of a link that names no path, such as "pipe:[1234]".
bool namesNoPath(std::string_view text)
{
    return text.empty() ||
           (text.find('/') == std::string_view::npos &&
            (text.find(":[") != std::string_view::npos || text.starts_with("anon_inode:")));
}

struct Target {
    std::string path;
    // Reached through an open file's link: opened as the path given, by the
    // kernel, and never replaced by a rename.
    bool throughOpenFile = false;
};

// Follows symbolic links to the file a save must replace, into target. A link
// whose target does not exist yet resolves to that target. On failure,
// target.path is the path that failed.
int resolveTarget(const std::string& path, Target& target)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (onProc(current)) {
            target = {path, true};
            return 0;
        }
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            const int err = errno;
            target = {current};
            return err == ENOENT ? 0 : err;
        }
        target = {current};
        if (!S_ISLNK(st.st_mode)) return 0;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n < 0) return errno;
        if (std::size_t(n) >= sizeof buffer) return ENAMETOOLONG;
        const std::string next(buffer, std::size_t(n));
        if (namesNoPath(next)) {
            target = {path, true};
            return 0;
        }
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    return ELOOP;
}

// The new content of a file being saved sits in the target's folder under a
// name of this prefix and six random characters, locked by its writer from
// before it has a name until after it has replaced the target.
constexpr std::string_view tempPrefix = ".symmatrix-";
constexpr std::size_t tempSuffixLength = 6;

bool isTempName(std::string_view name)
{
    return name.size() == tempPrefix.size() + tempSuffixLength && name.starts_with(tempPrefix);
}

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

// Takes the lock a save holds on its new file, without waiting; 0 or the errno.
int lockNow(int fd)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// One of ours: a regular file of our user with no other name.
bool mayBeOurs(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Removes the new files of saves that were cut off (the program killed, the
// machine down) before they replaced their target. A file whose lock can be
// had has no writer left; a lock that fails for any other reason (a file
// system without locks) leaves the file too, since only what is known to be
// abandoned may go. Another user's files are never touched. Best effort:
// whatever can't be removed stays.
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
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | flags);
        if (fd < 0) fd = ::openat(dirFd, entry->d_name, O_WRONLY | flags);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && mayBeOurs(opened) && lockNow(fd) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(opened, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

constexpr const char* accessAcl = "system.posix_acl_access";

// An extended attribute's value, into value.
int attributeOf(int fd, const char* name, std::string& value)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size < 0) return errno;
        value.assign(std::size_t(size) + 1, '\0');
        const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
        if (got >= 0) {
            value.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) return errno; // else it grew meanwhile
    }
    return ERANGE;
}

// The names of a file's extended attributes, each ended by a NUL, into names:
// none where the file system has no attributes.
int attributeNames(int fd, std::string& names)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            names.clear();
            return errno == EOPNOTSUPP ? 0 : errno;
        }
        names.assign(std::size_t(size) + 1, '\0');
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(std::size_t(got));
            return 0;
        }
        if (errno != ERANGE) return errno;
    }
    return ERANGE;
}

int copyUserAttributes(int from, int to)
{
    std::string names;
    if (const int err = attributeNames(from, names)) return err;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (!name.starts_with("user.")) continue;
        std::string value;
        if (const int err = attributeOf(from, name.c_str(), value)) {
            if (err == ENODATA) continue; // removed meanwhile
            return err;
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
    return 0;
}

// Gives the new file, still only its writer's, the old one's permissions,
// owner, group, ACL and user.* attributes; fails where any of them can't be
// kept. No step grants anyone more than the old file does: the permission
// bits are first narrowed to the old owner's read and write, which also
// closes the mask of an ACL the folder's default gave the new file; that ACL
// goes where the old file has none; the owner and group change while the
// group and others have nothing; the old ACL then sets every bit as it was
// (its mask becomes the group bits), and the last chmod, whose group bits
// are that same mask, only adds the set-id and sticky bits.
int keepAttributes(int from, const struct stat& old, int to)
{
    if (const int err = copyUserAttributes(from, to)) return err;
    std::string acl;
    // Why the old file has no ACL, 0 when it has one.
    const int noAcl = attributeOf(from, accessAcl, acl);
    if (noAcl != 0 && noAcl != ENODATA && noAcl != EOPNOTSUPP) return noAcl;

    if (::fchmod(to, old.st_mode & 0600) != 0) return errno;
    if (noAcl && ::fremovexattr(to, accessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
        return errno;
    struct stat now {};
    if (::fstat(to, &now) != 0) return errno;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        // Only root may give a file away, and only to a group of one's own.
        if (::fchown(to, now.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                     now.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) != 0)
            return errno;
    }
    if (!noAcl && ::fsetxattr(to, accessAcl, acl.data(), acl.size(), 0) != 0) return errno;
    return ::fchmod(to, old.st_mode & 07777) == 0 ? 0 : errno;
}

int closeChecked(int& fd)
{
    const int result = ::close(fd);
    fd = -1;
    return result == 0 || errno == EINTR ? 0 : errno;
}

} // namespace

void throwPathError(int err, const std::string& path)
{
    if (err == ENOENT && !isFolder(folderOf(path))) err = ENOTDIR;
    throw IoError::system(err);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

InputFile::InputFile(const std::string& path)
{
    // Without O_NONBLOCK, opening a pipe would wait for its writer with no way
    // to stop; the reading waits instead, where a stop request is seen.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) throwPathError(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        throw IoError::system(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw IoError::system(EISDIR);
    }
    if (S_ISREG(st.st_mode)) {
        // Plain blocking reads for a file on disk; pipes and devices stay
        // non-blocking, so that a wait for them is one the reader can end.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        size_ = std::uint64_t(st.st_size);
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
}

InputFile InputFile::standardInput()
{
    InputFile in;
    in.fd_ = STDIN_FILENO;
    in.owned_ = false;
    struct stat st {};
    if (::fstat(in.fd_, &st) != 0) throw IoError::system(errno);
    if (S_ISDIR(st.st_mode)) throw IoError::system(EISDIR);
    if (S_ISREG(st.st_mode)) {
        // What is left of it from the current offset.
        const off_t at = ::lseek(in.fd_, 0, SEEK_CUR);
        if (at >= 0 && at <= st.st_size) in.size_ = std::uint64_t(st.st_size - at);
    }
    return in;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), owned_(other.owned_), size_(other.size_)
{
}

InputFile::~InputFile()
{
    if (fd_ >= 0 && owned_) ::close(fd_);
}

// The three ways a save writes, behind one interface. Each owns its files,
// and when it goes before its commit() is done, it gives up what it began:
// the target stays as it was wherever that can still be had.
class detail::SaveWay {
public:
    explicit SaveWay(const Progress* progress) : progress_(progress) {}
    virtual ~SaveWay() = default;
    SaveWay(const SaveWay&) = delete;
    SaveWay& operator=(const SaveWay&) = delete;

    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;

protected:
    const Progress* const progress_;
};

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

// Asks the kernel to start putting what was written to a file on disk every
// few megabytes, while the rest is still being made, so that the flush of the
// commit finds little left to do. Only a hint: its failure changes nothing,
// the flush still decides.
class WriteBack {
public:
    void after(int fd, std::uint64_t written) noexcept
    {
        constexpr std::uint64_t step = std::uint64_t(8) << 20;
        if (written - from_ < step) return;
        ::sync_file_range(fd, off_t(from_), off_t(written - from_), SYNC_FILE_RANGE_WRITE);
        from_ = written;
    }

private:
    std::uint64_t from_ = 0;
};

// A new file in the target's folder, flushed and renamed over the target by
// commit().
class ByRename final : public detail::SaveWay {
public:
    ByRename(std::string target, const Progress* progress)
        : SaveWay(progress), target_(std::move(target))
    {
    }

    ~ByRename() override
    {
        // Unlinked while still locked, so no clean-up of another save races it.
        if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }

    int fd() const { return fd_; }

    // Opens the new file, locked, in folder; 0 or the errno of the failure. It
    // has no name while it is written where the file system allows, so a
    // cut-off save leaves nothing behind; else it gets its name at once.
    //
    // A lock another save's clean-up holds means that clean-up is removing
    // the file: another name is tried. A lock that fails otherwise (a file
    // system without locks) does not stop the save: the clean-up removes only
    // what it can lock, so there it removes nothing, and should the file still
    // go, the rename fails and the old file stays.
    int create(const std::string& folder, mode_t mode)
    {
        // Naming an unnamed file later takes its link under /proc.
        if (::access("/proc/self/fd", X_OK) == 0) {
            fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                // Nobody else can have a file with no name: no failure to fear.
                lockNow(fd_);
                tempFolder_ = folder;
                return 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
        }

        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = randomTempName(folder);
            fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
            if (fd_ < 0) {
                if (errno == EEXIST) continue;
                return errno;
            }
            // Another save's clean-up may have taken the file before it was
            // locked.
            struct stat opened {
            }, named{};
            if (lockNow(fd_) != EWOULDBLOCK && ::fstat(fd_, &opened) == 0 &&
                ::stat(name.c_str(), &named) == 0 && sameFile(opened, named)) {
                tempPath_ = std::move(name);
                return 0;
            }
            ::close(fd_);
            fd_ = -1;
        }
        return EEXIST;
    }

    void write(std::string_view bytes) override
    {
        throwIfStopping(progress_);
        writeAll(fd_, bytes, WhenFull::Fail, progress_, [&](std::size_t n) { written_ += n; });
        writeBack_.after(fd_, written_);
    }

    void commit() override
    {
        throwIfStopping(progress_);
        if (::fsync(fd_) != 0) throw IoError::system(errno);
        throwIfStopping(progress_);
        if (tempPath_.empty()) name();
        if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throwPathError(errno, target_);
        tempPath_.clear();
        // Only now may the lock go; the content is on disk, so closing can't
        // fail it.
        ::close(fd_);
        fd_ = -1;
        // Make the rename itself durable.
        const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }

private:
    // Gives the unnamed new file its name in the target's folder.
    void name()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = randomTempName(tempFolder_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                tempPath_ = std::move(name);
                return;
            }
            if (errno != EEXIST) throw IoError::system(errno);
        }
        throw IoError::system(EEXIST);
    }

    const std::string target_;
    std::string tempFolder_; // set while the new file has no name
    std::string tempPath_;   // set while it has one
    int fd_ = -1;
    std::uint64_t written_ = 0;
    WriteBack writeBack_;
};

// The old file overwritten where it is: nothing of it is touched until its
// new size is reserved, and a stop is honoured only until then, since a file
// partly overwritten must be finished.
class InPlace final : public detail::SaveWay {
public:
    // Takes fd, open on the old file.
    InPlace(int fd, const struct stat& old, const Progress* progress)
        : SaveWay(progress), fd_(fd), oldSize_(old.st_size)
    {
    }

    ~InPlace() override
    {
        if (fd_ < 0) return;
        if (!overwriting_) {
            // What the reservation added to the old file's length goes again.
            struct stat st {};
            if (::fstat(fd_, &st) == 0 && st.st_size > oldSize_) {
                [[maybe_unused]] const int ignored = ::ftruncate(fd_, oldSize_);
            }
        }
        ::close(fd_);
    }

    // Reserves the new content's bytes, so that a full disk or the file size
    // limit refuses the save with the old content whole.
    void reserve(std::uint64_t bytes, const struct stat& old)
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            bytes > limit.rlim_cur)
            throw IoError::system(EFBIG);
        throwIfStopping(progress_);
        if (bytes != 0) allocate(bytes, old);
        throwIfStopping(progress_);
    }

    void write(std::string_view bytes) override
    {
        if (!overwriting_) throwIfStopping(progress_);
        writeAll(fd_, bytes, WhenFull::Fail, progress_, [&](std::size_t n) {
            overwriting_ = true;
            written_ += n;
        });
        writeBack_.after(fd_, written_);
    }

    void commit() override
    {
        if (!overwriting_) throwIfStopping(progress_);
        overwriting_ = true;
        if (::ftruncate(fd_, off_t(written_)) != 0 || ::fsync(fd_) != 0)
            throw IoError::system(errno);
        if (const int err = closeChecked(fd_)) throw IoError::system(err);
    }

private:
    void allocate(std::uint64_t bytes, const struct stat& old)
    {
        int err = 0;
        do
            err = ::posix_fallocate(fd_, 0, off_t(bytes));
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
        if (::fstatvfs(fd_, &fs) != 0) return;
        const std::uint64_t held = std::uint64_t(old.st_blocks) * 512;
        const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
        if (bytes > held && bytes - held > free) throw IoError::system(ENOSPC);
    }

    int fd_;
    const std::int64_t oldSize_;
    std::uint64_t written_ = 0;
    bool overwriting_ = false; // once the first byte is written
    WriteBack writeBack_;
};

// A device or a pipe, which takes the bytes as they come. It stays
// non-blocking, so that every wait for it can see a stop request.
class AsStream final : public detail::SaveWay {
public:
    AsStream(int fd, const Progress* progress) : SaveWay(progress), fd_(fd) {}
    ~AsStream() override
    {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::string_view bytes) override
    {
        throwIfStopping(progress_);
        writeAll(fd_, bytes, WhenFull::Wait, progress_, [](std::size_t) {});
    }

    void commit() override
    {
        if (const int err = closeChecked(fd_)) throw IoError::system(err);
    }

private:
    int fd_;
};

// An open file that is closed when this goes, unless it was taken.
class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    int take() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::unique_ptr<detail::SaveWay> inPlace(OpenFile& old, const struct stat& st,
                                         const std::function<std::uint64_t()>& size,
                                         const Progress* progress)
{
    auto way = std::make_unique<InPlace>(old.take(), st, progress);
    way->reserve(size(), st);
    return way;
}

// Chooses how the save to path writes (see FileWriter) and starts it.
std::unique_ptr<detail::SaveWay> startSave(const std::string& path,
                                           const std::function<std::uint64_t()>& size,
                                           const Progress* progress)
{
    Target target;
    if (const int err = resolveTarget(path, target)) throwPathError(err, target.path);
    const std::string folder = folderOf(target.path);
    // Refuse what a plain overwrite would refuse, before anything is written.
    // Not blocking, so that a pipe nobody reads fails at once (ENXIO) rather
    // than waiting for a reader.
    OpenFile old(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (old.fd() < 0) {
        if (errno != ENOENT || target.throughOpenFile) throwPathError(errno, target.path);
        removeAbandonedTemps(folder);
        auto renamed = std::make_unique<ByRename>(target.path, progress);
        // Asked for as any new file is, so the umask or the folder's default
        // ACL decide its permissions.
        if (const int err = renamed->create(folder, 0666)) throwPathError(err, target.path);
        return renamed;
    }
    struct stat st {};
    if (::fstat(old.fd(), &st) != 0) throw IoError::system(errno);
    if (!S_ISREG(st.st_mode)) return std::make_unique<AsStream>(old.take(), progress);
    ::fcntl(old.fd(), F_SETFL, ::fcntl(old.fd(), F_GETFL) & ~O_NONBLOCK);
    // A rename would put a new file under one name only, or none at all for a
    // file reached through an open file's link.
    if (target.throughOpenFile || st.st_nlink > 1) return inPlace(old, st, size, progress);

    removeAbandonedTemps(folder);
    auto renamed = std::make_unique<ByRename>(target.path, progress);
    if (const int err = renamed->create(folder, 0600)) {
        if (err != EACCES && err != EPERM && err != EROFS) throwPathError(err, target.path);
        return inPlace(old, st, size, progress);
    }
    if (keepAttributes(old.fd(), st, renamed->fd()) != 0) {
        renamed.reset();
        return inPlace(old, st, size, progress);
    }
    return renamed;
}

} // namespace

FileWriter::FileWriter(const std::string& path, const std::function<std::uint64_t()>& size,
                       const Progress* progress)
{
    if (path.empty()) throw IoError::system(ENOENT);
    throwIfStopping(progress);
    way_ = startSave(path, size, progress);
}

FileWriter::~FileWriter() = default;

void FileWriter::write(std::string_view bytes)
{
    way_->write(bytes);
}

void FileWriter::commit()
{
    way_->commit();
}

} // namespace symmatrix

#include "files/files.h"

#include "errors/errors.h"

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

// How failures travel here: a step that can fail gives the errno of its
// failure, 0 when it worked, and its caller decides (a save that can't rename
// goes on in place; any other failure ends it). Only InputFile and
// FileWriter throw, IoError, and nothing reports through errno itself.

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
        // a taken one is simply tried again.
        static std::uint64_t counter = 0;
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix =
            std::uint64_t(::getpid()) << 32 ^ std::uint64_t(now.tv_nsec) ^ ++counter << 48;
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

FileWriter::FileWriter(const std::string& path, const std::function<std::uint64_t()>& size,
                       const Progress* progress)
    : progress_(progress)
{
    if (path.empty()) throw IoError::system(ENOENT);
    throwIfStopping(progress_);
    try {
        start(path, size);
    } catch (...) {
        abandon();
        throw;
    }
}

void FileWriter::start(const std::string& path, const std::function<std::uint64_t()>& size)
{
    Target target;
    if (const int err = resolveTarget(path, target)) throwPathError(err, target.path);
    target_ = target.path;
    // Refuse what a plain overwrite would refuse, before anything is written.
    // Not blocking, so that a pipe nobody reads fails at once (ENXIO) rather
    // than waiting for a reader.
    targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (targetFd_ < 0) {
        if (errno != ENOENT || target.throughOpenFile) throwPathError(errno, target_);
        startNewFile();
        return;
    }
    struct stat st {};
    if (::fstat(targetFd_, &st) != 0) throw IoError::system(errno);
    if (!S_ISREG(st.st_mode)) {
        // A device or a pipe takes the bytes as they come; it stays
        // non-blocking, so that every wait for it can see a stop request.
        mode_ = Mode::Stream;
        fd_ = std::exchange(targetFd_, -1);
        return;
    }
    ::fcntl(targetFd_, F_SETFL, ::fcntl(targetFd_, F_GETFL) & ~O_NONBLOCK);
    // A rename would put a new file under one name only, or none at all for a
    // file reached through an open file's link.
    if (target.throughOpenFile || st.st_nlink > 1) return startInPlace(st, size);

    const std::string folder = folderOf(target_);
    removeAbandonedTemps(folder);
    if (const int err = createTemp(folder, 0600)) {
        if (err != EACCES && err != EPERM && err != EROFS) throwPathError(err, target_);
        return startInPlace(st, size);
    }
    if (keepAttributes(targetFd_, st, fd_) != 0) {
        dropTemp();
        return startInPlace(st, size);
    }
    ::close(targetFd_);
    targetFd_ = -1;
}

void FileWriter::startNewFile()
{
    const std::string folder = folderOf(target_);
    removeAbandonedTemps(folder);
    // Asked for as any new file is, so the umask or the folder's default ACL
    // decide its permissions.
    if (const int err = createTemp(folder, 0666)) throwPathError(err, target_);
}

// Prepares to overwrite the old file where it is: nothing of it is touched
// until its new size is reserved.
void FileWriter::startInPlace(const struct stat& old, const std::function<std::uint64_t()>& size)
{
    mode_ = Mode::InPlace;
    fd_ = std::exchange(targetFd_, -1);
    oldSize_ = old.st_size;
    const std::uint64_t bytes = size();
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes > limit.rlim_cur)
        throw IoError::system(EFBIG);
    throwIfStopping(progress_);
    reserve(bytes, old);
    throwIfStopping(progress_);
}

void FileWriter::reserve(std::uint64_t bytes, const struct stat& old)
{
    if (bytes == 0) return;
    int err = 0;
    do
        err = ::posix_fallocate(fd_, 0, off_t(bytes));
    while (err == EINTR);
    if (err == 0) return;
    // Some network and FUSE file systems can't reserve (the C library's own
    // way round that would read the file, open here for writing only). Refusing
    // would leave such a file with no way to be saved, so the save goes on
    // when the free space covers what the file grows by; a quota or another
    // writer may still fill the disk while it is overwritten.
    if (err != EOPNOTSUPP && err != EBADF && err != EINVAL && err != ENOSYS)
        throw IoError::system(err);
    struct statvfs fs {};
    if (::fstatvfs(fd_, &fs) != 0) return;
    const std::uint64_t held = std::uint64_t(old.st_blocks) * 512;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    if (bytes > held && bytes - held > free) throw IoError::system(ENOSPC);
}

// Opens the new file, locked, and gives 0 or the errno of the failure. It has
// no name while it is written where the file system allows, so a cut-off save
// leaves nothing behind; else it gets its name at once.
//
// A lock another save's clean-up holds means that clean-up is removing the
// file: another name is tried. A lock that fails otherwise (a file system
// without locks) does not stop the save: the clean-up removes only what it
// can lock, so there it removes nothing, and should the file still go, the
// rename fails and the old file stays.
int FileWriter::createTemp(const std::string& folder, mode_t mode)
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
        // Another save's clean-up may have taken the file before it was locked.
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

void FileWriter::dropTemp()
{
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    tempFolder_.clear();
    ::close(fd_);
    fd_ = -1;
}

// Gives the unnamed new file its name in the target's folder.
void FileWriter::nameTemp()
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

void FileWriter::abandon() noexcept
{
    if (mode_ == Mode::InPlace && fd_ >= 0 && !overwriting_) {
        // What the reservation added to the old file's length goes again.
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_size > oldSize_) {
            [[maybe_unused]] const int ignored = ::ftruncate(fd_, oldSize_);
        }
    }
    // Unlinked while still locked, so no clean-up of another save races it.
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (fd_ >= 0) ::close(fd_);
    if (targetFd_ >= 0) ::close(targetFd_);
    fd_ = targetFd_ = -1;
}

FileWriter::~FileWriter()
{
    abandon();
}

// Waits, in slices that let a stop request be seen, until a pipe or device
// takes more bytes.
void FileWriter::waitWritable()
{
    pollfd ready{fd_, POLLOUT, 0};
    for (;;) {
        throwIfStopping(progress_);
        const int n = ::poll(&ready, 1, 100);
        if (n > 0) return; // writable, or an error the next write reports
        if (n < 0 && errno != EINTR) throw IoError::system(errno);
    }
}

void FileWriter::write(std::string_view bytes)
{
    // In place, a stop is honoured only while the old content is untouched:
    // a file partly overwritten must be finished.
    if (!overwriting_) throwIfStopping(progress_);
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN && mode_ == Mode::Stream) {
                waitWritable();
                continue;
            }
            throw IoError::system(errno);
        }
        if (mode_ == Mode::InPlace) overwriting_ = true;
        written_ += std::uint64_t(n);
        bytes.remove_prefix(std::size_t(n));
    }
    startWriteBack();
}

// Asks the kernel to start putting what was written so far on disk while the
// rest is still being made, so that the flush in commit() finds little left
// to do. Only a hint: its failure changes nothing, the flush still decides.
void FileWriter::startWriteBack() noexcept
{
    constexpr std::uint64_t step = std::uint64_t(8) << 20;
    if (mode_ == Mode::Stream || written_ - writeBackFrom_ < step) return;
    ::sync_file_range(fd_, off_t(writeBackFrom_), off_t(written_ - writeBackFrom_),
                      SYNC_FILE_RANGE_WRITE);
    writeBackFrom_ = written_;
}

void FileWriter::commit()
{
    if (mode_ == Mode::Stream) {
        if (const int err = closeChecked(fd_)) throw IoError::system(err);
        return;
    }
    if (mode_ == Mode::InPlace) {
        if (!overwriting_) throwIfStopping(progress_);
        overwriting_ = true;
        if (::ftruncate(fd_, off_t(written_)) != 0 || ::fsync(fd_) != 0)
            throw IoError::system(errno);
        if (const int err = closeChecked(fd_)) throw IoError::system(err);
        return;
    }
    throwIfStopping(progress_);
    if (::fsync(fd_) != 0) throw IoError::system(errno);
    throwIfStopping(progress_);
    if (tempPath_.empty()) nameTemp();
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throwPathError(errno, target_);
    tempPath_.clear();
    // Only now may the lock go; the content is on disk, so closing can't fail it.
    ::close(fd_);
    fd_ = -1;
    // Make the rename itself durable.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace symmatrix

#include "files.h"

#include "errors.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// Follows symbolic links to the file a save must replace. A link whose target
// does not exist yet resolves to that target.
std::string resolveLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            throwPathError(errno, current);
        }
        if (!S_ISLNK(st.st_mode)) return current;
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink(current.c_str(), buffer, sizeof buffer);
        if (n < 0 || std::size_t(n) >= sizeof buffer) throwPathError(n < 0 ? errno : ENAMETOOLONG, current);
        std::string next(buffer, std::size_t(n));
        current = next[0] == '/' ? next : folderOf(current) + "/" + next;
    }
    throw IoError::system(ELOOP);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix = std::uint64_t(::getpid()) << 32 ^ std::uint64_t(now.tv_nsec) ^ ++counter << 48;
        for (unsigned char& b : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string name = folder + "/" + std::string(tempPrefix);
    for (const unsigned char b : bytes) name += letters[b % (sizeof letters - 1)];
    return name;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Removes the new files of saves that were cut off (the program killed, the
// machine down) before they replaced their target. A file whose lock can be
// had has no writer left. Best effort: whatever can't be removed stays.
void removeAbandonedTemps(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat named {};
        if (!isTempName(entry->d_name) || ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode))
            continue;
        int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) fd = ::openat(dirFd, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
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

bool FileExists(const std::string& path)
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

FileWriter::FileWriter(const std::string& path, const std::function<std::uint64_t()>&, const Progress*)
{
    if (path.empty()) throw IoError::system(ENOENT);
    target_ = resolveLinks(path);

    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        targetIsRegular_ = false;
        openInPlace();
        return;
    }
    if (exists) {
        // Refuse what a plain overwrite would refuse, before anything is written.
        const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) throwPathError(errno, target_);
        ::close(probe);
    }

    const std::string folder = folderOf(target_);
    removeAbandonedTemps(folder);
    if (const int err = createTemp(folder)) {
        if (err == EACCES || err == EPERM || err == EROFS) {
            openInPlace();
            return;
        }
        throwPathError(err, target_);
    }
    if (exists) {
        // Best effort: only root may hand a file to another owner.
        [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        ::fchmod(fd_, 0666 & ~currentUmask());
    }
}

// Opens the new file, locked, and gives 0 or the errno of the failure. It has
// no name while it is written where the file system allows, so a cut-off save
// leaves nothing behind; else it gets its name at once.
int FileWriter::createTemp(const std::string& folder)
{
    // Naming an unnamed file later takes its link under /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX);
            tempFolder_ = folder;
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }

    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = randomTempName(folder);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd_ < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        ::flock(fd_, LOCK_EX);
        // Another save's clean-up may have taken the file before it was locked.
        struct stat opened {}, named {};
        if (::fstat(fd_, &opened) == 0 && ::stat(name.c_str(), &named) == 0 && sameFile(opened, named)) {
            tempPath_ = std::move(name);
            return 0;
        }
        ::close(fd_);
        fd_ = -1;
    }
    return EEXIST;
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

void FileWriter::openInPlace()
{
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) throwPathError(errno, target_);
}

FileWriter::~FileWriter()
{
    // Unlinked while still locked, so no clean-up of another save races it.
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

void FileWriter::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IoError::system(errno);
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

void FileWriter::commit()
{
    if (tempFolder_.empty() && tempPath_.empty()) {
        // In place: the target is all there is.
        if (targetIsRegular_ && ::fsync(fd_) != 0) throw IoError::system(errno);
        if (const int err = closeChecked(fd_)) throw IoError::system(err);
        return;
    }
    if (::fsync(fd_) != 0) throw IoError::system(errno);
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

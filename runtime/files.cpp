#include "files.h"

#include "errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throwPathError(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw IoError::system(EISDIR);
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

InputFile::~InputFile()
{
    if (fd_ >= 0) ::close(fd_);
}

FileWriter::FileWriter(const std::string& path)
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

    std::string pattern = folderOf(target_) + "/.symmatrix-XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == EACCES || errno == EPERM || errno == EROFS) {
            openInPlace();
            return;
        }
        throwPathError(errno, target_);
    }
    tempPath_ = pattern;
    if (exists) {
        // Best effort: only root may hand a file to another owner.
        [[maybe_unused]] const int ignored = ::fchown(fd_, st.st_uid, st.st_gid);
        ::fchmod(fd_, st.st_mode & 07777);
    } else {
        ::fchmod(fd_, 0666 & ~currentUmask());
    }
}

void FileWriter::openInPlace()
{
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) throwPathError(errno, target_);
}

FileWriter::~FileWriter()
{
    if (fd_ >= 0) ::close(fd_);
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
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
    if (targetIsRegular_ && ::fsync(fd_) != 0) throw IoError::system(errno);
    if (const int err = closeChecked(fd_)) throw IoError::system(err);
    if (tempPath_.empty()) return;
    if (::rename(tempPath_.c_str(), target_.c_str()) != 0) throwPathError(errno, target_);
    tempPath_.clear();
    // Make the rename itself durable; the new content is already on disk.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace symmatrix

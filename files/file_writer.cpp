// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/file_writer.h"

#include "errors/errors.h"
#include "files/descriptor.h"
#include "files/kept_attributes.h"
#include "files/paths.h"
#include "files/save_target.h"
#include "files/save_ways.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace symmatrix {

namespace {

using detail::SaveWay;

std::unique_ptr<SaveWay> inPlace(Descriptor& old, const struct stat& st,
                                 const std::function<std::uint64_t()>& size,
                                 const Progress* progress)
{
    auto way = std::make_unique<detail::InPlace>(std::move(old), st, progress);
    way->reserve(size(), st);
    return way;
}

// Chooses how the save to path writes (see FileWriter) and starts it.
std::unique_ptr<SaveWay> startSave(const std::string& path,
                                   const std::function<std::uint64_t()>& size,
                                   const Progress* progress)
{
    detail::SaveTarget target;
    if (const int err = detail::resolveSaveTarget(path, target)) throwPathError(err, target.path);
    // A regular file that this process already holds open for writing
    // (/dev/stdout onto a file, /dev/fd/3) takes the bytes through that
    // descriptor, at its offset: what was written before them stays, and an
    // appended file is appended to. Opened again by its path, it would be
    // written from its start and cut off after the matrix.
    if (target.ownDescriptor >= 0) {
        struct stat held {};
        const int flags = ::fcntl(target.ownDescriptor, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
            ::fstat(target.ownDescriptor, &held) == 0 && S_ISREG(held.st_mode)) {
            Descriptor shared(::fcntl(target.ownDescriptor, F_DUPFD_CLOEXEC, 0));
            if (!shared.isOpen()) throw IoError::system(errno);
            return std::make_unique<detail::AsStream>(std::move(shared), progress);
        }
    }
    const std::string folder = detail::folderOf(target.path);
    // Refuse what a plain overwrite would refuse, before anything is written.
    // Not blocking, so that a pipe nobody reads fails at once (ENXIO) rather
    // than waiting for a reader.
    Descriptor old(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!old.isOpen()) {
        if (errno != ENOENT || target.throughOpenFile) throwPathError(errno, target.path);
        auto renamed = std::make_unique<detail::ByRename>(target.path, progress);
        // Asked for as any new file is, so the umask or the folder's default
        // ACL decide its permissions.
        if (const int err = renamed->create(folder, 0666)) throwPathError(err, target.path);
        return renamed;
    }
    struct stat st {};
    if (::fstat(old.get(), &st) != 0) throw IoError::system(errno);
    if (!S_ISREG(st.st_mode)) return std::make_unique<detail::AsStream>(std::move(old), progress);
    ::fcntl(old.get(), F_SETFL, ::fcntl(old.get(), F_GETFL) & ~O_NONBLOCK);
    // A rename would put a new file under one name only, or none at all for a
    // file reached through an open file's link.
    if (target.throughOpenFile || st.st_nlink > 1) return inPlace(old, st, size, progress);

    auto renamed = std::make_unique<detail::ByRename>(target.path, progress);
    if (const int err = renamed->create(folder, 0600)) {
        if (err != EACCES && err != EPERM && err != EROFS) throwPathError(err, target.path);
        return inPlace(old, st, size, progress);
    }
    if (detail::keepAttributes(old.get(), st, renamed->fd()) != 0) {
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

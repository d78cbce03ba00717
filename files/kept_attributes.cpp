// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/kept_attributes.h"

#include <cerrno>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

namespace symmatrix::detail {

namespace {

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

} // namespace

// The permission bits are first narrowed to the old owner's read and write,
// which also closes the mask of an ACL the folder's default gave the new
// file; that ACL goes where the old file has none; the owner and group change
// while the group and others have nothing; the old ACL then sets every bit as
// it was (its mask becomes the group bits), and the last chmod, whose group
// bits are that same mask, only adds the set-id and sticky bits.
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

} // namespace symmatrix::detail

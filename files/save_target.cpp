// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/save_target.h"

#include "files/paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace symmatrix::detail {

namespace {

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

// The descriptor of this process that path, an entry of /proc, names: an
// entry of /proc/PID/fd or of /proc/PID/task/TID/fd, PID being this
// process's (what /proc/self and /proc/thread-self lead to), or -1.
int ownDescriptorOf(const std::string& path)
{
    char folder[PATH_MAX];
    if (::realpath(folderOf(path).c_str(), folder) == nullptr) return -1;
    const std::string own = "/proc/" + std::to_string(::getpid());
    const std::string_view f(folder);
    const bool ours = f == own + "/fd" || (f.starts_with(own + "/task/") && f.ends_with("/fd"));
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    if (!ours || name.empty() || name.size() > 9) return -1;
    int fd = 0;
    for (const char c : name) {
        if (c < '0' || c > '9') return -1;
        fd = fd * 10 + (c - '0');
    }
    return fd;
}

} // namespace

int resolveSaveTarget(const std::string& path, SaveTarget& target)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (onProc(current)) {
            target = {path, true, ownDescriptorOf(current)};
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

} // namespace symmatrix::detail

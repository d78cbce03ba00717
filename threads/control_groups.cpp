// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "threads/control_groups.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace symmatrix {

namespace detail {

std::string_view readSmallFile(const char* path, char (&buffer)[16384])
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
        if (got <= 0) break;
        size += std::size_t(got);
        if (size == sizeof buffer) break;
    }
    ::close(fd);
    return {buffer, size};
}

std::optional<std::uint64_t> leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + std::uint64_t(text[i] - '0');
    return value;
}

} // namespace detail

namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool listsController(std::string_view controllers, std::string_view controller)
{
    for (std::size_t from = 0; from <= controllers.size();) {
        std::size_t comma = controllers.find(',', from);
        if (comma == std::string_view::npos) comma = controllers.size();
        if (controllers.substr(from, comma - from) == controller) return true;
        from = comma + 1;
    }
    return false;
}

// The folders of the group at path and of each group above it, in the tree
// mounted at mount.
void addGroupAndParents(const std::string& mount, std::string path, bool unified,
                        std::vector<ControlGroupFolder>& folders)
{
    for (;;) {
        const std::string folder = mount + (path == "/" ? "" : path);
        if (isFolder(folder)) folders.push_back({folder, unified});
        if (path.empty() || path == "/") return;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

// The processors of one group's quota, or nullopt when it sets none.
std::optional<unsigned> quotaOf(const ControlGroupFolder& group)
{
    char buffer[16384];
    std::optional<std::uint64_t> quota, period;
    if (group.unified) {
        // "max 100000" or "200000 100000": the quota, then the period.
        const std::string_view max =
            detail::readSmallFile((group.path + "/cpu.max").c_str(), buffer);
        quota = detail::leadingNumber(max);
        const std::size_t space = max.find(' ');
        if (space != std::string_view::npos) period = detail::leadingNumber(max.substr(space));
    } else {
        // A quota of -1 is none.
        quota = detail::leadingNumber(
            detail::readSmallFile((group.path + "/cpu.cfs_quota_us").c_str(), buffer));
        period = detail::leadingNumber(
            detail::readSmallFile((group.path + "/cpu.cfs_period_us").c_str(), buffer));
    }
    if (!quota || !period || *period == 0) return std::nullopt;
    // A part of a processor still needs a thread of its own to use it.
    const std::uint64_t processors = (*quota + *period - 1) / *period;
    return unsigned(std::clamp<std::uint64_t>(processors, 1, 1u << 20));
}

} // namespace

ControlGroupView ownControlGroups()
{
    char buffer[16384];
    return {std::string(detail::readSmallFile("/proc/self/cgroup", buffer)), "/sys/fs/cgroup"};
}

std::vector<ControlGroupFolder> controlGroupFolders(const ControlGroupView& view,
                                                    std::string_view controller)
{
    std::vector<ControlGroupFolder> folders;
    const std::string_view lines = view.memberships;
    std::size_t at = 0;
    while (at < lines.size()) {
        std::size_t lf = lines.find('\n', at);
        if (lf == std::string_view::npos) lf = lines.size();
        const std::string_view line = lines.substr(at, lf - at);
        at = lf + 1;
        // id:controllers:path
        const std::size_t c1 = line.find(':');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1);
        const std::string path(line.substr(c2 + 1));
        if (line.substr(0, c1) == "0" && controllers.empty()) {
            // The unified tree is mounted at the root, or beside the
            // controllers' own trees where both versions are in use.
            addGroupAndParents(view.root, path, true, folders);
            addGroupAndParents(view.root + "/unified", path, true, folders);
        } else if (listsController(controllers, controller)) {
            // A tree of several controllers is mounted under their joined
            // names, usually with a link for each.
            std::string mount = view.root + "/" + std::string(controller);
            if (!isFolder(mount)) mount = view.root + "/" + std::string(controllers);
            addGroupAndParents(mount, path, false, folders);
        }
    }
    return folders;
}

std::optional<unsigned> cpuQuotaProcessors(const ControlGroupView& view)
{
    std::optional<unsigned> least;
    for (const ControlGroupFolder& group : controlGroupFolders(view, "cpu")) {
        const std::optional<unsigned> processors = quotaOf(group);
        if (processors && (!least || *processors < *least)) least = processors;
    }
    return least;
}

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "files/paths.h"

#include "errors/errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace symmatrix {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    // A link to a folder counts as one; a failed stat counts as no folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string detail::folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // Cutting at 0 would leave an empty string for "/name".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    // A link whose target is missing counts as absent; pipes and devices count as files.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void throwPathError(int err, const std::string& path)
{
    // For "a/b" without folder "a", ENOENT becomes ENOTDIR.
    if (err == ENOENT && !isFolder(detail::folderOf(path))) err = ENOTDIR;
    throw IoError::system(err);
}

} // namespace symmatrix

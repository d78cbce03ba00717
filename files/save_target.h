// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Which file a save must replace, given the name the user gave.
//
// Symbolic links are followed, each hop relative to the link's own folder, to
// the file they name; a link whose target does not exist yet resolves to that
// target, so the save creates it. Links that lead to an open file rather than
// a path (/proc/self/fd/1, /dev/stdout, a link whose text is "pipe:[1234]")
// are kept as given: the kernel opens what they lead to, and such a target is
// never replaced by a rename. When such a link names one of this process's
// own descriptors, which one is told too.

#include <string>

namespace symmatrix::detail {

struct SaveTarget {
    std::string path;
    // Reached through an open file's link: opened as the path given, by the
    // kernel, and never replaced by a rename.
    bool throughOpenFile = false;
    // The descriptor of this process that the link names (1 for
    // /dev/stdout, N for /dev/fd/N or /proc/self/fd/N), or -1.
    int ownDescriptor = -1;
};

// Resolves path into target; 0, or the errno of the failure (ELOOP after 40
// links, ENAMETOOLONG for a link text too long), with target.path the path
// that failed.
int resolveSaveTarget(const std::string& path, SaveTarget& target);

} // namespace symmatrix::detail

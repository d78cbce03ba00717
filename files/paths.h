// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Names of files: whether one exists, the folder that holds it, and the
// error a failed operation on it reports.

#include <string>

namespace symmatrix {

// True when a file of that name exists and is not a folder.
bool fileExists(const std::string& path);

// The I/O error for a failed operation on path with that errno: a missing file
// whose folder is missing too is a bad path, not a missing file.
[[noreturn]] void throwPathError(int err, const std::string& path);

namespace detail {

// The folder path names its file in: "." for a bare name, "/" at the root.
std::string folderOf(const std::string& path);

} // namespace detail

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// What the user set on a file that a save by rename carries over to the new
// file: the permission bits (set-id and sticky bits too), the owner, the
// group, the POSIX ACL and the user.* extended attributes.

#include <sys/stat.h>

namespace symmatrix::detail {

// Gives the new file to, still only its writer's, the attributes of the old
// file from (whose stat is old); 0, or the errno of the first that can't be
// kept, which the caller takes as a reason to write in place instead. No step
// grants anyone more than the old file does.
int keepAttributes(int from, const struct stat& old, int to);

} // namespace symmatrix::detail

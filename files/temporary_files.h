// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The new files of saves: their names, their locks, and the clean-up of
// those that saves cut off (the program killed, the machine down) left behind.
//
// The new content of a file being saved sits in the target's folder under a
// name of the prefix ".symmatrix-" and six random characters, locked by its
// writer from before it has a name until after it has replaced the target.
// A file of that shape whose lock can be had has no writer left.

#include <string>
#include <sys/stat.h>

namespace symmatrix::detail {

// A new name of the temporary shape in folder (which ends without a slash).
// Any thread may call it; a name that is taken is simply drawn again.
std::string randomTempName(const std::string& folder);

// Whether the two stats are of one file.
bool sameFile(const struct stat& a, const struct stat& b);

// Takes the lock a save holds on its new file, without waiting; 0 or the errno
// (EWOULDBLOCK while another holds it).
int lockNow(int fd);

// Removes the new files of cut-off saves from folder. A file whose lock can
// be had has no writer left; a lock that fails for any other reason (a file
// system without locks) leaves the file too, since only what is known to be
// abandoned may go. Another user's files are never touched, nor a file with
// a second name. Best effort: whatever can't be removed stays.
void removeAbandonedTemps(const std::string& folder);

} // namespace symmatrix::detail

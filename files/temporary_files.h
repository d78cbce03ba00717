// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The new files of saves: their names, their locks, and the removal of those
// that saves cut off (the program killed, the machine down) left behind.
//
// A save's new file sits in the target's folder, locked by its writer from
// before it has a name until after it has replaced the target. Its first
// names are made from the target's own name, the same in every run: what a
// cut-off save of a file left is where the next save of that file looks
// first, so it is found without reading the folder, and no other file can
// be taken for it. A file under such a name goes only when it is a regular
// file of our user with no other name whose lock can be had (its writer is
// gone); anything else there is left alone, and the save takes the next
// name. After those names come random ones, for a folder where many saves
// of one file run at once.

#include <string>
#include <sys/stat.h>

namespace symmatrix::detail {

// The name the new file of a save of target (a path) tries on its attempt-th
// try, counted from 0, in the target's folder.
std::string temporaryName(const std::string& target, int attempt);

// Whether the attempt-th name is made from the target's name, and so may
// hold what a cut-off save of it left.
bool namedAfterTarget(int attempt);

// Whether the two stats are of one file.
bool sameFile(const struct stat& a, const struct stat& b);

// Takes the lock a save holds on its new file, without waiting; 0 or the errno
// (EWOULDBLOCK while another holds it).
int lockNow(int fd);

// Removes the file at path, a name made from a target's name that a save
// found taken, when it is what a cut-off save left: a regular file of our
// user with no other name, whose lock can be had. A lock that fails for any
// other reason (a file system without locks) leaves it, since only what is
// known to be abandoned may go. True when the name is free again.
bool removeIfAbandoned(const std::string& path);

} // namespace symmatrix::detail

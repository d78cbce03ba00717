// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The safe writer every save goes through.

#include "threads/progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace symmatrix {

namespace detail {
class SaveWay;
}

// Writes a file's new content so that the old content survives any failure,
// the program being killed included.
//
// The bytes go to a new file in the target's folder, which commit() flushes to
// disk and renames over the target in one step; until then, and if anything
// fails, the target is as it was and the new file is removed. The new file has
// no name until commit() where the file system allows; where it does not, or
// when a save is cut off between naming and renaming, the next save of that
// file removes what was left, without reading the folder. The new file gets the target's
// permissions, owner, group, ACL and user.* attributes, and never grants anyone more than the
// target did. A symbolic link is followed to the file it names.
//
// Where a rename would lose what the user set (the owner or group can't be
// kept, an attribute can't be copied, the file has a second name) or the
// folder allows no new file, and for a file reached through an open file's
// link (/dev/stdout, /proc/self/fd/N), the target is overwritten in place:
// its room is reserved first, so a full disk or the file size limit refuses
// the save with the old content whole; only a kill or a power loss while it
// is overwritten leaves a mix of both. A regular file that the process holds open
// already and names by such a link (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through that descriptor, as a stream at its
// offset: nothing before the bytes is touched, nothing after them cut off. A target that is no
// regular file (a device, a pipe) gets the bytes as they come; a pipe nobody reads is an error at
// once, and a wait for a slow reader ends on a stop request.
class FileWriter {
public:
    // Throws IoError when the target can't be written: a missing folder or bad
    // name, no access (the target is checked for writing as an overwrite
    // would be), too many open files, a pipe with no reader.
    //
    // size() gives the exact number of bytes that will be written; it is
    // called only for a save in place, which reserves that much before the
    // old content is touched. progress, if given, may stop the save
    // (Cancelled) while the old file can still be kept whole.
    FileWriter(const std::string& path, const std::function<std::uint64_t()>& size,
               const Progress* progress = nullptr);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Throws IoError on a failed write ("Disk full" when no space is left).
    // Into a file on disk, every few megabytes also starts writing the bytes
    // so far back to the disk, so that commit() has less to wait for.
    void write(std::string_view bytes);
    // Makes the new content the target's; throws IoError on failure.
    void commit();

private:
    // How this save writes: by a rename, in place or as a stream.
    std::unique_ptr<detail::SaveWay> way_;
};

} // namespace symmatrix

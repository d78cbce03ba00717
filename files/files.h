// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Opening, creating and replacing files, with failures as IoError.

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

// True when a file of that name exists and is not a folder.
bool fileExists(const std::string& path);

// A file open for reading; closed when it goes.
//
// Opening never waits: a pipe with no writer yet is opened at once and the
// reading waits for one (TextReader), so a stop request can end the wait.
class InputFile {
public:
    // Throws IoError when the file can't be opened.
    explicit InputFile(const std::string& path);
    // Standard input, which stays open when this goes.
    static InputFile standardInput();
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int fd() const { return fd_; }
    // The file's size in bytes where it is known (a regular file), else 0.
    std::uint64_t size() const { return size_; }

private:
    InputFile() = default;

    int fd_ = -1;
    bool owned_ = true;
    std::uint64_t size_ = 0;
};

// Writes a file's new content so that the old content survives any failure,
// the program being killed included.
//
// The bytes go to a new file in the target's folder, which commit() flushes to
// disk and renames over the target in one step; until then, and if anything
// fails, the target is as it was and the new file is removed. The new file has
// no name until commit() where the file system allows; where it does not, or
// when a save is cut off between naming and renaming, the next save into that
// folder removes what was left. The new file gets the target's permissions,
// owner, group, ACL and user.* attributes, and never grants anyone more than
// the target did. A symbolic link is followed to the file it names.
//
// Where a rename would lose what the user set (the owner or group can't be
// kept, an attribute can't be copied, the file has a second name) or the
// folder allows no new file, and for a file reached through an open file's
// link (/dev/stdout, /proc/self/fd/N), the target is overwritten in place:
// its room is reserved first, so a full disk or the file size limit refuses
// the save with the old content whole; only a kill or a power loss while it
// is overwritten leaves a mix of both. A target that is no regular file (a
// device, a pipe) gets the bytes as they come; a pipe nobody reads is an error
// at once, and a wait for a slow reader ends on a stop request.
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

// The I/O error for a failed operation on path with that errno: a missing file
// whose folder is missing too is a bad path, not a missing file.
[[noreturn]] void throwPathError(int err, const std::string& path);

} // namespace symmatrix

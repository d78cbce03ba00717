// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The three ways a save writes, behind one interface: by a rename, in place,
// and as a stream. FileWriter chooses one for its target.
//
// Each way owns its files, and when it goes before its commit() is done, it
// gives up what it began: the target stays as it was wherever that can still
// be had. write() and commit() throw IoError on failure and Cancelled on a
// stop request, which each way honours only while the old content can still
// be kept whole.

#include "files/descriptor.h"
#include "threads/progress.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace symmatrix::detail {

class SaveWay {
public:
    explicit SaveWay(const Progress* progress) : progress_(progress) {}
    virtual ~SaveWay() = default;
    SaveWay(const SaveWay&) = delete;
    SaveWay& operator=(const SaveWay&) = delete;

    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;

protected:
    const Progress* const progress_;
};

// Asks the kernel to start putting what was written to a file on disk every
// few megabytes, while the rest is still being made, so that the flush of the
// commit finds little left to do. Only a hint: its failure changes nothing,
// the flush still decides.
class WriteBack {
public:
    void after(int fd, std::uint64_t written) noexcept;

private:
    std::uint64_t from_ = 0;
};

// A new file in the target's folder, flushed and renamed over the target by
// commit().
class ByRename final : public SaveWay {
public:
    ByRename(std::string target, const Progress* progress);
    ~ByRename() override;

    int fd() const { return file_.get(); }

    // Opens the new file, locked, in folder; 0 or the errno of the failure. It
    // has no name while it is written where the file system allows, so a
    // cut-off save leaves nothing behind; else it gets its name at once.
    // Either way, a name that a cut-off save of the same target left taken
    // is freed first (see temporary_files.h).
    //
    // A lock another save holds means that save is removing the file as a
    // cut-off one's: another name is tried. A lock that fails otherwise (a
    // file system without locks) does not stop the save: a save removes only
    // what it can lock, so there it removes nothing, and should the file still
    // go, the rename fails and the old file stays.
    int create(const std::string& folder, mode_t mode);

    void write(std::string_view bytes) override;
    void commit() override;

private:
    // Gives the unnamed new file its name in the target's folder.
    void name();

    const std::string target_;
    std::string tempPath_; // set once the new file has a name
    Descriptor file_;
    std::uint64_t written_ = 0;
    WriteBack writeBack_;
};

// The old file overwritten where it is: nothing of it is touched until its
// new size is reserved, and a stop is honoured only until then, since a file
// partly overwritten must be finished.
class InPlace final : public SaveWay {
public:
    // Takes file, open for writing on the old file, whose stat is old.
    InPlace(Descriptor file, const struct stat& old, const Progress* progress);
    ~InPlace() override;

    // Reserves the new content's bytes, so that a full disk or the file size
    // limit refuses the save with the old content whole.
    void reserve(std::uint64_t bytes, const struct stat& old);

    void write(std::string_view bytes) override;
    void commit() override;

private:
    void allocate(std::uint64_t bytes, const struct stat& old);

    Descriptor file_;
    const std::int64_t oldSize_;
    std::uint64_t written_ = 0;
    bool overwriting_ = false; // once the first byte is written
    WriteBack writeBack_;
};

// A device or a pipe, which takes the bytes as they come. It stays
// non-blocking, so that every wait for it can see a stop request.
class AsStream final : public SaveWay {
public:
    AsStream(Descriptor file, const Progress* progress);

    void write(std::string_view bytes) override;
    void commit() override;

private:
    Descriptor file_;
};

} // namespace symmatrix::detail

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The recovery record: what a running program holds that is in no file,
// kept on disk so that a kill, a crash or a power cut loses none of it, and
// offered back at the next start.
//
// A record is an SQLite database in WAL mode with synchronous writes, in
// $XDG_STATE_HOME/symmatrix (by default ~/.local/state/symmatrix), readable by
// its owner only. For each grid, the main matrix and the editor's copy, it
// keeps a base and the steps since: the base is the file last loaded or saved,
// named by its device, inode, size and modification time (with the cells its
// file would not give back, such as empty ones), a blank grid, or a whole copy;
// a step is a rectangle of cells, a clear, a change of order or the zeros an
// editor's close writes into empty cells. So a record costs what the change
// costs, not the matrix: a whole copy is written only for a small matrix, or
// when a grid's steps have grown past what its copy would take.
//
// Each program's record is locked (flock on its .lock beside it) while the
// program runs; a record nobody holds is what a program that ended without
// removing it left behind.

#include "cells/string_grid.h"
#include "threads/progress.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace symmatrix::recovery {

// $XDG_STATE_HOME/symmatrix when that is an absolute path, else
// $HOME/.local/state/symmatrix; empty when neither can be had.
std::string recordFolder();

// What tells a file from the same file changed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    // The identity of the file path names (following links), or nullopt.
    static std::optional<FileIdentity> of(const std::string& path);
    bool operator==(const FileIdentity&) const = default;
};

enum class Grid : int { Main = 0, Editor = 1 };

class RecordOffer;

// What became of a record's file since the matrix was loaded from it or saved
// to it: nothing (or nothing known: no file, a pipe), changed, or gone.
enum class FileSince { Unchanged, Changed, Missing };

// What a record gives back.
struct Recovered {
    StringGrid main;
    std::optional<StringGrid> editor; // when the editor held edits
    std::string fileName;
};

struct RecordOptions {
    // A grid of at most this many cells is kept as a whole copy, even where a
    // file is behind it: the copy costs little, and survives the file.
    std::size_t copyCellLimit = std::size_t(1) << 16;
    // A grid's steps become a whole copy once they pass this many bytes
    // beyond what the copy would take.
    std::size_t journalSlack = std::size_t(64) << 20;
    // Called on the record's thread as soon as a write has failed (see
    // Recorder::failure), so that the program can say so at once.
    std::function<void()> failed;
};

// Why the record could not be written, for the message that says so.
struct RecordFailure {
    // In Russian, from the system's error code: "не создать папку «/home/u»:
    // нет доступа".
    std::string reason;
    // The record on disk still holds the work as it was before the failure,
    // which a recovery would give back; else this run's work is in no record.
    bool earlierKept = false;
    bool operator==(const RecordFailure&) const = default;
};

// The system's error code errnoValue as the record's messages tell it:
// "нет доступа", "на диске нет места" and the like.
std::string systemReason(int errnoValue);

// The record of this program's work, written on a thread of its own. Every
// call only queues what it was told (with the cells of a change, copied) and
// returns; the thread writes each batch as one transaction, so a change made
// while one is written is in the next. The file is made at the first change
// after a load or save (or when describe() first tells of something to
// lose), and goes with remove().
//
// Calls come from one thread (the windows'), in the order the changes happen.
class Recorder {
public:
    explicit Recorder(std::string folder, RecordOptions options = {});
    // Writes what is queued; the record stays.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The main matrix is now what its file at path gives, as loaded or saved:
    // file is its identity, taken before the read or after the write. Its
    // cells that the file would not give back (empty cells, texts) are kept
    // beside it; a small grid is kept as a whole copy. Either way a recovery
    // tells when the file has changed on disk since.
    void fromFile(const std::string& path, const FileIdentity& file, const StringGrid& grid);
    // The main matrix was read from the file at path, whose identity was file
    // as the read began, but it changed meanwhile: what was read is kept as a
    // whole copy, and a recovery tells that the file has changed since.
    void fromChangedFile(const std::string& path, const FileIdentity& file, const StringGrid& grid);
    // The grid is now as given, with no file behind it: a whole copy (a blank
    // grid costs nothing).
    void fromCopy(Grid grid, const StringGrid& cells);

    // The steps, each after the grid changed. cellsChanged copies the cells
    // of the rectangle now; it may turn the grid's steps into a whole copy
    // when they have grown too long.
    void cellsChanged(Grid grid, const StringGrid& cells, int col, int row, int cols, int rows);
    void cleared(Grid grid);
    void resized(Grid grid, int cols, int rows);
    void emptiesZeroed(Grid grid);
    // The editor's copy is now the main matrix; the main matrix is now the
    // editor's copy; the editor has no copy.
    void editorOpened();
    void editorTaken();
    void editorClosed();

    // What a recovery would offer: the current file name, whether the main
    // matrix differs from its file, whether the editor holds edits. The time
    // of the change is now. A record with neither to lose is not offered.
    void describe(const std::string& fileName, bool mainUnsaved, bool editorHoldsEdits);

    // Nothing is left to lose (a save, a close with "Не сохранять"): the
    // record goes. What follows starts a new one from the bases given next.
    void remove();

    // Continues the record of an earlier program, just recovered from, as
    // this program's own: its lock passes to this one.
    void adopt(RecordOffer&& offer, bool keepEditor);

    // Waits until everything queued is written (tests, benchmarks, the end).
    void flush();
    // The record's database while it exists, else empty.
    std::string path() const;
    // Why the record could not be written (then nothing more is written until
    // the next remove()), or nullopt.
    std::optional<RecordFailure> failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A record that no running program holds, found at start-up; it holds the
// record's lock while it lives, so that no other program offers it meanwhile.
class RecordOffer {
public:
    RecordOffer(RecordOffer&&) noexcept;
    RecordOffer& operator=(RecordOffer&&) noexcept;
    ~RecordOffer();

    const std::string& path() const { return path_; }
    // The file name the program had (empty: none), and when it last changed.
    const std::string& fileName() const { return fileName_; }
    std::int64_t changedAtMs() const { return changedAtMs_; }
    bool editorHoldsEdits() const { return editorEdits_; }
    // Why it can't be recovered, or empty: the record is damaged, or a file
    // its steps start from has changed on disk since (stepsNeedChangedFile).
    const std::string& damage() const { return damage_; }
    bool stepsNeedChangedFile() const { return stepsNeedChangedFile_; }
    // The file named by fileName() as it is now, against how it was when the
    // matrix was last loaded from it or saved to it: a recovery still gives
    // back the matrix as the program had it, not what the file now holds.
    FileSince fileSince() const { return fileSince_; }

private:
    friend class Recorder;
    friend std::vector<RecordOffer> findRecords(const std::string& folder);
    friend Recovered recover(const RecordOffer& offer, Progress* progress);
    friend void removeRecord(RecordOffer&& offer);
    RecordOffer() = default;
    void release();

    std::string path_;
    int lockFd_ = -1;
    std::string fileName_;
    std::int64_t changedAtMs_ = 0;
    bool editorEdits_ = false;
    bool stepsNeedChangedFile_ = false;
    FileSince fileSince_ = FileSince::Unchanged;
    std::string damage_;
};

// The records in folder that no running program holds and that hold something
// to lose, newest first. A record with nothing to lose is removed on the way;
// a damaged one is offered with its damage. Costs one failed opendir when the
// folder does not exist.
std::vector<RecordOffer> findRecords(const std::string& folder);

// The grids as the record's program last had them, cell for cell; throws
// RecordDamaged when the record is damaged or a file its steps start from
// changed (nothing is given back in part), IoError or MatrixError from reading the file, and
// Cancelled when progress stops it.
Recovered recover(const RecordOffer& offer, Progress* progress = nullptr);

// Removes the record and its files.
void removeRecord(RecordOffer&& offer);

} // namespace symmatrix::recovery

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The recovery record without widgets: what a program tells it, what a later
// program finds and gets back, and what a kill in the middle of a write leaves.

#include "recovery/record_cells.h"
#include "recovery/recovery_record.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cctype>
#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

using namespace symmatrix;
using namespace symmatrix::recovery;
using testutil::Rows;
using testutil::TempDir;

namespace {

// A program's work as the windows would report it: the grids themselves,
// changed beside the record, so that what comes back can be compared.
struct Work {
    explicit Work(const std::string& folder, RecordOptions options = testOptions())
        : record(std::make_unique<Recorder>(folder, options))
    {
        // Called in the body, when main has its default 3 by 3 value; record is declared before
        // main, so it is built while main doesn't exist yet.
        record->fromCopy(Grid::Main, main);
    }

    // Files are kept beside their base unless a test asks for copies.
    static RecordOptions testOptions()
    {
        RecordOptions o;
        o.copyCellLimit = 0;
        return o;
    }

    // Grid::Editor needs an open editor: the optional is dereferenced unchecked, so openEditor
    // must come before a step on that grid.
    StringGrid& grid(Grid g) { return g == Grid::Main ? main : *editor; }

    // The grid is changed first, since cellsChanged is handed the grid and a place, not the text.
    // The flags are described last, so the record learns of the unsaved state after the change
    // that caused it.
    void set(Grid g, int col, int row, std::string_view text)
    {
        grid(g).setText(col, row, text);
        record->cellsChanged(g, grid(g), col, row, 1, 1);
        told(g);
    }
    // A block of texts with its top-left corner at (col, row).
    void paste(Grid g, int col, int row, const Rows& block)
    {
        for (std::size_t r = 0; r < block.size(); ++r)
            for (std::size_t c = 0; c < block[r].size(); ++c)
                grid(g).setText(col + int(c), row + int(r), block[r][c]);
        // The width is taken from the first row, so a block needs at least one row and rows of
        // equal length. {{"1", "", "x y"}, {"-5", "99999", "0"}} at (2, 3) is told as 3 wide and 2
        // high.
        record->cellsChanged(g, grid(g), col, row, int(block[0].size()), int(block.size()));
        told(g);
    }
    // The recorder is told that the grid was cleared and gets no cells, so a recovery has to
    // repeat the clear in its place among the other steps.
    void clear(Grid g)
    {
        grid(g).clear();
        record->cleared(g);
        told(g);
    }
    // Only the new size is told. Which cells a smaller order drops follows from repeating the same
    // steps in the same order.
    void resize(Grid g, int n)
    {
        grid(g).setSize(n, n);
        record->resized(g, n, n);
        told(g);
    }
    // The identity is taken before the file is read: if the file changes during the read, the
    // record holds the older identity and the change can be told later. Taken afterwards, it would
    // vouch for cells that were not read from that file.
    void load(const std::string& path)
    {
        const auto identity = FileIdentity::of(path);
        main = *readMatrix(path);
        record->remove();
        record->fromFile(path, *identity, main);
        fileName = path;
        mainUnsaved = false;
        describe();
    }
    // Here the identity comes after the write, as the saved file is the new base. The old record
    // is removed and with it the editor's cells, so an open editor is handed over again as a copy.
    // Its edits are not in the file, so editorEdits stays as it was.
    void save(const std::string& path)
    {
        SaveMatrix(path, main);
        record->remove();
        record->fromFile(path, *FileIdentity::of(path), main);
        if (editor) record->fromCopy(Grid::Editor, *editor);
        fileName = path;
        mainUnsaved = false;
        describe();
    }
    // The recorder is given no cells: the editor's grid starts as the matrix stands at this point
    // of the steps. Telling it before an earlier change of the matrix would give the editor
    // another start.
    void openEditor()
    {
        editor = main;
        record->editorOpened();
    }
    // The editor's cells go into the matrix, and the editor stays open.
    void transferEditor()
    {
        // The two steps told below mirror these two lines in the same order: first the editor's
        // cells are taken, then the empties become zeros. The editor's own grid keeps its empties.
        main = *editor;
        main.fillEmptyWithZero();
        record->editorTaken();
        record->emptiesZeroed(Grid::Main);
        editorEdits = false;
        told(Grid::Main);
    }
    // As transferEditor, but the editor is closed too. The closing is told after the taking, while
    // the record still has an editor to take from. editorEdits is cleared before told, which
    // passes the flags on.
    void takeEditor()
    {
        main = *editor;
        main.fillEmptyWithZero();
        record->editorTaken();
        record->emptiesZeroed(Grid::Main);
        editor.reset();
        record->editorClosed();
        editorEdits = false;
        told(Grid::Main);
    }

    // Marks the grid as holding unsaved work and passes that on. RecoveredWork compares these
    // flags with what the offer says, so a step that skips this would not be a change as the
    // program makes it.
    void told(Grid g)
    {
        (g == Grid::Main ? mainUnsaved : editorEdits) = true;
        describe();
    }
    // Also called on its own after a flag or the name was set by hand, as when a test plays an
    // undo back to the start.
    void describe() { record->describe(fileName, mainUnsaved, editorEdits); }

    // The program ends without removing its record, as a kill would leave it.
    void end()
    {
        // The flush gets the told changes written before the recorder goes. Destroying the
        // recorder gives up its hold on the record, without which a search would not offer it.
        // record is null from here on, so no further step may follow.
        record->flush();
        record.reset();
    }

    // Held by pointer so that end can destroy the recorder while the grids below live on to be
    // compared with what comes back.
    std::unique_ptr<Recorder> record;
    StringGrid main{3, 3};
    // Empty while no editor is open.
    std::optional<StringGrid> editor;
    std::string fileName;
    bool mainUnsaved = false;
    // Decides whether a recovery must bring an editor's grid: without edits in the editor, none is
    // expected back.
    bool editorEdits = false;
};

// Compares the kind of a cell as well as its text, so a cell that reads the same but is held as
// another kind counts as different. The ASSERTs end this function alone; the calling test goes on.
void expectSameCells(const StringGrid& got, const StringGrid& want)
{
    ASSERT_EQ(got.colCount(), want.colCount());
    ASSERT_EQ(got.rowCount(), want.rowCount());
    for (int r = 0; r < want.rowCount(); ++r)
        for (int c = 0; c < want.colCount(); ++c) {
            ASSERT_EQ(got.at(c, r).kind, want.at(c, r).kind) << c << "," << r;
            ASSERT_EQ(got.text(c, r), want.text(c, r)) << c << "," << r;
        }
}

// The order on a line, then the rows, with values from -100 to 99 and a space before each. Row 1,
// column 2 with seed 3 gives 31 + 14 + 3 = 48, less 100, so -52. Another seed changes each cell,
// which makes another file of the same order.
std::string matrixFile(int n, int seed)
{
    std::string text = std::to_string(n) + "\r\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            text.append(1, ' ').append(std::to_string((r * 31 + c * 7 + seed) % 200 - 100));
        text += "\r\n";
    }
    return text;
}

// Runs sql on a record's database, as damage to it would.
void damage(const std::string& path, const char* sql)
{
    sqlite3* db = nullptr;
    // Were the path empty, SQLite would open an empty temporary database, and the statement would
    // fail there for want of its table instead of passing unnoticed.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// The one record's database in dir.
std::string recordIn(const TempDir& dir)
{
    // A log file beside the record ends in ".record-wal", which is another extension, so it is not
    // taken for the record. The result is empty when there is none.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().extension() == ".record") return e.path().string();
    return {};
}

struct Case {
    // Becomes the test's name once characters other than letters and digits are turned into
    // underscores, so two names must differ in more than those.
    const char* name;
    std::function<void(Work&, TempDir&)> steps;
};

// Each case's work, ended as a kill would end it; the next program must get
// back exactly the grids the work left.
const Case recoveredCases[] = {
    {"blank matrix, one cell typed", [](Work& w, TempDir&) { w.set(Grid::Main, 1, 2, "7"); }},
    {"loaded file with a few edits",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(12, 3));
         w.load(dir.file("m.txt"));
         w.set(Grid::Main, 0, 0, "-2147483648");
         w.set(Grid::Main, 11, 11, "");
         // Two edits of one cell: the later must win, and "007" must come back with its zeros, not
         // as 7.
         w.set(Grid::Main, 5, 4, "abc");
         w.set(Grid::Main, 5, 4, "007");
     }},
    {"a paste",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(10, 1));
         w.load(dir.file("m.txt"));
         w.paste(Grid::Main, 2, 3, {{"1", "", "x y"}, {"-5", "99999", "0"}});
     }},
    {"a paste over most of the matrix",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(4, 1));
         w.load(dir.file("m.txt"));
         // Covers 12 of the 16 cells, rows 1 to 3. The cell set next lies in row 0, outside the
         // block, so both steps have to come back.
         w.paste(Grid::Main, 0, 1, {{"1", "", "x", "4"}, {"5", "6", "7", "8"}, {"", "", "", "9"}});
         w.set(Grid::Main, 3, 0, "2");
     }},
    {"a clear, then a cell",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(9, 2));
         w.load(dir.file("m.txt"));
         // The order counts: repeated the other way round, the clear would wipe the 4 set after
         // it.
         w.clear(Grid::Main);
         w.set(Grid::Main, 8, 0, "4");
     }},
    {"a change of order, larger then smaller",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 4));
         w.load(dir.file("m.txt"));
         w.resize(Grid::Main, 9);
         // Cell (8, 8) exists only while the order is 9, and the next step cuts it off. The steps
         // fit the grid only if they are repeated in their order.
         w.set(Grid::Main, 8, 8, "1");
         w.resize(Grid::Main, 4);
     }},
    {"the editor's copy",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(8, 5));
         w.load(dir.file("m.txt"));
         // Edited before the editor opens, so the editor's grid starts from the file with this
         // edit, not from the file alone.
         w.set(Grid::Main, 0, 0, "1");
         w.openEditor();
         w.set(Grid::Editor, 1, 1, "");
         // The editor's grid grows to 10 while the matrix stays at 8; each grid must come back
         // with its own order.
         w.resize(Grid::Editor, 10);
         w.set(Grid::Editor, 9, 9, "12");
     }},
    {"the editor's copy taken back",
     [](Work& w, TempDir&) {
         w.openEditor();
         w.set(Grid::Editor, 1, 1, "5");
         // The editor is closed with its edits taken, so one grid is expected back: 5 at (1, 1)
         // and zeros in the other eight cells.
         w.takeEditor();
     }},
    {"the editor's copy transferred, the editor still open",
     [](Work& w, TempDir&) {
         w.openEditor();
         w.set(Grid::Editor, 1, 1, "5");
         // From here the grids differ: the matrix has its empties as zeros, the editor still has
         // them empty. The 6 set next belongs to the editor alone and makes its grid one to bring
         // back.
         w.transferEditor();
         w.set(Grid::Editor, 2, 1, "6");
     }},
    {"a save with empty cells, then an edit",
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(7, 6));
         w.load(dir.file("m.txt"));
         // An empty cell and "+5" are in the matrix when it is saved and must come back as they
         // are here, though the record's base is then the saved file.
         w.set(Grid::Main, 3, 3, "");
         w.set(Grid::Main, 2, 2, "+5");
         w.save(dir.file("saved.txt"));
         w.set(Grid::Main, 0, 6, "8");
     }},
    {"a saved matrix with the editor's edits",
     [](Work& w, TempDir& dir) {
         w.openEditor();
         // Set before the save, which removes the record. It comes back only because save hands
         // the editor's grid over again.
         w.set(Grid::Editor, 0, 0, "3");
         w.save(dir.file("saved.txt"));
         w.set(Grid::Editor, 2, 2, "4");
     }},
};

class RecoveredWork : public testing::TestWithParam<Case> {};

// Runs one case, ends it without removing the record, then plays the next program: it finds the
// record, checks what the offer tells before anything is recovered, recovers it and compares both
// grids with those the work left.
TEST_P(RecoveredWork, GivesBackEveryCell)
{
    TempDir dir;
    // Neither level of this folder exists yet, so the recorder has to make both.
    const std::string folder = dir.file("state/symmatrix");
    Work work(folder);
    GetParam().steps(work, dir);
    work.end();

    std::vector<RecordOffer> offers = findRecords(folder);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].damage(), "");
    EXPECT_EQ(offers[0].fileSince(), FileSince::Unchanged) << "no file was touched";
    EXPECT_EQ(offers[0].fileName(), work.fileName);
    EXPECT_EQ(offers[0].editorHoldsEdits(), work.editorEdits);
    const Recovered back = recover(offers[0]);
    expectSameCells(back.main, work.main);
    // An ASSERT, because the next line dereferences the editor of the work whenever one came back.
    ASSERT_EQ(back.editor.has_value(), work.editorEdits);
    if (back.editor) expectSameCells(*back.editor, *work.editor);
    EXPECT_EQ(back.fileName, work.fileName);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoveredWork, testing::ValuesIn(recoveredCases),
                         [](const auto& info) {
                             // GoogleTest takes letters, digits and underscores in a parameter's
                             // name. The cast keeps isalnum from getting a negative char, which
                             // would be undefined.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(RecoveryRecord, LivesInItsOwnersFolderOnly)
{
    TempDir dir;
    const std::string folder = dir.file("state/symmatrix");
    Work work(folder);
    work.set(Grid::Main, 0, 0, "1");
    work.record->flush();
    const std::string path = work.record->path();
    ASSERT_FALSE(path.empty());
    // Looked at while the recorder still runs, since the log beside the record is there only while
    // the database is open. It holds the same cells, so it has to be as private as the record.
    for (const std::string& name : {folder, path, path + "-wal"}) {
        struct stat st;
        ASSERT_EQ(::stat(name.c_str(), &st), 0) << name;
        // 077 masks the rights of group and others; the owner's are not looked at.
        EXPECT_EQ(st.st_mode & 077, 0u) << name;
    }
}

TEST(RecoveryRecord, ComesOnlyWithAChangeAndGoesWithRemove)
{
    TempDir dir;
    const std::string folder = dir.file("state");
    testutil::writeFile(dir.file("m.txt"), matrixFile(5, 1));
    Work work(folder);
    work.load(dir.file("m.txt"));
    work.record->flush();
    // Until the first change there is no record, and its path is empty: the loaded cells are still
    // in their file.
    EXPECT_EQ(work.record->path(), "") << "a load is no change";
    work.set(Grid::Main, 1, 1, "9");
    work.record->flush();
    const std::string path = work.record->path();
    EXPECT_TRUE(std::filesystem::exists(path));
    work.record->remove();
    work.record->flush();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The folder itself stays, but nothing may be left in it, files beside the record included.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(RecoveryRecord, HeldByARunningProgramIsNotOffered)
{
    TempDir dir;
    Work running(dir.path().string());
    running.set(Grid::Main, 0, 0, "1");
    running.record->flush();
    // The search runs in the same process as the recorder, so the hold has to work between two
    // users inside one process, not just between programs.
    EXPECT_TRUE(findRecords(dir.path().string()).empty());
    running.end();
    EXPECT_EQ(findRecords(dir.path().string()).size(), 1u);
}

TEST(RecoveryRecord, AnOfferHoldsItsLockAgainstASecondProgram)
{
    TempDir dir;
    Work work(dir.path().string());
    work.set(Grid::Main, 0, 0, "1");
    work.end();
    // These offers must stay alive during the second search, as it is they that hold the record.
    std::vector<RecordOffer> first = findRecords(dir.path().string());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(findRecords(dir.path().string()).empty());
}

TEST(RecoveryRecord, WithNothingToLoseIsRemovedNotOffered)
{
    TempDir dir;
    Work work(dir.path().string());
    work.set(Grid::Main, 0, 0, "1");
    // The record still has the step, but nothing in it counts as unsaved any more. The next search
    // then deletes it, so the folder is empty afterwards.
    work.mainUnsaved = false; // an undo back to the start
    work.describe();
    work.end();
    EXPECT_TRUE(findRecords(dir.path().string()).empty());
    EXPECT_TRUE(dir.entries().empty());
}

TEST(RecoveryRecord, SeveralAreOfferedNewestFirst)
{
    TempDir dir;
    for (const char* text : {"1", "2", "3"}) {
        Work work(dir.path().string());
        work.set(Grid::Main, 0, 0, text);
        work.fileName = text;
        work.describe();
        // Ended before the next round, so that the three records are separate ones and none is
        // held when the search runs.
        work.end();
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // distinct times
    }
    const std::vector<RecordOffer> offers = findRecords(dir.path().string());
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].fileName(), "3");
    EXPECT_EQ(offers[2].fileName(), "1");
}

TEST(RecoveryRecord, FileChangedOnDiskSinceIsToldNotApplied)
{
    TempDir dir;
    testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
    // The records go into a folder of their own, away from the matrix file, which the test changes
    // itself.
    Work work(dir.path().string() + "/state");
    work.load(dir.file("m.txt"));
    work.set(Grid::Main, 0, 0, "55");
    work.end();
    // The same order with other cells: the recorded step would still fit this file, so its shape
    // alone would give no reason to refuse.
    testutil::writeFile(dir.file("m.txt"), matrixFile(6, 2));
    std::vector<RecordOffer> offers = findRecords(dir.path().string() + "/state");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_TRUE(offers[0].stepsNeedChangedFile());
    EXPECT_EQ(offers[0].fileSince(), FileSince::Changed);
    EXPECT_THROW(recover(offers[0]), RecordDamaged);
}

TEST(RecoveryRecord, ASmallMatrixIsCopiedAndSurvivesItsFile)
{
    TempDir dir;
    testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
    // Default options, unlike most tests here: a matrix of 36 cells is then recorded as a copy,
    // and the recovery needs nothing from the file.
    Work work(dir.path().string() + "/state", RecordOptions{});
    work.load(dir.file("m.txt"));
    work.set(Grid::Main, 0, 0, "55");
    work.end();
    std::filesystem::remove(dir.file("m.txt"));
    std::vector<RecordOffer> offers = findRecords(dir.path().string() + "/state");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].damage(), "");
    EXPECT_EQ(offers[0].fileSince(), FileSince::Missing) << "told, though the copy needs no file";
    expectSameCells(recover(offers[0]).main, work.main);
}

// A file changed or gone on disk since the matrix was loaded from it or saved
// to it: always told; the work comes back from a whole copy, never from steps
// that would start from the file as it now is.
struct FileSinceCase {
    const char* name;
    // Says whether the base is a copy or the file. A copyCellLimit of 0 leaves the record with
    // steps on the file, unless the steps grow into a copy.
    RecordOptions options;
    // The work, ending with what is done to the file behind the program's back.
    std::function<void(Work&, TempDir&)> steps;
    FileSince since;
    // True where the record has a whole copy of the cells or the file plays no part. Where it is
    // false, the recovery must throw.
    bool recoverable;
};

// A limit of 1 << 16 is 65536 cells, far more than the 9 to 36 used here, so these matrices are
// copied. The usual slack is 64 << 20, or 67108864, too much for a few steps to reach; 0 makes the
// steps turn into a copy soon.
RecordOptions copiesUpTo(std::size_t cells, std::size_t slack = std::size_t(64) << 20)
{
    RecordOptions o;
    o.copyCellLimit = cells;
    o.journalSlack = slack;
    return o;
}

// A file of another order, so that its size tells it from the first.
void rewrite(TempDir& dir, const char* name)
{
    // Against matrixFile(3, 1), which has the same order, the length still differs: 45 bytes
    // there, 20 here.
    testutil::writeFile(dir.file(name), "3\n5 5 5\n5 5 5\n5 5 5\n");
}

const FileSinceCase fileSinceCases[] = {
    {"a small copied matrix whose file was rewritten", copiesUpTo(1 << 16),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         w.load(dir.file("m.txt"));
         w.set(Grid::Main, 0, 0, "42");
         rewrite(dir, "m.txt");
     },
     FileSince::Changed, true},
    {"a small copied matrix whose file was removed", copiesUpTo(1 << 16),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         w.load(dir.file("m.txt"));
         w.set(Grid::Main, 0, 0, "42");
         std::filesystem::remove(dir.file("m.txt"));
     },
     FileSince::Missing, true},
    {"the editor's copy of a small matrix whose file was rewritten", copiesUpTo(1 << 16),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(3, 1));
         w.load(dir.file("m.txt"));
         // The editor starts from the copied matrix, so its grid must come back without the file
         // as well.
         w.openEditor();
         w.set(Grid::Editor, 1, 1, "42");
         rewrite(dir, "m.txt");
     },
     FileSince::Changed, true},
    {"a saved small matrix whose file was rewritten", copiesUpTo(1 << 16),
     [](Work& w, TempDir& dir) {
         w.set(Grid::Main, 2, 2, "7");
         // The base is now the file just saved, and it is this file that is rewritten, after one
         // more edit.
         w.save(dir.file("saved.txt"));
         w.set(Grid::Main, 0, 0, "8");
         rewrite(dir, "saved.txt");
     },
     FileSince::Changed, true},
    {"steps grown into a whole copy, then the file rewritten", copiesUpTo(0, 0),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         w.load(dir.file("m.txt"));
         // With a limit of 0 the record starts as steps on the file. The 40 pastes overwrite the
         // same four cells, so the steps grow while the matrix doesn't, and with no slack they are
         // replaced by a copy before the file changes.
         for (int i = 0; i < 40; ++i)
             w.paste(Grid::Main, 0, 0, {{std::to_string(i), "1"}, {"2", "x"}});
         rewrite(dir, "m.txt");
     },
     FileSince::Changed, true},
    {"a file that changed while it was read", copiesUpTo(0),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         // Plays a file that changes during its load: the identity is from before the read, the
         // cells from the read, and the rewrite follows.
         const FileIdentity before = *FileIdentity::of(dir.file("m.txt"));
         w.main = *readMatrix(dir.file("m.txt"));
         rewrite(dir, "m.txt");
         w.record->remove();
         // The file can't serve as a base, as it no longer holds these cells. They are recorded as
         // a copy although the limit is 0, which makes this case recoverable.
         w.record->fromChangedFile(dir.file("m.txt"), before, w.main);
         w.fileName = dir.file("m.txt");
         w.set(Grid::Main, 1, 0, "9");
     },
     FileSince::Changed, true},
    {"a large matrix's steps on a file rewritten", copiesUpTo(0),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         // With a limit of 0 the record has no copy, only the step that sets 42. On the rewritten
         // file that step would give a matrix the program never had.
         w.load(dir.file("m.txt"));
         w.set(Grid::Main, 0, 0, "42");
         rewrite(dir, "m.txt");
     },
     FileSince::Changed, false},
    {"a large matrix's steps on a file removed", copiesUpTo(0),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         w.load(dir.file("m.txt"));
         w.set(Grid::Main, 0, 0, "42");
         std::filesystem::remove(dir.file("m.txt"));
     },
     FileSince::Missing, false},
    {"a file loaded, then a new matrix of no file", copiesUpTo(1 << 16),
     [](Work& w, TempDir& dir) {
         testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
         w.load(dir.file("m.txt"));
         w.main = StringGrid(4, 4);
         // The new matrix has no file, so the record starts again from a copy, and the name is
         // cleared before set describes it. The old file's rewrite then concerns nobody, and the
         // offer says Unchanged.
         w.record->remove();
         w.record->fromCopy(Grid::Main, w.main);
         w.fileName.clear();
         w.set(Grid::Main, 3, 3, "1");
         rewrite(dir, "m.txt");
     },
     FileSince::Unchanged, true},
};

class FileChangedSince : public testing::TestWithParam<FileSinceCase> {};

TEST_P(FileChangedSince, IsToldAndNeverMixedIn)
{
    TempDir dir;
    const std::string folder = dir.file("state");
    Work work(folder, GetParam().options);
    GetParam().steps(work, dir);
    work.end();

    std::vector<RecordOffer> offers = findRecords(folder);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].fileSince(), GetParam().since);
    EXPECT_EQ(offers[0].fileName(), work.fileName);
    // Both ends are checked: without a copy the offer has to name the damage and the recovery
    // throws; with one it has to report the changed file and still recover.
    if (!GetParam().recoverable) {
        EXPECT_TRUE(offers[0].stepsNeedChangedFile());
        EXPECT_NE(offers[0].damage(), "");
        EXPECT_THROW(recover(offers[0]), RecordDamaged);
        return;
    }
    EXPECT_FALSE(offers[0].stepsNeedChangedFile());
    EXPECT_EQ(offers[0].damage(), "");
    // The matrix as the program had it, not as the file now is.
    const Recovered back = recover(offers[0]);
    expectSameCells(back.main, work.main);
    ASSERT_EQ(back.editor.has_value(), work.editorEdits);
    if (back.editor) expectSameCells(*back.editor, *work.editor);
    EXPECT_EQ(back.fileName, work.fileName);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileChangedSince, testing::ValuesIn(fileSinceCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Recovered and adopted, then killed again before a save: the next start still
// tells that the file changed since it was read.
TEST(RecoveryRecord, AnAdoptedRecordStillTellsItsFileChanged)
{
    TempDir dir;
    const std::string folder = dir.file("state");
    testutil::writeFile(dir.file("m.txt"), matrixFile(3, 1));
    Work first(folder, RecordOptions{});
    first.load(dir.file("m.txt"));
    first.set(Grid::Main, 0, 0, "42");
    first.end();
    rewrite(dir, "m.txt");
    std::vector<RecordOffer> offers = findRecords(folder);
    ASSERT_EQ(offers.size(), 1u);
    // Recovered before the offer is moved into the second recorder, which takes it over.
    Recovered back = recover(offers[0]);
    {
        // The inner scope ends the second recorder, so that its hold is gone when the next search
        // runs.
        Recorder second(folder, RecordOptions{});
        second.adopt(std::move(offers[0]), false);
        // Changed in the recovered grid and then told, so this grid is what the third program must
        // get back.
        back.main.setText(1, 1, "43");
        second.cellsChanged(Grid::Main, back.main, 1, 1, 1, 1);
        second.describe(dir.file("m.txt"), true, false);
        second.flush();
    }
    offers = findRecords(folder);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].fileSince(), FileSince::Changed);
    expectSameCells(recover(offers[0]).main, back.main);
}

TEST(RecoveryRecord, LongStepsBecomeAWholeCopy)
{
    TempDir dir;
    RecordOptions options = Work::testOptions();
    // With no slack the steps soon outgrow their base and are replaced by a copy. Testing goes on
    // with the file removed, so the recovery fails if that did not happen.
    options.journalSlack = 0;
    testutil::writeFile(dir.file("m.txt"), matrixFile(6, 1));
    Work work(dir.path().string(), options);
    work.load(dir.file("m.txt"));
    for (int i = 0; i < 40; ++i)
        work.paste(Grid::Main, 0, 0, {{std::to_string(i), "1"}, {"2", "x"}});
    work.end();
    std::filesystem::remove(dir.file("m.txt")); // the copy needs no file
    std::vector<RecordOffer> offers = findRecords(dir.path().string());
    ASSERT_EQ(offers.size(), 1u);
    expectSameCells(recover(offers[0]).main, work.main);
}

// A copy larger than one chunk comes back whole, its chunks in order.
TEST(RecoveryRecord, ACopyOfSeveralChunksComesBackWhole)
{
    TempDir dir;
    Work work(dir.path().string());
    // 2000 by 2000 is 4000000 cells, or 16000000 bytes at four bytes a number.
    constexpr int n = 2000;
    work.main = StringGrid::ofZeros(n, n);
    std::vector<std::int32_t> row(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        // Values from -50000 to 49999 that vary with both row and column, so chunks in the wrong
        // order would show. The largest sum, 1999 * 7919 + 1999 * 104729, is about 225 million and
        // fits an int.
        for (int c = 0; c < n; ++c)
            row[std::size_t(c)] = (r * 7919 + c * 104729) % 100000 - 50000;
        work.main.setRowNumbers(r, row.data());
    }
    // One empty cell in the last row and one text in the first, so that cells other than numbers
    // stand at both ends of the copy.
    work.main.setText(5, 1999, "");
    work.main.setText(1999, 0, "x");
    // The grid was replaced without the recorder being told, so it is handed over anew before the
    // next change is recorded.
    work.record->fromCopy(Grid::Main, work.main);
    work.set(Grid::Main, 0, 1500, "42");
    work.end();
    std::vector<RecordOffer> offers = findRecords(dir.path().string());
    ASSERT_EQ(offers.size(), 1u);
    expectSameCells(recover(offers[0]).main, work.main);
}

// Damage of each part of a record: reported, never applied in part.
TEST(RecoveryRecord, DamagedIsReportedNeverApplied)
{
    // Each statement spoils one thing: a step's data, its place, the row of steps, the base's
    // size, its cells, the format or a whole table.
    const char* damages[] = {
        "UPDATE step SET data = x'01ff' WHERE id = (SELECT max(id) FROM step)",
        "UPDATE step SET col = col + 1",
        "DELETE FROM step WHERE id = (SELECT min(id) FROM step)",
        "UPDATE base SET cols = 4",
        "UPDATE chunk SET data = x'00'",
        "UPDATE meta SET value = 99 WHERE key = 'format'",
        "DROP TABLE step",
    };
    for (const char* sql : damages) {
        SCOPED_TRACE(sql);
        TempDir dir;
        Work work(dir.path().string());
        work.set(Grid::Main, 0, 0, "5");
        work.record->fromCopy(Grid::Main, work.main); // a base with a copy
        // Two steps after the base, so that deleting the first leaves the second. Repeated alone,
        // it would give 5, empty, 7, which the matrix never was.
        work.set(Grid::Main, 1, 0, "6");
        work.set(Grid::Main, 2, 0, "7");
        work.end();
        damage(recordIn(dir), sql);
        std::vector<RecordOffer> offers = findRecords(dir.path().string());
        ASSERT_EQ(offers.size(), 1u);
        // Damage may be found by the search or only by the recovery; both will do, as long as no
        // grid comes back. The offer itself must still be there, so that the user can be told.
        if (offers[0].damage().empty()) {
            EXPECT_THROW(recover(offers[0]), RecordDamaged);
        }
    }
}

// The cut keeps SQLite's header, which is the first 100 bytes, so the file still begins like a
// database and the loss has to be noticed further on.
TEST(RecoveryRecord, ATruncatedFileIsDamage)
{
    TempDir dir;
    Work work(dir.path().string());
    work.paste(Grid::Main, 0, 0, {{"1", "2", "3"}});
    work.end();
    // Checkpointed by the close: the whole record is in this file.
    std::filesystem::resize_file(recordIn(dir), 1000);
    std::vector<RecordOffer> offers = findRecords(dir.path().string());
    ASSERT_EQ(offers.size(), 1u);
    if (offers[0].damage().empty()) {
        EXPECT_THROW(recover(offers[0]), RecordDamaged);
    }
}

TEST(RecoveryRecord, AdoptedGoesOnAsTheNewProgramsOwn)
{
    TempDir dir;
    Work first(dir.path().string());
    first.set(Grid::Main, 0, 0, "1");
    first.end();
    std::vector<RecordOffer> offers = findRecords(dir.path().string());
    ASSERT_EQ(offers.size(), 1u);
    Recovered back = recover(offers[0]);
    Recorder second(dir.path().string(), Work::testOptions());
    // The offer's hold passes to the recorder with the move. It goes on with the same record, and
    // the change at (2, 2) is added to what was there.
    second.adopt(std::move(offers[0]), false);
    back.main.setText(2, 2, "3");
    second.cellsChanged(Grid::Main, back.main, 2, 2, 1, 1);
    second.describe("", true, false);
    second.flush();
    // Searched while the second recorder is alive: had the hold been lost in the adoption, the
    // record would be offered here.
    EXPECT_TRUE(findRecords(dir.path().string()).empty()) << "held by its new program";
    const std::string path = second.path();
    EXPECT_FALSE(path.empty());
}

TEST(RecoveryRecord, AFolderThatCantBeMadeIsAFailureToldNotACrash)
{
    TempDir dir;
    testutil::writeFile(dir.file("file"), "not a folder");
    // A plain file stands where a folder is needed, so the folder can't be made and the first
    // write fails.
    Work work(dir.file("file") + "/state");
    work.set(Grid::Main, 0, 0, "1");
    work.record->flush();
    EXPECT_TRUE(work.record->failure());
    work.set(Grid::Main, 1, 0, "2"); // taken, and dropped
    work.record->flush();
    // Removing the record clears the failure too. No change follows the new base, so the last
    // flush has no record to make and nothing that could fail again.
    work.record->remove(); // a save starts afresh
    work.record->fromCopy(Grid::Main, work.main);
    work.record->flush();
    EXPECT_FALSE(work.record->failure());
}

// Why no record could be made, as the message tells it: in Russian, with the
// folder that could not be had.
TEST(RecoveryRecord, AFailureToMakeTheRecordSaysWhyInRussian)
{
    const struct {
        const char* name;
        // Takes the folder as a function of dir, because each case gets its own temporary folder,
        // made inside the loop.
        std::function<std::string(const TempDir&)> folder;
        std::function<std::string(const TempDir&)> reason;
    } cases[] = {
        {"a plain file on the way", [](const TempDir& dir) { return dir.file("file") + "/state"; },
         [](const TempDir& dir) {
             return "не создать папку «" + dir.file("file") + "/state»: часть пути — не папка";
         }},
        {"neither XDG_STATE_HOME nor HOME", [](const TempDir&) { return std::string(); },
         [](const TempDir&) {
             return std::string("не задана папка: нет ни XDG_STATE_HOME, ни HOME");
         }},
        {"a name too long", [](const TempDir& dir) { return dir.file(std::string(300, 'x')); },
         [](const TempDir& dir) {
             // A name of 300 characters is past the 255 bytes that the usual file systems on Linux
             // allow.
             return "не создать папку «" + dir.file(std::string(300, 'x')) +
                    "»: слишком длинное имя";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        testutil::writeFile(dir.file("file"), "not a folder");
        Work work(c.folder(dir));
        work.set(Grid::Main, 0, 0, "1");
        work.record->flush();
        // The false says that no earlier work was kept: the record failed before it held anything.
        EXPECT_EQ(work.record->failure(), (RecordFailure{c.reason(dir), false}));
    }
}

// A write that fails once the record holds work: the reason, and the record
// left as it was before, which the next start gives back.
TEST(RecoveryRecord, AFailureAfterTheFirstWriteKeepsTheEarlierWork)
{
    TempDir dir;
    const std::string folder = dir.file("state");
    // Built before the fork, so the child writes it and the parent compares with it.
    StringGrid earlier(4, 4);
    earlier.setText(0, 0, "1");
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    // The limit on file size is set in a child, as it would otherwise bind the test program itself
    // for the rest of its run.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(said[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored from here on, so a write past the limit fails with an error the
        // recorder can report. Left at its default, the signal would kill the child.
        StringGrid grid(4, 4);
        Recorder record(folder, Work::testOptions());
        record.fromCopy(Grid::Main, grid);
        grid = earlier;
        record.cellsChanged(Grid::Main, grid, 0, 0, 1, 1);
        record.describe("", true, false);
        // Without this flush the first change might not be in the record yet when the limit comes,
        // and there would be no earlier work to keep.
        record.flush();
        // From here on no file may grow by a byte.
        rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Lowers the soft limit alone. It counts for regular files, so the child can still send
        // its answer through the pipe.
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        grid.setText(1, 0, "2");
        record.cellsChanged(Grid::Main, grid, 1, 0, 1, 1);
        record.describe("", true, false);
        record.flush();
        const std::optional<RecordFailure> failure = record.failure();
        // The outcome goes to the parent as one string, "none", "kept" or "lost" with the reason,
        // since the child's own expectations would not reach the test's result.
        const std::string told = !failure               ? std::string("none")
                                 : failure->earlierKept ? "kept " + failure->reason
                                                        : "lost " + failure->reason;
        const bool written = ::write(said[1], told.data(), told.size()) == ssize_t(told.size());
        ::_exit(written ? 0 : 1); // as a kill would leave it
    }
    ::close(said[1]);
    std::string told;
    char buffer[256];
    // Reads until the child's end is closed. The parent has closed its own copy of the write end,
    // or this loop would wait for ever.
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, std::size_t(n));
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(told, "kept не записать в папку «" + folder + "»: файл слишком велик");
    std::vector<RecordOffer> offers = findRecords(folder);
    ASSERT_EQ(offers.size(), 1u);
    // The 1 is back and the 2 is not: the failed write left no part of itself.
    expectSameCells(recover(offers[0]).main, earlier);
}

TEST(RecoveryRecord, WhatAnInterruptedRemovalLeftGoes)
{
    TempDir dir;
    Work work(dir.path().string());
    work.set(Grid::Main, 0, 0, "1");
    work.end();
    const std::string record = recordIn(dir);
    std::filesystem::remove(record); // killed just after the first unlink
    // A log without its record holds nothing that could be offered. The search has to clear it
    // away, or it would stay in the folder.
    testutil::writeFile(record + "-wal", "left");
    EXPECT_TRUE(findRecords(dir.path().string()).empty());
    EXPECT_TRUE(dir.entries().empty());
}

TEST(RecoveryRecord, NoFolderCostsNothingAndFindsNothing)
{
    TempDir dir;
    EXPECT_TRUE(findRecords(dir.file("none")).empty());
    EXPECT_TRUE(findRecords("").empty());
}

TEST(RecordCells, RoundTripsEveryKindOfCell)
{
    // Wider than high, so that a mix-up of columns and rows shows. The cells are the two extremes
    // of 32 bits, texts with leading zeros and a tab, a zero, and empties.
    StringGrid grid(5, 4);
    grid.setText(0, 0, "-2147483648");
    grid.setText(1, 0, "2147483647");
    grid.setText(2, 1, "007");
    grid.setText(3, 3, "a b\tc");
    grid.setText(4, 2, "0");
    StringGrid back(5, 4);
    decodeCells(encodeCells(grid, 0, 0, 5, 4), back, 0, 0, 5, 4);
    expectSameCells(back, grid);
}

// The cells a file would not give back, put on the grid's numbers again:
// a grid with some empty cells (read cell by cell), one with none but texts,
// and a blank one (both known without a look at every cell).
TEST(RecordCells, NonNumbersComeBackOnTheNumbers)
{
    StringGrid someEmpty = StringGrid::ofZeros(5, 4);
    someEmpty.setText(0, 0, "");
    someEmpty.setText(4, 3, "");
    someEmpty.setText(2, 1, "007");
    StringGrid texts = StringGrid::ofZeros(5, 4);
    texts.setText(4, 0, "a b");
    texts.setText(0, 3, "x");
    texts.setText(1, 2, "+1");
    const StringGrid blank(5, 4);
    // as_const gives the three pointers one type, which the braced list needs. The blank grid is
    // const already.
    for (const StringGrid* grid : {&std::as_const(someEmpty), &std::as_const(texts), &blank}) {
        // Plays the grid as its file would bring it back: cells that are not numbers get a 9. In
        // the blank grid that is all 20 cells, and decoding must make them empty again.
        StringGrid numbers = *grid;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c)
                if (numbers.at(c, r).kind != StringGrid::Kind::Number) numbers.setNumber(c, r, 9);
        decodeNonNumbers(encodeNonNumbers(*grid), numbers);
        expectSameCells(numbers, *grid);
    }
}

TEST(RecordCells, RefusesWhatItWouldNotHaveWritten)
{
    StringGrid grid(2, 2);
    const std::string good = encodeCells(grid, 0, 0, 2, 2);
    // A missing first byte, a byte too many, and a block that leaves the grid: at (1, 1) a 2 by 2
    // block would reach column and row 2 of a grid that ends at 1.
    EXPECT_THROW(decodeCells(good.substr(1), grid, 0, 0, 2, 2), RecordDamaged);
    EXPECT_THROW(decodeCells(good + "x", grid, 0, 0, 2, 2), RecordDamaged);
    EXPECT_THROW(decodeCells(good, grid, 1, 1, 2, 2), RecordDamaged);
    EXPECT_THROW(decodeCells(std::string("\x02\x7f", 2), grid, 0, 0, 1, 1), RecordDamaged);
    EXPECT_THROW(decodeNonNumbers(std::string("\x09\x00\x01", 3), grid), RecordDamaged);
}

// A kill at any moment of the writing, again and again: what comes back is
// the grid as it was after some change the program made, never a mix, and
// never older than the last change the record said it had written.
TEST(RecoveryRecord, AKillAtAnyMomentLeavesAWholeRecord)
{
    // A block starts at 259 at most and is up to 40 wide, so its last column is at most 298 and it
    // stays inside the grid.
    constexpr int order = 300;
    // Change i, the same in the program and in the replay: a block of numbers.
    struct Block {
        int col, row, w, h;
    };
    const auto change = [](int i, StringGrid& grid) {
        // Seeded with the number of the change, so the child and the replay get the same block
        // without passing it between them.
        std::mt19937 random{unsigned(i)};
        const int col = int(random() % (order - 40)), row = int(random() % (order - 40));
        const int w = 1 + int(random() % 40), h = 1 + int(random() % 40);
        for (int r = row; r < row + h; ++r)
            for (int c = col; c < col + w; ++c)
                grid.setNumber(c, r, int(random() % 1000) - i);
        return Block{col, row, w, h};
    };
    std::mt19937 moments(2027);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        // The child sends through this pipe the number of the last change it has flushed, which is
        // the oldest state a recovery may give back.
        int acknowledged[2];
        ASSERT_EQ(::pipe(acknowledged), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(acknowledged[0]);
            StringGrid grid = StringGrid::ofZeros(order, order);
            Recorder record(dir.path().string(), Work::testOptions());
            record.fromCopy(Grid::Main, grid);
            for (int i = 0;; ++i) {
                const Block b = change(i, grid);
                record.cellsChanged(Grid::Main, grid, b.col, b.row, b.w, b.h);
                record.describe("", true, false);
                // Flushes after changes 0, 7, 14 and so on, and reports the number only once the
                // flush is back. The changes between are left to the recorder's own pace, so the
                // kill can meet unwritten ones.
                if (i % 7 == 0) {
                    record.flush();
                    const int done = i;
                    if (::write(acknowledged[1], &done, sizeof done) != sizeof done) ::_exit(1);
                }
            }
        }
        ::close(acknowledged[1]);
        // Let it write for a while, then kill it somewhere in a write.
        int last = -1, got = 0;
        // Waits for 2 to 21 reports, so there is a record before the kill. The pause that follows,
        // under 3 milliseconds, moves the kill to a different point between two flushes.
        const int wanted = 2 + int(moments() % 20);
        for (int n = 0; n < wanted && ::read(acknowledged[0], &got, sizeof got) == sizeof got; ++n)
            last = got;
        std::this_thread::sleep_for(std::chrono::microseconds(moments() % 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Reports sent before the kill may still be in the pipe. They count too, as the child had
        // already flushed those changes; the read ends because both write ends are closed.
        while (::read(acknowledged[0], &got, sizeof got) == sizeof got)
            last = got;
        ::close(acknowledged[0]);

        std::vector<RecordOffer> offers = findRecords(dir.path().string());
        ASSERT_EQ(offers.size(), 1u);
        ASSERT_EQ(offers[0].damage(), "");
        const Recovered back = recover(offers[0]);
        // The changes replayed until the grid matches, from the last one known
        // written on; a mix of two would match none.
        StringGrid replay = StringGrid::ofZeros(order, order);
        bool matched = false;
        // The child may have gone past its last report, so later states are accepted as well, up
        // to 2000 changes on, which also ends the search when nothing matches.
        for (int i = 0; i <= last + 2000 && !matched; ++i) {
            change(i, replay);
            // The change is made before this test, since each state builds on those before it;
            // states older than the last report are just not compared.
            if (i < last) continue;
            bool same = true;
            for (int r = 0; r < order && same; ++r)
                for (int c = 0; c < order && same; ++c)
                    same = replay.text(c, r) == back.main.text(c, r);
            matched = same;
        }
        EXPECT_TRUE(matched) << "the recovered cells are no state the program was in";
    }
}

} // namespace

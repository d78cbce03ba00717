// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/matrix_writer.h"
#include "matrix/umatr.h"
#include "support/test_util.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace symmatrix;
using testutil::gridOf;
using testutil::Identity;
using testutil::inChild;
using testutil::inChildAs;
using testutil::readFile;
using testutil::Rows;
using testutil::rowsOf;
using testutil::saveError;
using testutil::writeFile;

namespace {

// One table row for SaveBytes: saving a grid of these rows must give exactly these bytes. The rule
// text is added to failure messages.
struct SaveCase {
    const char* rule;
    // Rows first, then columns: rows[1][2] is the third cell of the second line. An empty string
    // stands for an empty cell.
    Rows rows;
    std::string bytes;
};

// The cases pin the file format byte by byte. The order comes first with no space before it, then
// one line per row, each cell led by a single space, and each line ends in CR LF, the last one
// too. A 2 by 2 grid holding 12 34 and -1 -100 thus has rows of unequal length, since columns
// aren't aligned.
const SaveCase saveCases[] = {
    {"the 3 by 3 example",
     {{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}},
     "3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 4\r\n"},
    {"an empty cell is written as 0",
     {{"1", "", "9"}, {"", "", ""}, {"", "", ""}},
     "3\r\n 1 0 9\r\n 0 0 0\r\n 0 0 0\r\n"},
    {"wider texts stand after one space",
     {{"12", "34"}, {"-1", "-100"}},
     "2\r\n 12 34\r\n -1 -100\r\n"},
    {"texts are written as typed", {{"05", "+7"}, {"$A", "0X1f"}}, "2\r\n 05 +7\r\n $A 0X1f\r\n"},
    {"extremes",
     {{"-2147483648", "2147483647"}, {"0", "-0"}},
     "2\r\n -2147483648 2147483647\r\n 0 -0\r\n"},
    {"one cell", {{"7"}}, "1\r\n 7\r\n"},
};

class SaveBytes : public ::testing::TestWithParam<SaveCase> {};

// Checks the two ways to the bytes against one literal, the file on disk and the text in memory.
// Later tests can therefore take matrixText as the expected content of a file.
TEST_P(SaveBytes, AreExact)
{
    const SaveCase& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("out.txt");
    SaveMatrix(path, gridOf(c.rows));
    EXPECT_EQ(readFile(path), c.bytes) << c.rule;
    EXPECT_EQ(matrixText(gridOf(c.rows)), c.bytes) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveBytes, ::testing::ValuesIn(saveCases), testutil::RuleName());

// The text of a grid formats any cell as it stands, whatever its length: the
// fuzz target and the benchmarks hand it grids a save would refuse. "<3 MB>"
// stands for 3 MB of sevens, made only while its case runs: a test of the
// memory the process may take runs in this binary too.
const SaveCase textCases[] = {
    {"a cell of 3 MB", {{"<3 MB>"}}, "1\r\n <3 MB>\r\n"},
    {"a cell of 3 MB among small ones",
     {{"1", "<3 MB>"}, {"", "-5"}},
     "2\r\n 1 <3 MB>\r\n 0 -5\r\n"},
    {"an empty grid", {{"", ""}, {"", ""}}, "2\r\n 0 0\r\n 0 0\r\n"},
    {"texts that would not read back", {{"a b", "\x1a"}, {"", ""}}, "2\r\n a b \x1a\r\n 0 0\r\n"},
};

std::string withThreeMegabytes(std::string text)
{
    const std::string_view mark = "<3 MB>";
    if (const auto at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), std::string(std::size_t(3) << 20, '7'));
    return text;
}

class MatrixText : public ::testing::TestWithParam<SaveCase> {};

TEST_P(MatrixText, HoldsAnyTextAsItStands)
{
    const SaveCase& c = GetParam();
    Rows rows = c.rows;
    for (auto& row : rows)
        for (std::string& cell : row)
            cell = withThreeMegabytes(cell);
    const std::string bytes = withThreeMegabytes(c.bytes);
    const StringGrid grid = gridOf(rows);
    const std::string text = matrixText(grid);
    EXPECT_TRUE(text == bytes) << c.rule << ": " << text.size() << " bytes, expected "
                               << bytes.size();
    EXPECT_EQ(savedSize(grid), bytes.size()) << c.rule;
    // In batches of a row, formatted on four threads.
    std::string batched;
    writeMatrixText(
        grid, [&](std::string_view part) { batched += part; }, nullptr, 4, SaveSplit{1, 0, 4});
    EXPECT_TRUE(batched == bytes) << c.rule << ": " << batched.size() << " bytes, expected "
                                  << bytes.size();
}

INSTANTIATE_TEST_SUITE_P(Rules, MatrixText, ::testing::ValuesIn(textCases), testutil::RuleName());

TEST(SaveMatrix, OrderLineIsNotPadded)
{
    // A new grid has only empty cells, which are written as 0, so the text is known without
    // filling anything in.
    const std::string text = matrixText(StringGrid(12, 12));
    EXPECT_EQ(text.substr(0, 4), "12\r\n");
    // Twelve cells of two bytes each plus CR LF make the 26 bytes compared here, starting right
    // after the 4 bytes of the order line.
    EXPECT_EQ(text.substr(4, 26), " 0 0 0 0 0 0 0 0 0 0 0 0\r\n");
}

TEST(SaveMatrix, ClearedGridSavesAsZeros)
{
    StringGrid grid = gridOf(
        {{"1", "2", "3", "4"}, {"5", "6", "7", "8"}, {"9", "1", "2", "3"}, {"4", "5", "6", "7"}});
    ClearMatrix(grid);
    EXPECT_EQ(matrixText(grid), "4\r\n 0 0 0 0\r\n 0 0 0 0\r\n 0 0 0 0\r\n 0 0 0 0\r\n");
}

TEST(SaveMatrix, WhatIsSavedLoadsBackTheSame)
{
    // The texts are plain decimals without leading zeros or signs to spare, because a load gives
    // back the number and not its spelling. A cell typed as 05 would come back as 5 and fail the
    // comparison below.
    const Rows rows = {{"12", "-34", "5"}, {"2147483647", "-2147483648", "0"}, {"1", "10", "100"}};
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    SaveMatrix(path, gridOf(rows));
    StringGrid loaded(3, 3);
    LoadMatrix(path, loaded);
    EXPECT_EQ(rowsOf(loaded), rows);
}

// The one place the messages of the order bound and of a refused save are
// spelled out; the other tests take them from the functions.
TEST(MatrixMessages, ReadLetterForLetter)
{
    // Each entry holds the order, the bytes needed, the bytes there are and the message. Need and
    // room are rounded so that they can't look equal: 400 MB needed against one byte less reads as
    // 400 and 399. 1946 MB of room is just over 1.9 GB and reads as 1,9. The amounts below ten
    // carry one decimal, after a comma.
    const std::tuple<int, std::uint64_t, std::uint64_t, const char*> orders[] = {
        {50000, loadBytes(50000), std::uint64_t(1946) << 20,
         "Порядок матрицы 50000 слишком велик: матрице нужно 2,4 ГБ памяти, а есть 1,9 ГБ"},
        {20001, std::uint64_t(400) << 20, (std::uint64_t(400) << 20) - 1,
         "Порядок матрицы 20001 слишком велик: матрице нужно 400 МБ памяти, а есть 399 МБ"},
        {100000, loadBytes(100000), std::uint64_t(9) << 30,
         "Порядок матрицы 100000 слишком велик: матрице нужно 9,4 ГБ памяти, а есть 9,0 ГБ"},
        {2147483647, loadBytes(2147483647), 0,
         "Порядок матрицы 2147483647 слишком велик: матрице нужно 4,1 ЭБ памяти, а есть 0,0 МБ"},
    };
    for (const auto& [order, needed, room, message] : orders)
        EXPECT_EQ(tooLargeOrderMessage(order, needed, room), message);

    const char* const separator = "в её тексте есть пробел или управляющий символ";
    const char* const tooLong = "её текст длиннее 32 байт";
    const char* const notInteger = "её текст не читается как целое число";
    // A null reason means the text can be saved. The length limit is inclusive: 33 ones are too
    // long, while 32 ones pass that check and fail as a number outside 32 bits. Leading zeros
    // count towards the length but not the value, so 31 zeros and a 7 are accepted. Decimal
    // 2147483648 is refused as one past the largest value, yet $FFFFFFFF is taken. The text with a
    // zero byte needs its explicit length 3, or the string would end after the a.
    const std::pair<std::string, const char*> reasons[] = {
        {"1 2", separator},
        {"a\tb", separator},
        {"x\x1A", separator},
        {std::string("a\0b", 3), separator},
        {std::string(33, '1'), tooLong},
        {std::string(32, '1'), notInteger},
        {std::string(31, '0') + "7", nullptr},
        {"abc", notInteger},
        {"12345678901234567890", notInteger},
        {"2147483648", notInteger},
        {"\xF0\x9F\x98\x80", notInteger}, // an emoji
        {"-", notInteger},
        {"$", notInteger},
        {"0x", notInteger},
        {"1.5", notInteger},
        {"", nullptr}, // written as 0
        {"-2147483648", nullptr},
        {"05", nullptr},
        {"007", nullptr},
        {"+7", nullptr},
        {"$FF", nullptr},
        {"0x1F", nullptr},
        {"$FFFFFFFF", nullptr},
    };
    // EXPECT_STREQ compares the characters and takes two null pointers as equal, so the same line
    // covers accepted and refused texts.
    for (const auto& [text, reason] : reasons)
        EXPECT_STREQ(unwritableReason(text), reason) << text;

    // The arguments are column, then row, both counted from 0, while the message gives the row
    // first and counts from 1: (2, 1) becomes row 2, column 3.
    EXPECT_EQ(unsavableCellMessage(2, 1, separator),
              "Матрицу нельзя сохранить: ячейку в строке 2, столбце 3 не записать в файл, в её "
              "тексте есть пробел или управляющий символ");
    EXPECT_EQ(unsavableCellMessage(0, 9, tooLong),
              "Матрицу нельзя сохранить: ячейку в строке 10, столбце 1 не записать в файл, её "
              "текст длиннее 32 байт");
    EXPECT_EQ(unsavableCellMessage(4, 0, notInteger),
              "Матрицу нельзя сохранить: ячейку в строке 1, столбце 5 не записать в файл, её "
              "текст не читается как целое число");
}

TEST(SaveMatrix, RefusesTextsThatWouldNotReadBack)
{
    const std::string texts[] = {"1 2",
                                 "a\tb",
                                 "x\x1A",
                                 std::string("a\0b", 3),
                                 std::string(33, '1'),
                                 "abc",
                                 "12345678901234567890",
                                 "\xF0\x9F\x98\x80"};
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old");
    for (const std::string& text : texts) {
        ASSERT_NE(unwritableReason(text), nullptr) << text;
        StringGrid grid = gridOf({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
        grid.setText(2, 1, text);
        grid.setText(0, 2, text); // a later cell: the first one is named
        try {
            SaveMatrix(path, grid);
            ADD_FAILURE() << "saved " << text;
        } catch (const UnsavableCellError& e) {
            EXPECT_EQ(e.what(), unsavableCellMessage(2, 1, unwritableReason(text)));
            EXPECT_EQ(std::pair(e.col(), e.row()), std::pair(2, 1));
        }
        EXPECT_EQ(readFile(path), "old");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"});

    // Every form the reader takes saves as it stands, up to 32 bytes, and
    // reads back as its number.
    const std::string zeros7 = std::string(31, '0') + "7";
    StringGrid grid =
        gridOf({{zeros7, "$FF", "007"}, {"05", "+7", "0x1F"}, {"-8", "x10", "$FFFFFFFF"}});
    SaveMatrix(path, grid);
    EXPECT_EQ(readFile(path),
              "3\r\n " + zeros7 + " $FF 007\r\n 05 +7 0x1F\r\n -8 x10 $FFFFFFFF\r\n");
    StringGrid loaded(1, 1);
    LoadMatrix(path, loaded);
    EXPECT_EQ(rowsOf(loaded), (Rows{{"7", "255", "7"}, {"5", "7", "31"}, {"-8", "16", "-1"}}));
}

// Shared by the tests below, which only read it. Its text is 15 bytes long: 3 for the order line
// and 6 for each of the two rows.
const StringGrid small = gridOf({{"1", "2"}, {"3", "4"}});

// In order: a folder that doesn't exist, a path that is itself a folder, a name of 300 characters
// where Linux file systems commonly allow 255 bytes, and an empty path.
TEST(SaveMatrix, UnusableTargetsFailAndLeaveNoStrayFile)
{
    testutil::TempDir dir;
    EXPECT_EQ(saveError(dir.file("no-folder/m.txt"), small), "Invalid filename");
    EXPECT_EQ(saveError(dir.path().string(), small), "File access denied");
    EXPECT_EQ(saveError(dir.file(std::string(300, 'n')), small), "Invalid filename");
    EXPECT_EQ(saveError("", small), "File not found");
    EXPECT_TRUE(dir.entries().empty());
}

// The folder is open to everyone, so a new file could be renamed over the old one. The refusal
// must therefore come from the mode 0444 of the file itself, and a save that looked only at the
// folder would wrongly succeed.
TEST(SaveMatrix, ATargetTheUserMayNotWriteIsRefused)
{
    testutil::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("ro.txt");
    writeFile(path, "old");
    ::chmod(path.c_str(), 0444);
    const int result =
        inChild([&] { return saveError(path, small) == "File access denied" ? 0 : 1; }, true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ro.txt"});
}

TEST(SaveMatrix, AFolderThatAllowsNoNewFileIsWrittenInPlace)
{
    testutil::TempDir dir;
    const std::string path = dir.file("w.txt");
    // Longer and shorter than the new content: no old byte may be left.
    for (const std::string& old : {std::string(5000, 'x'), std::string("old")}) {
        // Written while the folder still allows it. The file is then opened to all users, so that
        // only the folder stands in the way of the save.
        writeFile(path, old);
        ::chmod(path.c_str(), 0666);
        struct stat before {
        }, after{};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ::chmod(dir.path().c_str(), 0555);
        // The folder is closed just around the save and opened again before the checks, so an
        // assertion that ends the test early can't leave it closed. An empty error text means the
        // save succeeded.
        const int result = inChild([&] { return saveError(path, small).empty() ? 0 : 1; }, true);
        ::chmod(dir.path().c_str(), 0755);
        EXPECT_EQ(result, 0);
        const std::string content = readFile(path);
        // Comparing inside EXPECT_TRUE keeps a failure down to the two sizes instead of printing
        // thousands of bytes.
        EXPECT_TRUE(content == matrixText(small))
            << content.size() << " bytes after, " << old.size() << " before";
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // An unchanged inode number shows that the old file was overwritten. A new file renamed
        // into its place would have another one.
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

// Saves a rename would spoil are written in place: the file keeps every name,
// its owner, group and permissions, and holds exactly the new bytes.
constexpr gid_t team = 4242;
// Plain numbers are enough: chown and a change of identity work on ids and need no entry in the
// user database.
constexpr uid_t teamOwner = 4243, teamMember = 4245;

struct InPlaceCase {
    const char* rule;
    bool needsRoot; // to make files of other users
    // Fills the empty folder, the old file at path holding old; gives who
    // saves, or nullopt for this process.
    std::function<std::optional<Identity>(const std::string& folder, const std::string& path,
                                          const std::string& old)>
        arrange;
};

// Makes a file of the shared group, which takes root as it gives the file away. ASSERT_EQ needs a
// function returning void, and on failure it leaves only this helper: the calling case goes on.
void teamFile(const std::string& path, const std::string& old, uid_t owner, mode_t mode)
{
    writeFile(path, old);
    ASSERT_EQ(::chown(path.c_str(), owner, team), 0);
    ::chmod(path.c_str(), mode);
}

// Each case is one where replacing the file would lose something or isn't allowed, though the
// saver may write to the file itself.
const InPlaceCase inPlaceCases[] = {
    {"a file with a second name", false,
     [](const std::string& folder, const std::string& path, const std::string& old) {
         // A rename would move only m.txt to a new file and leave second.txt with the old bytes,
         // so the two names would part.
         writeFile(path, old);
         EXPECT_EQ(::link(path.c_str(), (folder + "/second.txt").c_str()), 0);
         return std::optional<Identity>();
     }},
    {"another member's file in a shared folder with the sticky bit", true,
     [](const std::string& folder, const std::string& path, const std::string& old) {
         ::chmod(folder.c_str(), 01777);
         // In a sticky folder a file can be replaced only by its owner, the folder's owner or a
         // privileged user. The saver is none of these, but mode 0664 lets the group write to the
         // file.
         teamFile(path, old, teamOwner, 0664);
         return std::optional<Identity>({teamMember, teamMember, {team}});
     }},
    {"another member's file in the team's folder", true,
     [](const std::string& folder, const std::string& path, const std::string& old) {
         // Here the group may create and rename files in the folder, so a replacement would work,
         // but the new file would belong to the saver instead of teamOwner.
         EXPECT_EQ(::chown(folder.c_str(), 0, team), 0);
         ::chmod(folder.c_str(), 0775);
         teamFile(path, old, teamOwner, 0664);
         return std::optional<Identity>({teamMember, teamMember, {team}});
     }},
    {"an own file of a group the saver is not in", true,
     [](const std::string& folder, const std::string& path, const std::string& old) {
         ::chmod(folder.c_str(), 0777);
         // The saver could replace this own file, but an ordinary user can't give a new file to a
         // group they are not in, so the old group would be lost.
         teamFile(path, old, teamMember, 0644);
         return std::optional<Identity>({teamMember, teamMember, {}});
     }},
};

class SaveInPlace : public ::testing::TestWithParam<InPlaceCase> {};

// Each case runs twice, in a fresh folder. The save happens in a child under the identity the case
// asks for, and this process then compares content, inode, owner, group and mode with those taken
// before it.
TEST_P(SaveInPlace, KeepsTheFileWithAllItsNames)
{
    const InPlaceCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can make files of other users";
    testutil::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    const std::string folder = dir.file("shared");
    const std::string path = folder + "/m.txt";
    const std::string newText = matrixText(small);
    // With 15 bytes to write, the 5000 old ones show whether the file is cut to length, and the 3
    // old ones whether it grows.
    for (const std::string& old : {std::string(5000, 'x'), std::string("old")}) {
        // Starting over drops the modes, owners and second names that the previous round set up.
        std::filesystem::remove_all(folder);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        const std::optional<Identity> who = c.arrange(folder, path, old);
        struct stat before {
        }, after{};
        // Taken after arrange, so that it records the owner, group and mode the case has set and
        // not those of a freshly written file.
        ASSERT_EQ(::stat(path.c_str(), &before), 0);

        auto save = [&] { return saveError(path, small).empty() ? 0 : 1; };
        ASSERT_EQ(who ? inChildAs(*who, save) : inChild(save), 0) << c.rule;

        // Goes through every name in the folder, so second.txt must show the new bytes as well,
        // and a leftover temporary file would fail by its content or its inode.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string content = readFile(entry.path());
            EXPECT_TRUE(content == newText) << c.rule << ": " << entry.path().filename()
                                            << " holds " << content.size() << " bytes";
            ASSERT_EQ(::stat(entry.path().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << c.rule << ": " << entry.path().filename();
        }
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid) << c.rule;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.rule;
        EXPECT_EQ(after.st_mode, before.st_mode) << c.rule;
        if (who) {
            // Equal owner and mode could still hide a lost right to write, so the file's owner
            // really opens it. Without O_TRUNC the open leaves the content alone.
            const int ownerWrites = inChildAs({before.st_uid, before.st_uid, {}}, [&] {
                const int fd = ::open(path.c_str(), O_WRONLY);
                return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
            });
            EXPECT_EQ(ownerWrites, 0) << c.rule << ": the owner can no longer write the file";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveInPlace, ::testing::ValuesIn(inPlaceCases),
                         testutil::RuleName());

// Targets that are no regular file: a pipe or socket nobody reads fails at
// once, never waits.
struct OddTarget {
    const char* rule;
    // Creates what the case needs in the given folder and returns the path to save to, which may
    // lie elsewhere, as with the null device.
    std::function<std::string(const std::string& folder)> make;
    // The exact error expected, or empty when the save must succeed.
    const char* message;
};

// A blocking open of a pipe for writing waits until somebody opens it for reading, which is the
// wait these cases rule out. The link case shows that the target is judged after following links.
const OddTarget oddTargets[] = {
    {"a pipe nobody reads",
     [](const std::string& folder) {
         const std::string path = folder + "/pipe";
         EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
         return path;
     },
     "No process reads from this file"},
    {"a link to a pipe nobody reads",
     [](const std::string& folder) {
         EXPECT_EQ(::mkfifo((folder + "/pipe").c_str(), 0600), 0);
         // The target is relative and is resolved from the folder of the link, so it finds the
         // pipe next to it.
         EXPECT_EQ(::symlink("pipe", (folder + "/link").c_str()), 0);
         return folder + "/link";
     },
     "No process reads from this file"},
    {"a socket nobody listens on",
     [](const std::string& folder) {
         const std::string path = folder + "/socket";
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Copies at most one byte less than the field holds. The address starts out zeroed, so
         // the path stays terminated.
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         // Binding creates the file, which stays after the descriptor is closed. As listen is
         // never called, nobody can be reached through it.
         EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(s);
         return path;
     },
     "No process reads from this file"},
    {"the null device", [](const std::string&) { return std::string("/dev/null"); }, ""},
};

class SaveOddTargets : public ::testing::TestWithParam<OddTarget> {};

TEST_P(SaveOddTargets, GiveTheirMessageWithoutWaiting)
{
    const OddTarget& c = GetParam();
    testutil::TempDir dir;
    const std::string path = c.make(dir.path().string());
    // Counted after make, since the cases create different numbers of entries: the save itself may
    // neither add nor remove one.
    const std::size_t entries = dir.entries().size();
    // A save that waits ends in the alarm rather than holding up the tests.
    const int result = inChild([&] {
        ::alarm(60);
        return saveError(path, small) == c.message ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << c.rule << ": expected \"" << c.message << '"';
    EXPECT_EQ(dir.entries().size(), entries) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveOddTargets, ::testing::ValuesIn(oddTargets),
                         testutil::RuleName());

// A reader that takes nothing keeps the save waiting, which must end when the
// save is asked to stop or when the reader goes.
struct StuckReader {
    const char* rule;
    // True closes the reading end, false calls requestStop while that end stays open, so each case
    // has only one thing that can end the wait.
    bool readerLeaves; // else the save is asked to stop
    const char* outcome;
};

const StuckReader stuckReaders[] = {
    {"a stop request ends the wait", false, "Cancelled"},
    {"the reader closing its end ends the wait", true,
     "The process reading this file has closed it"},
};

class SaveStuckReader : public ::testing::TestWithParam<StuckReader> {};

TEST_P(SaveStuckReader, EndsTheWait)
{
    const StuckReader& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("pipe");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // 300 rows of 602 bytes and 5 for the order line make 180605 bytes, while a Linux pipe holds
    // 65536 by default.
    const StringGrid grid(300, 300); // more than the pipe holds
    const int result = inChild([&] {
        ::alarm(60);
        ::signal(SIGPIPE, SIG_IGN); // as the programs do
        // Opened before the save, which would otherwise fail at once for want of a reader.
        // O_NONBLOCK lets this open return although nobody has the pipe open for writing yet.
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0) return 3;
        Progress progress;
        // Once bytes arrive the save is under way, and it can't end by
        // itself: nothing reads them.
        std::thread ender([&] {
            // FIONREAD gives the number of bytes waiting in the pipe. Polling it each millisecond
            // makes sure that the save is past its opening steps when it is interrupted. The loop
            // also ends if the call fails, so the thread can always be joined.
            int queued = 0;
            while (::ioctl(reader, FIONREAD, &queued) == 0 && queued == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (c.readerLeaves)
                ::close(reader);
            else
                progress.requestStop();
        });
        // Stays as it is when nothing is thrown. It matches neither expected outcome, so a save
        // that ends normally fails the test.
        std::string outcome = "saved";
        try {
            SaveMatrix(path, grid, &progress);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        // The thread uses the progress object and the reader, both local to this function, so it
        // must end before they go.
        ender.join();
        return outcome == c.outcome ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << c.rule << ": expected " << c.outcome;
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveStuckReader, ::testing::ValuesIn(stuckReaders),
                         testutil::RuleName());

// /dev/stdout leads through /proc/self/fd/1 to whatever the standard output
// is, which need not have a path: it is written through the link.
TEST(SaveMatrix, StandardOutputIntoAPipeGetsTheBytes)
{
    // 200 rows of 402 bytes and 5 for the order line make 80405 bytes, against the 65536 of a
    // default Linux pipe.
    const StringGrid grid(200, 200); // more than the pipe holds
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::_exit(saveError("/dev/stdout", grid).empty() ? 0 : 1);
    }
    ::close(ends[1]);
    // Read late, so that the pipe fills and the save must wait for room.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string got;
    char buffer[65536];
    // A read of 0 means that no writer is left. This process closed its own copy of the writing
    // end above, or the loop would wait forever. An interrupted read is tried again and any other
    // error ends the loop.
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            got.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    ::close(ends[0]);
    // The child is waited for only after the pipe has been drained. Waiting first would hang, with
    // the child stuck on a full pipe and nobody reading.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(got == matrixText(grid)) << got.size() << " bytes read";
}

// A standard output that is a file takes the bytes as any stream does, at
// its descriptor's offset, with nothing cut off: the shell's descriptor is
// the save's, not a new open of the file from its start.
TEST(SaveMatrix, StandardOutputIntoAFileWritesAtItsOffset)
{
    testutil::TempDir dir;
    const std::string path = dir.file("out.txt");
    const std::string header = "a header\n";
    writeFile(path, header + std::string(100000, 'x'));
    struct stat before {
    }, after{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int result = inChild([&] {
        ::alarm(60);
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0 || ::lseek(fd, off_t(header.size()), SEEK_SET) < 0 ||
            ::dup2(fd, STDOUT_FILENO) < 0)
            return 2;
        ::close(fd);
        if (!saveError("/dev/stdout", small).empty()) return 1;
        // The descriptor stands after the matrix, for what is written next.
        return ::lseek(STDOUT_FILENO, 0, SEEK_CUR) ==
                       off_t(header.size() + matrixText(small).size())
                   ? 0
                   : 3;
    });
    EXPECT_EQ(result, 0);
    const std::string content = readFile(path);
    const std::string expected =
        header + matrixText(small) + std::string(100000 - matrixText(small).size(), 'x');
    EXPECT_TRUE(content == expected) << content.size() << " bytes";
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.txt"});
}

TEST(SaveMatrix, KeepsPermissionsAndFollowsLinks)
{
    testutil::TempDir dir;
    const std::string real = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    writeFile(real, "old");
    ::chmod(real.c_str(), 0640);
    // A relative target, so the save has to resolve it from the folder of the link and not from
    // the current directory.
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);

    SaveMatrix(link, small);

    struct stat st {};
    // lstat looks at the link itself and shows that it wasn't replaced by a regular file. The stat
    // below follows it to the real one.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits. Mode 0640 is neither the 0644 a new file gets under the
    // common umask nor the 0600 of a private temporary file, so only a mode carried over passes.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(real), matrixText(small));
    EXPECT_EQ(dir.entries().size(), 2u);
}

// Every way a load or a save ends closes what it opened: a descriptor left
// open would also keep a save's lock, which a later save must be able to take.
TEST(FilesOfLoadsAndSaves, AreAllClosedAfterwards)
{
    auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    testutil::TempDir dir;
    const StringGrid grid = gridOf({{"1", "2"}, {"3", "4"}});
    const std::string path = dir.file("m.txt");
    const std::string link = dir.file("second name.txt");
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto before = openDescriptors();

    EXPECT_EQ(saveError(path, grid), "");             // a new file
    EXPECT_EQ(saveError(path, grid), "");             // over the old one
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0); // in place
    EXPECT_EQ(saveError(link, grid), "");
    EXPECT_EQ(saveError("/proc/self/fd/" + std::to_string(pipeEnds[1]), grid), ""); // a stream
    EXPECT_NE(saveError(dir.file("no folder/m.txt"), grid), "");
    EXPECT_NE(saveError(dir.path().string(), grid), "");
    StringGrid loaded(1, 1);
    LoadMatrix(path, loaded);
    EXPECT_ANY_THROW(LoadMatrix(dir.path().string(), loaded));
    EXPECT_ANY_THROW(LoadMatrix(dir.file("missing.txt"), loaded));

    EXPECT_EQ(openDescriptors(), before);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(SaveMatrix, ANewFileGetsTheUsualPermissions)
{
    testutil::TempDir dir;
    const std::string path = dir.file("new.txt");
    // The umask belongs to the whole process, so it is set to a known value for the save and then
    // put back. A usual creation mode of 0666 without the bits 022 gives the 0644 expected below.
    const mode_t mask = ::umask(022);
    SaveMatrix(path, small);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace

namespace {

// The grid a load of these square rows of numbers leaves: numbers only, of
// one width, in the store's compact form.
StringGrid loadedGrid(const Rows& rows)
{
    // Goes through the real text and the real loader, since cells set one at a time would not
    // leave the compact form that this helper is for.
    const std::string bytes = matrixText(gridOf(rows));
    StringGrid grid(1, 1);
    TextReader in(bytes);
    loadMatrixFrom(in, grid);
    return grid;
}

// What a save in place reserves must be exactly what it then writes, for
// grids typed cell by cell, as a load leaves them, and of empty cells only.
TEST(SavedSize, IsTheLengthOfTheSavedText)
{
    // Includes abc, which SaveMatrix refuses but matrixText writes, so the two functions must
    // agree on such texts too. The single empty cell counts as the 0 it is written as, 7 bytes in
    // all.
    const Rows typed[] = {
        {{""}},
        {{"-2147483648", "", "abc"}, {"7", "-1", "100"}, {"", "", ""}},
        {{"-128", "127", "-99"}, {"99", "-10", "10"}, {"9", "-9", "0"}},
        {{"32767", "-32768", "05"}, {"x", "1", ""}, {"2147483647", "-100000", "12345"}},
    };
    for (const Rows& rows : typed) {
        const StringGrid grid = gridOf(rows);
        EXPECT_EQ(savedSize(grid), matrixText(grid).size()) << matrixText(grid);
    }
    // The three grids reach the limits of one, two and four byte integers. Around them stand
    // values on both sides of a change in length, such as 99 and 100 or -999 and -1000, where a
    // count of digits could be off by one.
    const Rows loadable[] = {
        {{"-128", "127", "-99"}, {"99", "-10", "10"}, {"9", "-9", "0"}},
        {{"32767", "-32768", "-1000"}, {"1000", "-999", "999"}, {"100", "-100", "0"}},
        {{"2147483647", "-2147483648", "1000000000"},
         {"-999999999", "999999999", "-1000000000"},
         {"100000", "-99999", "7"}},
    };
    for (const Rows& rows : loadable) {
        const StringGrid grid = loadedGrid(rows);
        // Makes sure the loader gave the intended numbers, for the sizes below would agree just as
        // well on a wrong grid.
        ASSERT_EQ(rowsOf(grid), rows);
        EXPECT_EQ(savedSize(grid), matrixText(grid).size()) << matrixText(grid);
    }
    // The text is 2002006 bytes long: 6 for the order line and 2002 for each of the 1000 rows.
    StringGrid zeros = StringGrid::ofZeros(1000, 1000);
    EXPECT_EQ(savedSize(zeros), matrixText(zeros).size());
    StringGrid cleared = gridOf({{"1", "abc"}, {"", "4"}});
    ClearMatrix(cleared);
    EXPECT_EQ(savedSize(cleared), matrixText(cleared).size());
}

// Saves on several threads: each grid of a mixed kind is written on 1, 2 and
// many threads, with batches from one row each up to the default, and must
// give exactly the bytes made on one thread, in order.
struct SplitGrid {
    const char* rule;
    // A function and not a grid, so each grid is built only when its test runs.
    std::function<StringGrid()> make;
};

// Numbers of every width in one store: each row's values are the magnitudes
// up to 10^(row % 10), either sign, as a load packs them.
StringGrid numbersOfAllWidths(int n, bool narrow)
{
    // Seeded with the order, so each run and each failure sees the same numbers.
    std::mt19937 random{unsigned(n)};
    StringGrid grid = StringGrid::ofZeros(n, n);
    std::vector<std::int32_t> row(std::size_t(n), 0);
    for (int r = 0; r < n; ++r) {
        std::uint32_t bits = 0;
        for (std::int32_t& v : row) {
            // The values run from -bound to bound - 1. Row 5 has a bound of 32 and gives -32 to
            // 31, and row 31 covers the whole 32 bit range. The narrow grid stays within -100 to
            // 99, which fits one byte. The 64 bit arithmetic keeps 2 * bound from overflowing in
            // row 31.
            const std::int64_t bound = narrow ? 100 : std::int64_t(1) << (r % 32);
            v = std::int32_t(std::int64_t(random() % std::uint64_t(2 * bound)) - bound);
            // Folds a negative number onto the non-negative one that needs as many bits: -128
            // becomes 127, and 5 stays 5. The OR over the row then has as many bits as its widest
            // value needs besides the sign.
            bits |= std::uint32_t(v ^ (v >> 31));
        }
        // The extremes rarely come up by chance, so every seventh row gets both. All bits are set
        // to declare the full width. This needs at least two columns.
        if (!narrow && r % 7 == 0) {
            row[0] = INT32_MIN;
            row[1] = INT32_MAX;
            bits = ~0u;
        }
        grid.setRowNumbers(r, row.data(), bits);
    }
    return grid;
}

StringGrid mixedCells(int n)
{
    std::mt19937 random(7);
    // All of these must be texts that a save accepts, because SplitSaves also writes the grid to a
    // file and expects no error. The last one has the full 32 bytes allowed.
    const std::string texts[] = {"05", "+7", "x1f", "-0", "$A", std::string(31, '0') + "9"};
    StringGrid grid(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // Of ten equally likely picks two leave the cell empty, two set a text and six set a
            // number, so the kinds alternate within a row.
            const unsigned pick = random() % 10;
            if (pick < 2) continue; // empty
            if (pick < 4)
                grid.setText(c, r, texts[random() % std::size(texts)]);
            else
                grid.setNumber(c, r, std::int32_t(random()));
        }
    return grid;
}

const SplitGrid splitGrids[] = {
    {"numbers of all widths", [] { return numbersOfAllWidths(157, false); }},
    {"one-byte numbers", [] { return numbersOfAllWidths(150, true); }},
    {"empty cells texts and numbers", [] { return mixedCells(143); }},
    {"empty cells only", [] { return StringGrid(131, 131); }},
    {"zeros only", [] { return StringGrid::ofZeros(129, 129); }},
    {"two by two",
     [] {
         return gridOf({{"1", ""}, {"$ff", "-2147483648"}});
     }},
};

class SplitSaves : public ::testing::TestWithParam<SplitGrid> {};

TEST_P(SplitSaves, GiveTheBytesOfOneThread)
{
    const SplitGrid& c = GetParam();
    const StringGrid grid = c.make();
    const std::string expected = matrixText(grid);
    const int n = grid.colCount();
    testutil::TempDir dir;
    for (const std::size_t batchBytes :
         {std::size_t(1), std::size_t(700), std::size_t(5000), SaveSplit{}.batchBytes}) {
        // Every thread count as asked, beyond what a save takes by default.
        const SaveSplit split{batchBytes, 0, 16};
        for (const unsigned threads : {1u, 2u, 3u, 16u}) {
            const std::string where = std::string(c.rule) + ", batches of " +
                                      std::to_string(batchBytes) + " bytes, " +
                                      std::to_string(threads) + " threads";
            // Progress may trail what was handed over, never run ahead of it
            // or go back, and ends at every row.
            Progress progress;
            std::string text;
            std::uint64_t lines = 0;
            bool inOrder = true;
            writeMatrixText(
                grid,
                [&](std::string_view bytes) {
                    const std::uint64_t before = progress.done.load();
                    text += bytes;
                    lines += std::uint64_t(std::count(bytes.begin(), bytes.end(), '\n'));
                    inOrder = inOrder && before + 1 <= lines;
                },
                &progress, threads, split);
            EXPECT_TRUE(text == expected)
                << where << ": " << text.size() << " bytes, expected " << expected.size();
            EXPECT_TRUE(inOrder) << where;
            EXPECT_EQ(progress.done.load(), std::uint64_t(n)) << where;
            EXPECT_EQ(matrixTextSize(grid, threads, split), expected.size()) << where;

            MatrixWork work;
            work.workers.threads = threads;
            work.saveSplit = split;
            const std::string path = dir.file("m.txt");
            ASSERT_EQ(saveError(path, grid, work), "") << where;
            EXPECT_TRUE(readFile(path) == expected) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, SplitSaves, ::testing::ValuesIn(splitGrids), testutil::RuleName());

// A grid of numbers as a load leaves it is written a row at a time rather
// than a cell at a time: its bytes must still be each cell's text.
TEST(SplitSaves, LoadedNumbersAreWrittenAsTheirTexts)
{
    StringGrid digits = StringGrid::ofZeros(100, 100);
    for (int r = 0; r < 100; ++r) {
        std::vector<std::int32_t> row(100);
        for (int c = 0; c < 100; ++c)
            row[std::size_t(c)] = (r * 31 + c * 7) % 10;
        // One value of two digits now and then.
        if (r % 9 == 0) row[std::size_t(r)] = 10;
        digits.setRowNumbers(r, row.data());
    }
    const StringGrid grids[] = {digits, numbersOfAllWidths(150, true),
                                numbersOfAllWidths(157, false)};
    for (const StringGrid& grid : grids) {
        const int n = grid.colCount();
        std::string expected = std::to_string(n) + "\r\n";
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                expected += ' ';
                expected += grid.text(c, r);
            }
            expected += "\r\n";
        }
        for (const unsigned threads : {1u, 3u}) {
            std::string text;
            writeMatrixText(
                grid, [&](std::string_view bytes) { text += bytes; }, nullptr, threads,
                SaveSplit{5000, 0});
            EXPECT_TRUE(text == expected) << "order " << n << ", " << threads << " threads";
        }
    }
}

// Whatever the sink throws reaches the caller as it was thrown, after every
// thread has stopped, and nothing is handed over after it.
TEST(SplitSaves, AFailingSinkStopsEveryThread)
{
    const StringGrid grid = numbersOfAllWidths(200, false);
    const SaveSplit split{2000, 0, 16};
    for (const unsigned threads : {2u, 4u, 16u}) {
        for (const int failAt : {0, 1, 30}) {
            int pieces = 0;
            int after = 0;
            try {
                writeMatrixText(
                    grid,
                    [&](std::string_view) {
                        if (pieces > failAt) ++after;
                        if (pieces++ == failAt) throw std::runtime_error("sink failed");
                    },
                    nullptr, threads, split);
                ADD_FAILURE() << threads << " threads: no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "sink failed") << threads << " threads";
            }
            EXPECT_EQ(pieces, failAt + 1) << threads << " threads";
            EXPECT_EQ(after, 0) << threads << " threads";
        }
    }
}

} // namespace

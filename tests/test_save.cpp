#include "matrix/umatr.h"
#include "runtime/errors.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace symmatrix;
using testutil::gridOf;
using testutil::inChild;
using testutil::readFile;
using testutil::saveError;
using testutil::Rows;
using testutil::rowsOf;
using testutil::writeFile;

namespace {

struct SaveCase {
    const char* rule;
    Rows rows;
    std::string bytes;
};

const SaveCase saveCases[] = {
    {"the 3 by 3 example", {{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}}, "3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 4\r\n"},
    {"an empty cell is written as 0", {{"1", "", "9"}, {"", "", ""}, {"", "", ""}}, "3\r\n 1 0 9\r\n 0 0 0\r\n 0 0 0\r\n"},
    {"wider texts stand after one space", {{"12", "34"}, {"-1", "abc"}}, "2\r\n 12 34\r\n -1 abc\r\n"},
    {"texts are written as typed", {{"05", "+7"}, {"$A", "Ж"}}, "2\r\n 05 +7\r\n $A Ж\r\n"},
    {"extremes", {{"-2147483648", "2147483647"}, {"0", "-0"}}, "2\r\n -2147483648 2147483647\r\n 0 -0\r\n"},
    {"one cell", {{"7"}}, "1\r\n 7\r\n"},
};

class SaveBytes : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveBytes, AreExact)
{
    const SaveCase& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("out.txt");
    SaveMatrix(path, gridOf(c.rows));
    EXPECT_EQ(readFile(path), c.bytes) << c.rule;
    EXPECT_EQ(MatrixText(gridOf(c.rows)), c.bytes) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveBytes, ::testing::ValuesIn(saveCases), testutil::RuleName());

TEST(SaveMatrix, OrderLineIsNotPadded)
{
    const std::string text = MatrixText(StringGrid(12, 12));
    EXPECT_EQ(text.substr(0, 4), "12\r\n");
    EXPECT_EQ(text.substr(4, 26), " 0 0 0 0 0 0 0 0 0 0 0 0\r\n");
}

TEST(SaveMatrix, ClearedGridSavesAsZeros)
{
    StringGrid grid = gridOf({{"1", "2", "3", "4"}, {"5", "6", "7", "8"}, {"9", "1", "2", "3"}, {"4", "5", "6", "7"}});
    ClearMatrix(grid);
    EXPECT_EQ(MatrixText(grid), "4\r\n 0 0 0 0\r\n 0 0 0 0\r\n 0 0 0 0\r\n 0 0 0 0\r\n");
}

TEST(SaveMatrix, WhatIsSavedLoadsBackTheSame)
{
    const Rows rows = {{"12", "-34", "5"}, {"2147483647", "-2147483648", "0"}, {"1", "10", "100"}};
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    SaveMatrix(path, gridOf(rows));
    StringGrid loaded(3, 3);
    LoadMatrix(path, loaded);
    EXPECT_EQ(rowsOf(loaded), rows);
}

TEST(SaveMatrix, RefusesTextsThatCannotStandAsOneToken)
{
    const std::tuple<std::string, const char*> cases[] = {
        {"1 2", "в её тексте есть пробел или управляющий символ"},
        {"a\tb", "в её тексте есть пробел или управляющий символ"},
        {"x\x1A", "в её тексте есть пробел или управляющий символ"},
        {std::string("a\0b", 3), "в её тексте есть пробел или управляющий символ"},
        {std::string(33, '1'), "её текст длиннее 32 байт"},
    };
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old");
    for (const auto& [text, reason] : cases) {
        StringGrid grid = gridOf({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
        grid.setText(2, 1, text);
        grid.setText(0, 2, text); // a later cell: the first one is named
        try {
            SaveMatrix(path, grid);
            ADD_FAILURE() << "saved " << text;
        } catch (const MatrixError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Матрицу нельзя сохранить: ячейку в строке 2, столбце 3 не записать в файл, ") + reason);
        }
        EXPECT_EQ(readFile(path), "old");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"});

    // 32 bytes and texts that merely fail to load are allowed.
    StringGrid grid = gridOf({{std::string(32, '1'), "abc"}, {"05", "-"}});
    SaveMatrix(path, grid);
    EXPECT_EQ(readFile(path), "2\r\n " + std::string(32, '1') + " abc\r\n 05 -\r\n");
}

const StringGrid small = gridOf({{"1", "2"}, {"3", "4"}});

TEST(SaveMatrix, FailuresKeepTheOldFileAndLeaveNoStrayFile)
{
    testutil::TempDir dir;
    EXPECT_EQ(saveError(dir.file("no-folder/m.txt"), small), "Invalid filename");
    EXPECT_EQ(saveError(dir.path().string(), small), "File access denied");
    EXPECT_EQ(saveError(dir.file(std::string(300, 'n')), small), "Invalid filename");
    EXPECT_EQ(saveError("", small), "File not found");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SaveMatrix, ATargetTheUserMayNotWriteIsRefused)
{
    testutil::TempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("ro.txt");
    writeFile(path, "old");
    ::chmod(path.c_str(), 0444);
    const int result = inChild([&] { return saveError(path, small) == "File access denied" ? 0 : 1; }, true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"ro.txt"});
}

TEST(SaveMatrix, AFolderThatAllowsNoNewFileIsWrittenInPlace)
{
    testutil::TempDir dir;
    const std::string path = dir.file("w.txt");
    writeFile(path, "old");
    ::chmod(path.c_str(), 0666);
    ::chmod(dir.path().c_str(), 0555);
    const int result = inChild([&] { return saveError(path, small).empty() ? 0 : 1; }, true);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(path), MatrixText(small));
}

TEST(SaveMatrix, KeepsPermissionsAndFollowsLinks)
{
    testutil::TempDir dir;
    const std::string real = dir.file("real.txt");
    const std::string link = dir.file("link.txt");
    writeFile(real, "old");
    ::chmod(real.c_str(), 0640);
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);

    SaveMatrix(link, small);

    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(real), MatrixText(small));
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(SaveMatrix, ANewFileGetsTheUsualPermissions)
{
    testutil::TempDir dir;
    const std::string path = dir.file("new.txt");
    const mode_t mask = ::umask(022);
    SaveMatrix(path, small);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

} // namespace

// Saves under faults: killed at random moments, and failing writes, flushes
// and opens. Whatever happens, the old file must stay whole until the new one
// replaces it, and no stray file may be left to pile up.
//
// This binary is linked with write() and fsync() wrapped (see CMakeLists.txt),
// so a test can make them fail without a real full disk.

#include "matrix/umatr.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace symmatrix;
using testutil::inChild;
using testutil::readFile;
using testutil::saveError;
using testutil::writeFile;

namespace injected {
int writeErrno = 0;   // when set, the write numbered failingWrite fails with it
int failingWrite = 0; // counted from 0, on files other than the standard streams
int writes = 0;
int fsyncErrno = 0;          // when set, every fsync fails with it
bool noUnnamedFiles = false; // open() refuses O_TMPFILE, as some file systems do
} // namespace injected

extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_fsync(int fd);
int __real_open(const char* path, int flags, ...);

int __wrap_open(const char* path, int flags, ...)
{
    if (injected::noUnnamedFiles && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, unsigned));
        va_end(args);
    }
    return __real_open(path, flags, mode);
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count)
{
    if (fd > 2 && injected::writeErrno != 0 && injected::writes++ == injected::failingWrite) {
        errno = injected::writeErrno;
        return -1;
    }
    return __real_write(fd, bytes, count);
}

int __wrap_fsync(int fd)
{
    if (injected::fsyncErrno != 0) {
        errno = injected::fsyncErrno;
        return -1;
    }
    return __real_fsync(fd);
}
}

namespace {

// A matrix of mixed numbers, about five bytes a cell in the file.
StringGrid randomGrid(int n, unsigned seed)
{
    std::mt19937 random(seed);
    StringGrid grid(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid.setNumber(c, r, std::int32_t(random() % 2000) - 1000);
    return grid;
}

// The lowest free descriptor: a limit of this leaves no file to open.
rlim_t descriptorsInUse()
{
    const int fd = ::dup(0);
    ::close(fd);
    return rlim_t(fd);
}

struct Fault {
    const char* rule;
    int gridOrder;
    std::function<void()> inject; // run in the child before the save
    const char* message;
};

const Fault faults[] = {
    {"no space at the first write", 300, [] { injected::writeErrno = ENOSPC; }, "Disk full"},
    {"no space after a megabyte was written", 600,
     [] {
         injected::writeErrno = ENOSPC;
         injected::failingWrite = 1;
     },
     "Disk full"},
    {"a quota used up", 300, [] { injected::writeErrno = EDQUOT; }, "Disk full"},
    {"the file size limit", 300,
     [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{4096, 4096};
         ::setrlimit(RLIMIT_FSIZE, &limit);
     },
     "Disk full"},
    {"a failing flush", 300, [] { injected::fsyncErrno = EIO; }, "I/O error 5"},
    {"a failing write", 300, [] { injected::writeErrno = EIO; }, "I/O error 5"},
    {"too many open files", 300,
     [] {
         const rlimit limit{descriptorsInUse(), descriptorsInUse()};
         ::setrlimit(RLIMIT_NOFILE, &limit);
     },
     "Too many open files"},
};

class SaveFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SaveFaults, GiveTheirMessageAndKeepTheOldFile)
{
    const Fault& fault = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old content");
    const StringGrid grid = randomGrid(fault.gridOrder, 1);
    const int result = inChild([&] {
        fault.inject();
        return saveError(path, grid) == fault.message ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << fault.rule << ": expected " << fault.message;
    EXPECT_EQ(readFile(path), "old content") << fault.rule;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"}) << fault.rule;
}

INSTANTIATE_TEST_SUITE_P(Injected, SaveFaults, ::testing::ValuesIn(faults), testutil::RuleName());

TEST(SaveFaults, AFullDeviceReportsDiskFull)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(saveError("/dev/full", randomGrid(3, 1)), "Disk full");
}

// Where the file system can't make an unnamed file, the new file has its name
// while it is written, and a killed save leaves it behind for the next one.
class SaveCrashSafety : public ::testing::TestWithParam<bool> {};

TEST_P(SaveCrashSafety, AKilledSaveLeavesTheOldOrTheNewFileWhole)
{
    injected::noUnnamedFiles = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    const StringGrid newGrid = randomGrid(900, 2);
    const std::string oldText = MatrixText(randomGrid(900, 1));
    const std::string newText = MatrixText(newGrid);
    auto save = [&] { return saveError(path, newGrid).empty() ? 0 : 1; };

    // Kills fall before, during and after a whole save as it runs here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(inChild(save), 0);
    const auto wholeSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    std::mt19937 random(11);
    int sawOld = 0, sawNew = 0, leftBehind = 0;
    for (int kill = 0; kill < 100; ++kill) {
        writeFile(path, oldText);
        const auto delay =
            std::chrono::microseconds(random() % std::uint64_t(wholeSave.count() * 13 / 10 + 1));
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(save());
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        const std::string content = readFile(path);
        ASSERT_TRUE(content == oldText || content == newText)
            << "kill " << kill << " after " << delay.count() << " us left " << content.size()
            << " bytes";
        (content == newText ? sawNew : sawOld)++;
        // At most what this kill cut off; the next save clears it away.
        const std::size_t entries = dir.entries().size();
        ASSERT_LE(entries, 2u) << "kill " << kill;
        leftBehind += int(entries) - 1;
    }
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
    if (GetParam()) {
        EXPECT_GT(leftBehind, 0) << "no kill found a named new file to leave";
    }
    ASSERT_EQ(saveError(path, newGrid), "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"});
    injected::noUnnamedFiles = false;
}

INSTANTIATE_TEST_SUITE_P(NewFile, SaveCrashSafety, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST(SaveCleanUp, ASaveClearsWhatCutOffSavesLeft)
{
    testutil::TempDir dir;
    writeFile(dir.file(".symmatrix-Ab12Cd"), "left by a killed save");
    writeFile(dir.file(".symmatrix-notours"), "no name of ours");
    writeFile(dir.file(".symmatrix-Busy00"), "a save still running");
    const int busy = ::open(dir.file(".symmatrix-Busy00").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    ASSERT_EQ(saveError(dir.file("m.txt"), randomGrid(3, 1)), "");
    ::close(busy);
    auto entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries,
              (std::vector<std::string>{".symmatrix-Busy00", ".symmatrix-notours", "m.txt"}));
}

} // namespace

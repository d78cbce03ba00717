// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Saves under faults: killed at random moments, and failing writes, flushes
// and opens. Whatever happens, the old file must stay whole until the new one
// replaces it, and no stray file may be left to pile up.
//
// This binary is linked with write(), fsync(), open(), posix_fallocate(),
// fstatvfs() and close() wrapped (see CMakeLists.txt), so a test can make them fail
// without a real full disk, and with the calls that set a file's permissions
// wrapped, so a test can see every state a new file passes through or refuse
// one of them.

#include "files/temporary_files.h"
#include "matrix/matrix_writer.h"
#include "matrix/umatr.h"
#include "support/test_util.h"
#include "threads/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

using namespace symmatrix;
using testutil::inChild;
namespace acl = testutil::acl;
using testutil::readFile;
using testutil::saveError;
using testutil::writeFile;

// What a file's permissions are made of.
struct FileState {
    mode_t mode;
    uid_t uid;
    gid_t gid;
    std::optional<std::string> acl;
};

FileState stateOf(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    FileState state{st.st_mode, st.st_uid, st.st_gid, std::nullopt};
    char value[4096];
    const ssize_t n = ::fgetxattr(fd, acl::access, value, sizeof value);
    if (n >= 0) state.acl = std::string(value, std::size_t(n));
    return state;
}

namespace injected {
int writeErrno = 0;   // when set, the write numbered failingWrite fails with it
int failingWrite = 0; // counted from 0, on files other than the standard streams
int writes = 0;
Progress* stopOnWrite = nullptr; // when set, asked to stop in the write numbered stopAtWrite
int stopAtWrite = 0;
int fsyncErrno = 0;          // when set, every fsync fails with it
bool noUnnamedFiles = false; // open() refuses O_TMPFILE, as some file systems do
int fallocateErrno = 0;      // when set, posix_fallocate fails with it
bool fallocateFirst = false; // ... after reserving, as when space runs out partway
bool noFreeSpace = false;    // fstatvfs finds no free block
// When set, gets the state of every regular file but the one of that inode
// after each change of its permissions, and as it is opened.
std::vector<FileState>* states = nullptr;
ino_t oldFile = 0;
int closeErrno = 0; // when set, the close of the file of inode closeInode fails with it
ino_t closeInode = 0;
// When set, the one of fchmod, fchown, fsetxattr and fremovexattr of that
// name fails with EPERM, as where a new file can't be given what the old has.
const char* refusedCall = nullptr;

bool refuses(const char* call)
{
    if (refusedCall == nullptr || std::strcmp(refusedCall, call) != 0) return false;
    errno = EPERM;
    return true;
}

void record(int fd)
{
    struct stat st {};
    if (states && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino != oldFile)
        states->push_back(stateOf(fd));
}
} // namespace injected

extern "C" {
ssize_t __real_write(int fd, const void* bytes, size_t count);
int __real_fsync(int fd);
int __real_open(const char* path, int flags, ...);
int __real_posix_fallocate(int fd, off_t offset, off_t length);
int __real_fstatvfs(int fd, struct statvfs* fs);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t uid, gid_t gid);
int __real_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags);
int __real_fremovexattr(int fd, const char* name);
int __real_close(int fd);

// The descriptor goes all the same, as Linux has it.
int __wrap_close(int fd)
{
    struct stat st {};
    const bool fails = injected::closeErrno != 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       st.st_ino == injected::closeInode;
    const int result = __real_close(fd);
    if (!fails) return result;
    errno = injected::closeErrno;
    return -1;
}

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
    const int fd = __real_open(path, flags, mode);
    if (fd >= 0) injected::record(fd);
    return fd;
}

ssize_t __wrap_write(int fd, const void* bytes, size_t count)
{
    if (fd > 2 && (injected::writeErrno != 0 || injected::stopOnWrite)) {
        const int index = injected::writes++;
        if (injected::stopOnWrite && index == injected::stopAtWrite)
            injected::stopOnWrite->requestStop();
        if (injected::writeErrno != 0 && index == injected::failingWrite) {
            errno = injected::writeErrno;
            return -1;
        }
    }
    return __real_write(fd, bytes, count);
}

int __wrap_posix_fallocate(int fd, off_t offset, off_t length)
{
    if (injected::fallocateErrno == 0) return __real_posix_fallocate(fd, offset, length);
    if (injected::fallocateFirst) __real_posix_fallocate(fd, offset, length);
    return injected::fallocateErrno;
}

int __wrap_fstatvfs(int fd, struct statvfs* fs)
{
    const int result = __real_fstatvfs(fd, fs);
    if (result == 0 && injected::noFreeSpace) fs->f_bavail = fs->f_bfree = 0;
    return result;
}

int __wrap_fchmod(int fd, mode_t mode)
{
    if (injected::refuses("fchmod")) return -1;
    const int result = __real_fchmod(fd, mode);
    injected::record(fd);
    return result;
}

int __wrap_fchown(int fd, uid_t uid, gid_t gid)
{
    if (injected::refuses("fchown")) return -1;
    const int result = __real_fchown(fd, uid, gid);
    injected::record(fd);
    return result;
}

int __wrap_fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    if (injected::refuses("fsetxattr")) return -1;
    const int result = __real_fsetxattr(fd, name, value, size, flags);
    injected::record(fd);
    return result;
}

int __wrap_fremovexattr(int fd, const char* name)
{
    if (injected::refuses("fremovexattr")) return -1;
    const int result = __real_fremovexattr(fd, name);
    injected::record(fd);
    return result;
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

// How the saves of this file run: set in the child a case runs in, before
// its save.
MatrixWork saveWork;

// Four threads format the save in batches of 16 KB, so that a fault falls
// while other batches are being made.
void onFourThreads()
{
    saveWork.workers.threads = 4;
    saveWork.saveSplit = {16384, 0};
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
    // Into a folder that allows no new file, so the old file is overwritten
    // in place once its room is reserved.
    bool inPlace = false;
};

void limitFileSize()
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

const Fault faults[] = {
    {"no space at the first write", 300, [] { injected::writeErrno = ENOSPC; }, "Disk full"},
    {"no space after a megabyte was written", 600,
     [] {
         injected::writeErrno = ENOSPC;
         injected::failingWrite = 1;
     },
     "Disk full"},
    {"no space partway while four threads format", 600,
     [] {
         onFourThreads();
         injected::writeErrno = ENOSPC;
         injected::failingWrite = 20;
     },
     "Disk full"},
    {"a failing write at the first batch of four threads", 600,
     [] {
         onFourThreads();
         injected::writeErrno = EIO;
     },
     "I/O error 5"},
    {"a failing flush after four threads formatted", 300,
     [] {
         onFourThreads();
         injected::fsyncErrno = EIO;
     },
     "I/O error 5"},
    {"a quota used up", 300, [] { injected::writeErrno = EDQUOT; }, "Disk full"},
    {"the file size limit", 300, limitFileSize, "Disk full"},
    {"a failing flush", 300, [] { injected::fsyncErrno = EIO; }, "I/O error 5"},
    {"a failing write", 300, [] { injected::writeErrno = EIO; }, "I/O error 5"},
    {"a failing write into a new file that has a name", 300,
     [] {
         injected::noUnnamedFiles = true;
         injected::writeErrno = EIO;
     },
     "I/O error 5"},
    {"a failing flush of a new file that has a name", 300,
     [] {
         injected::noUnnamedFiles = true;
         injected::fsyncErrno = EIO;
     },
     "I/O error 5"},
    {"too many open files", 300,
     [] {
         const rlimit limit{descriptorsInUse(), descriptorsInUse()};
         ::setrlimit(RLIMIT_NOFILE, &limit);
     },
     "Too many open files"},
    {"no space to reserve in place", 300, [] { injected::fallocateErrno = ENOSPC; }, "Disk full",
     true},
    {"no space left partway through the reservation", 300,
     [] {
         injected::fallocateErrno = ENOSPC;
         injected::fallocateFirst = true;
     },
     "Disk full", true},
    {"a quota used up in place", 300, [] { injected::fallocateErrno = EDQUOT; }, "Disk full", true},
    {"the file size limit in place", 300, limitFileSize, "Disk full", true},
    {"the file size limit in place with the size counted on four threads", 300,
     [] {
         onFourThreads();
         limitFileSize();
     },
     "Disk full", true},
    {"the file size limit where no room can be reserved", 300,
     [] {
         injected::fallocateErrno = EOPNOTSUPP;
         limitFileSize();
     },
     "Disk full", true},
    {"no way to reserve and too little free space", 300,
     [] {
         injected::fallocateErrno = EOPNOTSUPP;
         injected::noFreeSpace = true;
     },
     "Disk full", true},
};

class SaveFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SaveFaults, GiveTheirMessageAndKeepTheOldFile)
{
    const Fault& fault = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old content");
    const StringGrid grid = randomGrid(fault.gridOrder, 1);
    if (fault.inPlace) {
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.path().c_str(), 0555);
    }
    const int result = inChild(
        [&] {
            fault.inject();
            return saveError(path, grid, saveWork) == fault.message ? 0 : 1;
        },
        fault.inPlace);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, 0) << fault.rule << ": expected " << fault.message;
    EXPECT_EQ(readFile(path), "old content") << fault.rule;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"}) << fault.rule;
}

INSTANTIATE_TEST_SUITE_P(Injected, SaveFaults, ::testing::ValuesIn(faults), testutil::RuleName());

// Where the new file can't be given what the old one has, the save goes in
// place: the old file keeps its inode, and so its owner and attributes.
TEST(SaveFaults, WhatANewFileCantBeGivenSendsTheSaveInPlace)
{
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old content");
    constexpr uid_t owner = 1234;
    if (::chown(path.c_str(), owner, owner) != 0) GTEST_SKIP() << "a file can't be given away here";
    if (::setxattr(path.c_str(), "user.note", "x", 1, 0) != 0)
        GTEST_SKIP() << "the file system here keeps no user attributes";
    const StringGrid grid = randomGrid(3, 1);
    const char* const calls[] = {"fchown", "fsetxattr", "fchmod"};
    for (const char* call : calls) {
        struct stat before {};
        ::stat(path.c_str(), &before);
        const int result = inChild([&] {
            injected::refusedCall = call;
            return saveError(path, grid).empty() ? 0 : 1;
        });
        struct stat after {};
        ::stat(path.c_str(), &after);
        EXPECT_EQ(result, 0) << call << " refused";
        EXPECT_EQ(after.st_ino, before.st_ino) << call << " refused: not saved in place";
        EXPECT_EQ(after.st_uid, owner) << call << " refused";
        EXPECT_EQ(readFile(path), matrixText(grid)) << call << " refused";
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"}) << call << " refused";
    }
}

// A file overwritten in place is saved only once its close has worked: on a
// network file system that is where a failed write-back shows.
TEST(SaveFaults, AFailingCloseOfAFileOverwrittenInPlaceIsTold)
{
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, matrixText(randomGrid(3, 1)));
    // A second name, so that the save overwrites the file in place.
    ASSERT_EQ(::link(path.c_str(), dir.file("second name.txt").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    injected::closeInode = st.st_ino;
    injected::closeErrno = EIO;
    const std::string said = saveError(path, randomGrid(3, 2));
    injected::closeErrno = 0;
    EXPECT_EQ(said, "I/O error 5");
}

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
    const std::string oldText = matrixText(randomGrid(900, 1));
    const std::string newText = matrixText(newGrid);
    auto save = [&] { return saveError(path, newGrid).empty() ? 0 : 1; };

    // Kills fall before, during and after a whole save as it runs here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(inChild(save), 0);
    const auto wholeSave = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);

    std::mt19937 random(11);
    int sawOld = 0, sawNew = 0, leftBehind = 0;
    // A busy machine can make the saves here slower than the one timed, so
    // that no kill comes after a save's end: then the kills go on, each
    // hundred spread over twice the time, until one does.
    std::uint64_t spread = std::uint64_t(wholeSave.count()) * 13 / 10 + 1;
    for (int kill = 0; kill < 100 || (sawNew == 0 && kill < 1000); ++kill) {
        if (kill >= 100 && kill % 100 == 0) spread *= 2;
        writeFile(path, oldText);
        const auto delay = std::chrono::microseconds(random() % spread);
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

// What a save finds under the first name of its new file. Only what a cut-off
// save of the same file left there goes; whatever else is there stays as it
// was, and the save takes the next name.
struct FoundName {
    const char* rule;
    // Puts the file at the name in dir, and gives what holds it open (-1 for
    // nothing); the save happens while that stays open.
    std::function<int(const testutil::TempDir& dir, const std::string& name)> make;
    bool removed;
    bool asRoot = false; // needs root to be made
};

const FoundName foundNames[] = {
    {"what a cut-off save left goes",
     [](const auto&, const std::string& name) {
         writeFile(name, "left by a killed save");
         return -1;
     },
     true},
    {"the file of a save still running stays",
     [](const auto&, const std::string& name) {
         writeFile(name, "a save still running");
         const int busy = ::open(name.c_str(), O_RDONLY);
         ::flock(busy, LOCK_EX);
         return busy;
     },
     false},
    {"a file with a second name is someone's data and stays",
     [](const testutil::TempDir& dir, const std::string& name) {
         writeFile(dir.file("data.txt"), "kept");
         EXPECT_EQ(::link(dir.file("data.txt").c_str(), name.c_str()), 0);
         return -1;
     },
     false},
    {"another user's file stays",
     [](const auto&, const std::string& name) {
         writeFile(name, "another user's save");
         EXPECT_EQ(::chown(name.c_str(), 4243, 4243), 0);
         return -1;
     },
     false, true},
    {"a folder stays",
     [](const auto&, const std::string& name) {
         ::mkdir(name.c_str(), 0700);
         return -1;
     },
     false},
    {"a link stays, and so does what it names",
     [](const testutil::TempDir& dir, const std::string& name) {
         writeFile(dir.file("data.txt"), "kept");
         EXPECT_EQ(::symlink("data.txt", name.c_str()), 0);
         return -1;
     },
     false},
};

class SaveCleanUp : public ::testing::TestWithParam<FoundName> {};

TEST_P(SaveCleanUp, RemovesOnlyWhatACutOffSaveOfTheFileLeft)
{
    const FoundName& c = GetParam();
    if (c.asRoot && ::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    for (const bool named : {false, true}) {
        injected::noUnnamedFiles = named;
        testutil::TempDir dir;
        const std::string path = dir.file("m.txt");
        writeFile(path, "old");
        const std::string first = detail::temporaryName(path, 0);
        const int holder = c.make(dir, first);
        // A file of the user's that merely looks like a new file, and what a
        // cut-off save of another file left: neither is this save's.
        writeFile(dir.file(".symmatrix-Ab12Cd"), "the user's own data");
        const std::string otherFiles = detail::temporaryName(dir.file("other.txt"), 0);
        writeFile(otherFiles, "left by a killed save of other.txt");
        std::vector<std::string> before = dir.entries();

        EXPECT_EQ(saveError(path, randomGrid(3, 1)), "") << c.rule;
        if (holder >= 0) ::close(holder);
        EXPECT_EQ(readFile(path), matrixText(randomGrid(3, 1))) << c.rule;
        struct stat st {};
        EXPECT_EQ(::lstat(first.c_str(), &st) != 0, c.removed)
            << c.rule << (named ? ", named" : "");
        if (c.removed) std::erase(before, std::filesystem::path(first).filename().string());
        auto after = dir.entries();
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << c.rule << (named ? ", named" : "");
        EXPECT_EQ(readFile(dir.file(".symmatrix-Ab12Cd")), "the user's own data");
        EXPECT_EQ(readFile(otherFiles), "left by a killed save of other.txt");
    }
    injected::noUnnamedFiles = false;
}

INSTANTIATE_TEST_SUITE_P(FirstName, SaveCleanUp, ::testing::ValuesIn(foundNames),
                         testutil::RuleName());

// A stop is honoured while the old file can be kept whole; once a save in
// place has begun to overwrite it, the save is finished instead.
struct StopCase {
    const char* rule;
    bool inPlace;    // into a folder that allows no new file
    int stopAtWrite; // -1: asked before the save starts
    bool finished;
    bool fourThreads = false; // see onFourThreads
};

const StopCase stopCases[] = {
    {"a stop before the save", false, -1, false},
    {"a stop between chunks", false, 0, false},
    {"a stop before a save in place", true, -1, false},
    {"a stop once the old content is being overwritten", true, 0, true},
    {"a stop between batches of four threads", false, 5, false, true},
    {"a stop once four threads overwrite in place", true, 5, true, true},
};

class SaveStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(SaveStops, KeepTheOldFileWhileTheyCan)
{
    const StopCase& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    writeFile(path, "old content");
    const StringGrid grid = randomGrid(600, 3); // more than one chunk
    if (c.inPlace) {
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.path().c_str(), 0555);
    }
    const int result = inChild(
        [&] {
            if (c.fourThreads) onFourThreads();
            Progress progress;
            if (c.stopAtWrite < 0) progress.requestStop();
            injected::stopOnWrite = c.stopAtWrite < 0 ? nullptr : &progress;
            injected::stopAtWrite = c.stopAtWrite;
            try {
                SaveMatrix(path, grid, &progress, saveWork);
                return 1;
            } catch (const Cancelled&) {
                return 0;
            } catch (...) {
                return 2;
            }
        },
        c.inPlace);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(result, c.finished ? 1 : 0) << c.rule;
    const std::string content = readFile(path);
    EXPECT_TRUE(content == (c.finished ? matrixText(grid) : "old content"))
        << c.rule << ": " << content.size() << " bytes";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"}) << c.rule;
}

INSTANTIATE_TEST_SUITE_P(Requests, SaveStops, ::testing::ValuesIn(stopCases), testutil::RuleName());

// The new file's permissions, owner, group, ACL and user attributes are the
// old file's, and no state it passes through on the way lets anyone do more
// than the old file let them.
constexpr uid_t namedUser = 4250;
constexpr gid_t namedGroup = 4251;

struct AclCase {
    const char* rule;
    bool generousFolder; // the folder's default ACL grants everyone everything
    std::vector<acl::Entry> acl;
    mode_t mode;
};

const AclCase aclCases[] = {
    {"plain permission bits", false, {}, 0640},
    {"no ACL in a folder whose default ACL grants more", true, {}, 0640},
    {"a mask narrower than a named user's entry",
     true,
     {{acl::userObj, 6},
      {acl::user, 6, namedUser},
      {acl::groupObj, 4},
      {acl::mask, 4},
      {acl::other, 0}},
     0640},
    {"a named group beside an owning group with nothing",
     false,
     {{acl::userObj, 6},
      {acl::groupObj, 0},
      {acl::group, 6, namedGroup},
      {acl::mask, 6},
      {acl::other, 4}},
     0664},
};

struct Principal {
    const char* who;
    uid_t uid;
    std::vector<gid_t> groups;
};

// What the principal may do with a file in that state (rwx as 4, 2, 1), as
// the kernel decides it.
unsigned accessFor(const FileState& file, const Principal& p)
{
    if (p.uid == file.uid) return (file.mode >> 6) & 7;
    const unsigned groupBits = (file.mode >> 3) & 7; // the mask, with an ACL
    auto member = [&](gid_t g) {
        return std::find(p.groups.begin(), p.groups.end(), g) != p.groups.end();
    };
    if (file.acl) {
        const std::vector<acl::Entry> entries = acl::entries(*file.acl);
        for (const acl::Entry& e : entries)
            if (e.tag == acl::user && e.id == p.uid) return e.perm & groupBits;
        bool matched = false;
        unsigned granted = 0;
        for (const acl::Entry& e : entries) {
            if ((e.tag == acl::groupObj && member(file.gid)) ||
                (e.tag == acl::group && member(e.id))) {
                matched = true;
                granted |= e.perm & groupBits;
            }
        }
        if (matched) return granted;
    } else if (member(file.gid)) {
        return groupBits;
    }
    return file.mode & 7;
}

class SaveAttributes : public ::testing::TestWithParam<AclCase> {};

TEST_P(SaveAttributes, AreKeptAndNeverWidenOnTheWay)
{
    const AclCase& c = GetParam();
    testutil::TempDir dir;
    const std::string path = dir.file("m.txt");
    const std::string generous = acl::bytes({{acl::userObj, 7},
                                             {acl::user, 7, namedUser},
                                             {acl::groupObj, 7},
                                             {acl::group, 7, namedGroup},
                                             {acl::mask, 7},
                                             {acl::other, 7}});
    if (c.generousFolder &&
        ::setxattr(dir.path().c_str(), acl::byDefault, generous.data(), generous.size(), 0) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    writeFile(path, "old content");
    ::removexattr(path.c_str(), acl::access); // what the folder's default gave it
    ::chmod(path.c_str(), c.mode);
    const std::string aclBytes = acl::bytes(c.acl);
    if (!c.acl.empty() &&
        ::setxattr(path.c_str(), acl::access, aclBytes.data(), aclBytes.size(), 0) != 0)
        GTEST_SKIP() << "the file system here keeps no ACLs";
    if (::setxattr(path.c_str(), "user.symmatrix-test", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the file system here keeps no user attributes";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(path.c_str(), 4243, 4244), 0);
    }

    const int oldFd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(oldFd, 0);
    const FileState before = stateOf(oldFd);
    struct stat old {};
    ::fstat(oldFd, &old);
    ::close(oldFd);
    const Principal principals[] = {
        {"the owner", before.uid, {}},
        {"the named user", namedUser, {}},
        {"a member of the file's group", 4260, {before.gid}},
        {"a member of the named group", 4261, {namedGroup}},
        {"a member of the saver's group", 4262, {::getegid()}},
        {"anyone else", 4263, {4264}},
    };

    std::vector<FileState> states;
    injected::states = &states;
    injected::oldFile = old.st_ino;
    const std::string error = saveError(path, randomGrid(3, 1));
    injected::states = nullptr;
    ASSERT_EQ(error, "");

    const int newFd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(newFd, 0);
    const FileState after = stateOf(newFd);
    struct stat now {};
    ::fstat(newFd, &now);
    ::close(newFd);
    EXPECT_NE(now.st_ino, old.st_ino) << c.rule << ": not replaced by a new file";
    EXPECT_EQ(after.mode, before.mode) << c.rule;
    EXPECT_EQ(after.uid, before.uid) << c.rule;
    EXPECT_EQ(after.gid, before.gid) << c.rule;
    EXPECT_EQ(after.acl, before.acl) << c.rule;
    EXPECT_EQ(testutil::attribute(path, "user.symmatrix-test"), std::optional<std::string>("kept"))
        << c.rule;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"m.txt"}) << c.rule;

    ASSERT_FALSE(states.empty());
    states.push_back(after);
    for (std::size_t i = 0; i < states.size(); ++i) {
        for (const Principal& p : principals) {
            EXPECT_EQ(accessFor(states[i], p) & ~accessFor(before, p), 0u)
                << c.rule << ": state " << i << " of " << states.size() << " (mode " << std::oct
                << states[i].mode << std::dec << ") lets " << p.who << " do more";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SaveAttributes, ::testing::ValuesIn(aclCases),
                         testutil::RuleName());

} // namespace

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The batch tool as a user runs it: its output, its errors and its exit codes.

#include "support/test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// What a finished run left behind. A normal exit gives its own status; a death by signal gives 100
// plus the signal's number, so a SIGSEGV (11) shows as 111 and can't be taken for the tool's own
// 0, 1 or 2.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

// How the tool's surroundings differ from a plain run.
struct Surroundings {
    // No value and an empty string act alike: both become an empty file, so a tool that reads
    // standard input meets its end at once and never waits on a terminal.
    std::optional<std::string> input; // standard input's bytes (else empty)
    bool readerGone = false;          // standard output a pipe whose reader has left
    // At RLIM_INFINITY no limit is set at all and the child keeps the one it inherits.
    rlim_t addressSpace = RLIM_INFINITY;
    // Relative paths in the arguments are resolved from here, because the child changes directory
    // before it starts the tool.
    std::string workDir = ".";

    bool inputPipe = false; // standard input a pipe that carries the input
    int output = -1;        // a descriptor to take as standard output, else a file of its own

    static Surroundings withInput(std::string bytes)
    {
        Surroundings s;
        s.input = std::move(bytes);
        return s;
    }
    // Input small enough to wait in the pipe's buffer.
    static Surroundings throughPipe(std::string bytes)
    {
        Surroundings s = withInput(std::move(bytes));
        s.inputPipe = true;
        return s;
    }
};

Result runCli(const std::vector<std::string>& args, const Surroundings& setup = {})
{
    testutil::TempDir dir;
    const std::string inPath = dir.file("stdin");
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    testutil::writeFile(inPath, setup.input.value_or(""));
    int gone[2] = {-1, -1};
    if (setup.readerGone && ::pipe(gone) != 0) std::abort();
    int carried[2] = {-1, -1};
    if (setup.inputPipe) {
        const std::string& bytes = *setup.input;
        if (::pipe(carried) != 0 ||
            ::write(carried[1], bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            std::abort();
        ::close(carried[1]);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(setup.inputPipe ? carried[0] : in, 0);
        if (setup.readerGone) {
            ::close(gone[0]);
            ::dup2(gone[1], 1);
        } else {
            ::dup2(setup.output >= 0 ? setup.output : out, 1);
        }
        ::dup2(err, 2);
        if (::chdir(setup.workDir.c_str()) != 0) ::_exit(126);
        const rlimit limit{setup.addressSpace, setup.addressSpace};
        if (setup.addressSpace != RLIM_INFINITY) ::setrlimit(RLIMIT_AS, &limit);
        std::vector<char*> argv{const_cast<char*>(SYMMATRIX_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SYMMATRIX_CLI, argv.data());
        ::_exit(127);
    }
    if (setup.readerGone) {
        ::close(gone[0]);
        ::close(gone[1]);
    }
    if (setup.inputPipe) ::close(carried[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status),
            testutil::readFile(outPath), testutil::readFile(errPath)};
}

// A matrix whose rows 1 and 3, counted from one, read the same both ways. It is already in the
// form the save writes, so a saved copy must equal it byte for byte.
const std::string sample = std::string(SYMMATRIX_EXAMPLES) + "/sample3.txt";

TEST(Cli, SearchesAndSaves)
{
    testutil::TempDir dir;
    const std::string out = dir.file("out.txt");
    const Result r = runCli({"--save", out, sample});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Результат: 1, 3, \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testutil::readFile(out), testutil::readFile(sample));
}

TEST(Cli, NoSymmetricRow)
{
    testutil::TempDir dir;
    const std::string file = dir.file("m.txt");
    // 1 differs from 2 and 3 from 4, so neither row qualifies. Finding none is still an answer,
    // with exit code 0.
    testutil::writeFile(file, "2\n1 2\n3 4\n");
    const Result r = runCli({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Hужных строк нет.\n");
}

TEST(Cli, FailuresGoToStderrWithExitOne)
{
    testutil::TempDir dir;
    const std::string bad = dir.file("bad.txt");
    testutil::writeFile(bad, "2\n1 x\n");
    const std::string old = dir.file("old.txt");
    testutil::writeFile(old, "keep");

    const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
        {{dir.file("missing.txt")}, "", "Такого файла нет!\n"},
        {{dir.path().string()}, "", "Такого файла нет!\n"},
        {{bad}, "", bad + ":2:3: Invalid numeric input.\n"},
        {{"--save", dir.file("no/such/out.txt"), sample},
         "Результат: 1, 3, \n",
         "Invalid filename.\n"},
    };
    for (const auto& [args, out, err] : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.back();
        EXPECT_EQ(r.out, out) << args.back();
        EXPECT_EQ(r.err, err) << args.back();
    }
    // A failed load saves nothing.
    EXPECT_EQ(runCli({"--save", old, bad}).exitCode, 1);
    EXPECT_EQ(testutil::readFile(old), "keep");
}

TEST(Cli, Usage)
{
    for (const std::string flag : {"--help", "-h"}) {
        const Result help = runCli({flag});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_NE(help.out.find("usage: symmatrix-cli [-H] [--rows] [--threads N] FILE..."),
                  std::string::npos);
        EXPECT_EQ(help.err, "");
    }
    const Result version = runCli({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("symmatrix-cli ", 0), 0u);
    // A usage error is one line saying what is wrong, and where to look.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing FILE operand"},
        {{"--rows"}, "missing FILE operand"},
        {{"--"}, "missing FILE operand"},
        {{"--save"}, "option '--save' requires an argument"},
        {{sample, "--save"}, "option '--save' requires an argument"},
        {{sample, "--threads"}, "option '--threads' requires an argument"},
        {{"--bogus", sample}, "unrecognized option '--bogus'"},
        {{"--bogus=1", sample}, "unrecognized option '--bogus=1'"},
        {{"-x", sample}, "invalid option -- 'x'"},
        {{"-Hx", sample}, "invalid option -- 'x'"},
        {{"--rows=yes", sample}, "option '--rows' doesn't allow an argument"},
        {{"--threads", "0", sample}, "invalid number of threads: '0'"},
        {{"--threads=x", sample}, "invalid number of threads: 'x'"},
        {{"--threads", "1025", sample}, "invalid number of threads: '1025'"},
        {{"--threads=", sample}, "invalid number of threads: ''"},
        {{"--threads=2", "--threads=3", sample}, "option '--threads' given twice"},
        {{"--save=a", "--save", "b", sample}, "option '--save' given twice"},
        {{"--save", "out", sample, sample}, "--save needs exactly one FILE"},
    };
    for (const auto& [args, problem] : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << problem;
        EXPECT_EQ(r.out, "") << problem;
        EXPECT_EQ(r.err, "symmatrix-cli: " + problem +
                             "\nTry 'symmatrix-cli --help' for more information.\n");
    }
    // Bundled short options, and options after the files.
    EXPECT_EQ(runCli({"-HH", sample}).out, sample + ": Результат: 1, 3, \n");
    EXPECT_EQ(runCli({"-Hh"}).exitCode, 0);
    EXPECT_EQ(runCli({sample, "--rows"}).out, "1\n3\n");
}

// A token that is no integer is told as FILE:LINE:COLUMN:, from a file on
// one thread or many and from standard input (named -), as a regular file
// and as a pipe.
TEST(Cli, ABadTokenIsToldWhereItStands)
{
    testutil::TempDir dir;
    // Large enough to be read on several threads, the bad cell far inside.
    std::string large = "3000\r\n";
    std::uint64_t column = 0;
    for (int r = 0; r < 3000; ++r) {
        std::string line;
        for (int c = 0; c < 3000; ++c) {
            if (r == 2700 && c == 1234) column = line.size() + 2;
            line += r == 2700 && c == 1234 ? " -0x" : " 7";
        }
        large += line + "\r\n";
    }
    const struct {
        const char* what;
        std::string bytes;
        std::string place;
    } cases[] = {
        {"a bad order", "order\n1\n", "1:1"},
        {"a bad order after a byte order mark", "\xEF\xBB\xBF  x\n", "1:3"},
        {"a bad cell", "2\r\n 1 2\r\n 3 4x\r\n", "3:4"},
        {"a byte order mark among the cells",
         "1\n\xEF\xBB\xBF"
         "5\n",
         "2:1"},
        {"deep in a large file", large, "2702:" + std::to_string(column)},
    };
    for (const auto& c : cases) {
        const std::string file = dir.file("bad.txt");
        testutil::writeFile(file, c.bytes);
        for (const char* threads : {"1", "4"}) {
            const Result r = runCli({"--threads", threads, file});
            EXPECT_EQ(r.exitCode, 1) << c.what;
            EXPECT_EQ(r.err, file + ":" + c.place + ": Invalid numeric input.\n")
                << c.what << ", " << threads << " threads";
        }
        const Result fromStdin = runCli({"-"}, Surroundings::withInput(c.bytes));
        EXPECT_EQ(fromStdin.err, "-:" + c.place + ": Invalid numeric input.\n") << c.what;
        if (c.bytes.size() < 60000) {
            // Through a pipe: read once, its line ends counted as it goes.
            const Result fromPipe = runCli({"-"}, Surroundings::throughPipe(c.bytes));
            EXPECT_EQ(fromPipe.err, "-:" + c.place + ": Invalid numeric input.\n") << c.what;
        }
    }
}

// A byte order mark at the very start of a file or of standard input is no
// part of the matrix: it loads, and a save writes no mark.
TEST(Cli, AByteOrderMarkAtTheStartIsSkipped)
{
    testutil::TempDir dir;
    const std::string marked = "\xEF\xBB\xBF" + testutil::readFile(sample);
    const std::string file = dir.file("marked.txt");
    testutil::writeFile(file, marked);
    const std::string saved = dir.file("saved.txt");
    for (const char* threads : {"1", "4"}) {
        const Result r = runCli({"--threads", threads, "--save", saved, file});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "Результат: 1, 3, \n");
        EXPECT_EQ(testutil::readFile(saved), testutil::readFile(sample));
    }
    EXPECT_EQ(runCli({"-"}, Surroundings::withInput(marked)).out, "Результат: 1, 3, \n");
    EXPECT_EQ(runCli({"-"}, Surroundings::throughPipe(marked)).out, "Результат: 1, 3, \n");
    // A mark alone is an empty file.
    const Result alone = runCli({"-"}, Surroundings::withInput("\xEF\xBB\xBF"));
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(alone.out, runCli({"-"}, Surroundings::withInput("")).out);
}

// --save onto the tool's own standard output, or onto a file it holds open
// already, writes through that descriptor at its offset: what stands before
// stays, the result line included, and the matrix follows it.
TEST(Cli, ASaveOntoAnOpenDescriptorKeepsWhatWasBefore)
{
    testutil::TempDir dir;
    const std::string matrix = testutil::readFile(sample);
    const std::string result = "Результат: 1, 3, \n";
    const std::string log = dir.file("log.txt");
    const struct {
        const char* what;
        int flags;          // how standard output is opened on log
        std::string before; // in log before the tool runs
        std::string target;
    } cases[] = {
        {"appended to, as >> does", O_WRONLY | O_APPEND, "earlier log\n", "/dev/stdout"},
        {"after a header, as ( echo HEADER; ... ) > out has it", O_WRONLY, "HEADER\n",
         "/dev/stdout"},
        {"through /dev/fd/1", O_WRONLY, "HEADER\n", "/dev/fd/1"},
        {"through /proc/self/fd/1", O_WRONLY | O_APPEND, "HEADER\n", "/proc/self/fd/1"},
        {"named -, as standard input is among the files", O_WRONLY | O_APPEND, "HEADER\n", "-"},
        {"by the file's own name, as > out has it", O_WRONLY, "", log},
        {"by its name after a header", O_RDWR, "HEADER\n", log},
    };
    for (const auto& c : cases) {
        testutil::writeFile(log, c.before + "old content, longer than what follows it: "s +
                                     std::string(200, '.'));
        const int fd = ::open(log.c_str(), c.flags);
        ASSERT_GE(fd, 0);
        // Standard output stands where the header ends; an appended file
        // keeps all it had.
        if (!(c.flags & O_APPEND)) {
            ASSERT_EQ(::ftruncate(fd, off_t(c.before.size())), 0);
            ASSERT_EQ(::lseek(fd, off_t(c.before.size()), SEEK_SET), off_t(c.before.size()));
        }
        const std::string kept = c.flags & O_APPEND ? testutil::readFile(log) : c.before;
        Surroundings onLog;
        onLog.output = fd;
        const Result r = runCli({"--save", c.target, sample}, onLog);
        ::close(fd);
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
        EXPECT_EQ(testutil::readFile(log), kept + result + matrix) << c.what;
    }

    // A pipe and a terminal take the bytes as they come, as any stream does.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    Surroundings intoPipe;
    intoPipe.output = ends[1];
    const Result piped = runCli({"--save", "/dev/stdout", sample}, intoPipe);
    ::close(ends[1]);
    std::string fromPipe;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        fromPipe.append(buffer, std::size_t(n));
    ::close(ends[0]);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(fromPipe, result + matrix);

    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw); // the bytes as written, with no CR added before LF
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
    Surroundings onTerminal;
    onTerminal.output = slave;
    const Result shown = runCli({"--save", "/dev/stdout", sample}, onTerminal);
    ::close(slave);
    std::string fromTerminal;
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        fromTerminal.append(buffer, std::size_t(n));
    ::close(master);
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(fromTerminal, result + matrix);
}

// Several files: each answer in order on a line of its own after the file's
// name, each failure on stderr after its name, the rest going on.
TEST(Cli, ManyFiles)
{
    testutil::TempDir dir;
    const std::string none = dir.file("none.txt");
    testutil::writeFile(none, "2\n1 2\n3 4\n");
    const std::string bad = dir.file("bad.txt");
    testutil::writeFile(bad, "2\n1 x\n");
    const std::string missing = dir.file("missing.txt");
    const std::string s = sample;

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"one file is answered without its name", {s}, 0, "Результат: 1, 3, \n", ""},
        {"names before each answer, in order",
         {s, none, s},
         0,
         s + ": Результат: 1, 3, \n" + none + ": Hужных строк нет.\n" + s + ": Результат: 1, 3, \n",
         ""},
        {"a failing file among good ones",
         {s, bad, missing, none},
         1,
         s + ": Результат: 1, 3, \n" + none + ": Hужных строк нет.\n",
         bad + ":2:3: Invalid numeric input.\n" + missing + ": Такого файла нет!\n"},
        {"every file failing",
         {missing, bad},
         1,
         "",
         missing + ": Такого файла нет!\n" + bad + ":2:3: Invalid numeric input.\n"},
        {"rows one per line", {"--rows", s}, 0, "1\n3\n", ""},
        {"-H names even one file", {"-H", s}, 0, s + ": Результат: 1, 3, \n", ""},
        {"--with-filename names its failure too",
         {"--with-filename", "--rows", bad},
         1,
         "",
         bad + ":2:3: Invalid numeric input.\n"},
        {"rows: nothing where there are none", {"--rows", none}, 0, "", ""},
        {"rows with names",
         {"--rows", s, none, bad},
         1,
         s + ": 1\n" + s + ": 3\n",
         bad + ":2:3: Invalid numeric input.\n"},
        {"the same file twice, and standard input",
         {"--threads", "1", s, "-", s},
         0,
         s + ": Результат: 1, 3, \n-: Hужных строк нет.\n" + s + ": Результат: 1, 3, \n",
         ""},
    };
    for (const Case& c : cases) {
        const Result r = runCli(c.args, Surroundings::withInput("2\n1 2\n3 4\n"));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }

    // A save of one of several matrices would be unclear: refused, nothing written.
    const std::string out = dir.file("out.txt");
    const Result two = runCli({"--save", out, s, none});
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_EQ(two.out, "");
    EXPECT_EQ(two.err.rfind("symmatrix-cli: --save needs exactly one FILE\n", 0), 0u) << two.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Names that look like options, standard input, and an output nobody reads.
TEST(Cli, InputsAndOutputsBeyondPlainFiles)
{
    testutil::TempDir dir;
    const std::string dashed = dir.file("-x.txt");
    testutil::writeFile(dashed, testutil::readFile(sample));
    const std::string saved = dir.file("saved.txt");
    const std::string matrix = testutil::readFile(sample);

    const Result fromStdin = runCli({"-"}, Surroundings::withInput(matrix));
    EXPECT_EQ(fromStdin.exitCode, 0);
    EXPECT_EQ(fromStdin.out, "Результат: 1, 3, \n");
    const Result oneThread = runCli({"--threads", "1", sample});
    EXPECT_EQ(oneThread.exitCode, 0);
    EXPECT_EQ(oneThread.out, "Результат: 1, 3, \n");

    const Result savedFromStdin =
        runCli({"--save", saved, "-"}, Surroundings::withInput("2\n1 2\n3 4\n"));
    EXPECT_EQ(savedFromStdin.exitCode, 0);
    EXPECT_EQ(testutil::readFile(saved), "2\r\n 1 2\r\n 3 4\r\n");

    const Result badStdin = runCli({"-"}, Surroundings::withInput("2\n1 x\n"));
    EXPECT_EQ(badStdin.exitCode, 1);
    EXPECT_EQ(badStdin.err, "-:2:3: Invalid numeric input.\n");

    Surroundings inDir;
    inDir.workDir = dir.path().string();
    const Result afterDashes = runCli({"--", "-x.txt"}, inDir);
    EXPECT_EQ(afterDashes.exitCode, 0);
    EXPECT_EQ(afterDashes.out, "Результат: 1, 3, \n");

    // A reader that has gone ends the tool at once and silently, as SIGPIPE
    // ends a GNU tool: the other files are not read, nothing is saved.
    Surroundings readerGone;
    readerGone.readerGone = true;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--save", saved, sample}, {sample, sample}, {"--rows", sample}}) {
        std::filesystem::remove(saved);
        const Result noReader = runCli(args, readerGone);
        EXPECT_EQ(noReader.exitCode, 100 + SIGPIPE) << args.back();
        EXPECT_EQ(noReader.err, "") << args.back();
        EXPECT_FALSE(std::filesystem::exists(saved));
    }

    // The usage and the version fail as the results do: a full device is
    // told, a reader gone ends the tool quietly.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Surroundings ontoFull;
    ontoFull.output = full;
    for (const std::string flag : {"--help", "--version"}) {
        const Result onFull = runCli({flag}, ontoFull);
        EXPECT_EQ(onFull.exitCode, 1) << flag;
        EXPECT_EQ(onFull.err, "Standard output: Disk full.\n") << flag;
        const Result noReader = runCli({flag}, readerGone);
        EXPECT_EQ(noReader.exitCode, 100 + SIGPIPE) << flag;
        EXPECT_EQ(noReader.err, "") << flag;
    }
    ::close(full);
}

// In an address space too small for a thread's stack and buffers on every
// processor, a matrix that one thread can load and save is loaded and saved
// all the same, at whatever limit the threads run out.
TEST(Cli, ThreadsThatDoNotFitLeaveTheWorkToOne)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    testutil::TempDir dir;
    const std::string file = dir.file("m.txt");
    // Over the size that is read on threads, in two bytes a cell.
    const int n = 1500;
    // Built in the form the save writes, so that each saved file can be compared with this same
    // string.
    std::string matrix = std::to_string(n) + "\r\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            matrix += ' ';
            // The remainder is 0 to 1998, so the values run from -999 to 999, past one byte but
            // within two: row 1, column 0 gives 7919 % 1999 = 1922, less 999 is 923. The 2,250,000
            // cells take 4.5 MB.
            matrix += std::to_string((r * 7919 + c * 104729) % 1999 - 999);
        }
        matrix += "\r\n";
    }
    testutil::writeFile(file, matrix);
    // The run without a limit gives the answer the limited ones must repeat; without it the
    // comparisons below would mean nothing.
    const Result whole = runCli({file});
    ASSERT_EQ(whole.exitCode, 0);
    for (const rlim_t mib : {80, 100, 120, 150}) {
        const std::string out = dir.file("out" + std::to_string(mib) + ".txt");
        Surroundings tight;
        tight.addressSpace = mib << 20;
        // Sixteen threads are asked for outright, so the shortage doesn't depend on the machine's
        // number of processors.
        const Result r = runCli({"--threads", "16", "--save", out, file}, tight);
        EXPECT_EQ(r.exitCode, 0) << mib << " MiB: " << r.err;
        EXPECT_EQ(r.out, whole.out) << mib << " MiB";
        EXPECT_EQ(testutil::readFile(out), matrix) << mib << " MiB";
    }
}

// An order whose matrix can't be had is refused before any memory is taken,
// naming what it needs; a widening of the cells that can't be had is "Out
// of memory"; the files after go on.
TEST(Cli, MemoryThatIsShortIsSaidPlainly)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit a limited address space";
#endif
    testutil::TempDir dir;
    const std::string big = dir.file("big.txt");
    testutil::writeFile(big, "20000\n1\n");
    // 3000 by 3000 one-byte cells (9 MB) until the last, which needs four
    // bytes a cell (36 MB more).
    const std::string wide = dir.file("wide.txt");
    std::string row;
    for (int c = 0; c < 3000; ++c)
        row += " 1";
    std::string bytes = "3000\n";
    for (int r = 0; r < 3000; ++r)
        bytes += (r < 2999 ? row : row.substr(0, row.size() - 1) + "100000") + "\n";
    testutil::writeFile(wide, bytes);
    // Room for the cells at one byte, not at four.
    Surroundings small;
    small.addressSpace = rlim_t(32) << 20;

    const Result refused = runCli({big}, small);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.rfind("Порядок матрицы 20000 слишком велик: матрице нужно 385 МБ памяти, "
                                "а есть ",
                                0),
              0u)
        << refused.err;
    EXPECT_TRUE(refused.err.ends_with(" МБ.\n")) << refused.err;

    const Result widened = runCli({wide, sample}, small);
    EXPECT_EQ(widened.exitCode, 1);
    EXPECT_EQ(widened.out, sample + ": Результат: 1, 3, \n");
    EXPECT_EQ(widened.err, wide + ": Out of memory.\n");
}

} // namespace

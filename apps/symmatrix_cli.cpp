// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// symmatrix-cli: loads matrix files, prints the rows of each that read the
// same from both ends, and optionally saves a matrix again, with no window.

#include "cells/int_text.h"
#include "errors/errors.h"
#include "files/files.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "threads/worker_threads.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* usage =
    "usage: symmatrix-cli [-H] [--rows] [--threads N] FILE...\n"
    "       symmatrix-cli [-H] [--rows] [--threads N] --save OUT FILE\n"
    "\n"
    "Loads each matrix FILE in turn (- for standard input) and prints the\n"
    "numbers of its rows that read the same from both ends, one line a file;\n"
    "with more than one FILE each line starts with the file's name and \": \".\n"
    "--save writes the matrix of the one FILE to OUT. -- ends the options, so\n"
    "a FILE may begin with -.\n"
    "\n"
    "  -H, --with-filename\n"
    "                start each line with the file's name even for one FILE\n"
    "                (for scripts that share files out among processes)\n"
    "  --rows        print the row numbers one per line (nothing when there\n"
    "                are none) instead of the sentence\n"
    "  --save OUT    also write the matrix to OUT (exactly one FILE; - is\n"
    "                standard output)\n"
    "  --threads N   use at most N threads (default: one for each processor)\n"
    "  -h, --help    show this and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or written, 2 bad usage.\n";

constexpr const char* version = "symmatrix-cli " SYMMATRIX_VERSION "\n";

struct Options {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::vector<std::string> files; // "-" for standard input
    std::optional<std::string> saveTo;
    unsigned threads = 0; // 0: one for each processor
    bool rows = false;
    bool names = false; // the file's name before each line even for one file
};

// A thread count from 1 to 1024, or 0 for anything else.
unsigned parseThreadCount(std::string_view text)
{
    unsigned n = 0;
    if (text.empty() || text.size() > 4) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + unsigned(c - '0');
    }
    return n <= 1024 ? n : 0;
}

// What the command line asks for, or the one line that says what is wrong
// with it.
struct Parsed {
    Options options;
    std::string problem; // empty when the command line is good
};

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

Parsed parseArguments(int argc, char** argv)
{
    Parsed parsed;
    Options& options = parsed.options;
    const auto bad = [&parsed](std::string problem) {
        parsed.problem = std::move(problem);
        return parsed;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.size() < 2 || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            // Short options, one or several after one dash: -H, -h, -Hh.
            for (const char letter : arg.substr(1)) {
                if (letter == 'h') {
                    options.action = Options::Action::Help;
                    return parsed;
                }
                if (letter != 'H') return bad("invalid option -- " + quoted({&letter, 1}));
                options.names = true;
            }
            continue;
        }
        // A long option, its value after "=" or in the next argument.
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));
        const bool takesValue = name == "--save" || name == "--threads";
        const bool flag = name == "--help" || name == "--version" || name == "--rows" ||
                          name == "--with-filename";
        if (!takesValue && !flag) return bad("unrecognized option " + quoted(arg));
        if (flag && attached) return bad("option " + quoted(name) + " doesn't allow an argument");
        std::string_view value;
        if (takesValue) {
            if (attached)
                value = *attached;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return bad("option " + quoted(name) + " requires an argument");
        }
        if (name == "--help") {
            options.action = Options::Action::Help;
            return parsed;
        }
        if (name == "--version") {
            options.action = Options::Action::Version;
            return parsed;
        }
        if (name == "--rows") {
            options.rows = true;
        } else if (name == "--with-filename") {
            options.names = true;
        } else if (name == "--save") {
            // Two targets for one matrix: which was meant is unclear.
            if (options.saveTo) return bad("option '--save' given twice");
            // "-" is standard output, as it is standard input among the FILEs.
            options.saveTo = value == "-" ? std::string("/dev/stdout") : std::string(value);
        } else {
            if (options.threads != 0) return bad("option '--threads' given twice");
            options.threads = parseThreadCount(value);
            if (options.threads == 0) return bad("invalid number of threads: " + quoted(value));
        }
    }
    if (options.files.empty()) return bad("missing FILE operand");
    // One matrix to save: which of several would be unclear.
    if (options.saveTo && options.files.size() != 1) return bad("--save needs exactly one FILE");
    return parsed;
}

// The reader of standard output has gone: the tool ends as one that had not
// ignored SIGPIPE, at once and silently, so that a pipeline's status reads as
// it would for any other program cut short by its reader.
[[noreturn]] void endAsAClosedPipeEnds()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(128 + SIGPIPE);
}

// A save onto a regular file that the tool holds open for writing already,
// named by its path (symmatrix-cli --save out.txt in.txt > out.txt), goes
// through that descriptor, after what it took before: renamed over, the file
// would lose the result line, and the shell's descriptor would go on writing
// into a file no longer there. Any other path is the save's as given.
std::string heldFileOr(const std::string& path)
{
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return path;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return path;
    std::string held = path;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
        struct stat st {};
        const int flags = ::fcntl(int(fd), F_GETFL);
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(int(fd), &st) != 0) continue;
        if (st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
            held = "/proc/self/fd/" + std::to_string(fd);
            break;
        }
    }
    ::closedir(fds);
    return held;
}

bool isStandardOutput(const std::string& path)
{
    struct stat target {
    }, out{};
    return ::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

// Whether standard output is a pipe whose reader has gone.
bool readerOfStandardOutputGone()
{
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode)) return false;
    pollfd ready{STDOUT_FILENO, 0, 0};
    return ::poll(&ready, 1, 0) == 1 && (ready.revents & POLLERR) != 0;
}

// Each line of the answer, and each error, starts with the file's name when
// there are several, as grep and md5sum have it.
class Answers {
public:
    explicit Answers(const Options& options)
        : named_(options.names || options.files.size() > 1), rows_(options.rows)
    {
    }

    void setFile(const std::string& name)
    {
        name_ = name;
        prefix_ = named_ ? name + ": " : std::string();
    }

    void fail(std::string_view message)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "%s%s\n", prefix_.c_str(), symmatrix::reportText(message).c_str());
    }

    // A failure with a place in the file is told as compilers tell theirs,
    // FILE:LINE:COLUMN: before the message, whatever the count of files.
    void fail(const std::exception& failure)
    {
        const auto* token = dynamic_cast<const symmatrix::NumericInputError*>(&failure);
        if (!token || token->line() == 0) {
            fail(symmatrix::failureMessage(failure));
            return;
        }
        std::fflush(stdout);
        std::fprintf(stderr, "%s:%llu:%llu: %s\n", name_.c_str(),
                     static_cast<unsigned long long>(token->line()),
                     static_cast<unsigned long long>(token->column()),
                     symmatrix::reportText(failure.what()).c_str());
    }

    // False when standard output failed, which is told on stderr once. When
    // its reader has gone the tool ends at once, with no word.
    bool tell(const symmatrix::StringGrid& grid, const symmatrix::Workers& workers)
    {
        using namespace symmatrix;
        std::string text;
        if (rows_) {
            for (const int row : findSymmetricRows(grid, workers))
                text += prefix_ + intToStr(row) + "\n";
        } else {
            text = prefix_ + symmetricRowsMessage(grid, workers) + "\n";
        }
        if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return true;
        const int err = errno;
        if (err == EPIPE) endAsAClosedPipeEnds();
        prefix_.clear();
        fail(std::string("Standard output: ") + IoError::system(err).what());
        return false;
    }

private:
    const bool named_;
    const bool rows_;
    std::string name_;
    std::string prefix_;
};

// The usage or the version on standard output, which may fail as the
// results may: the failure is told and the status is 1; a reader that has
// gone ends the tool quietly.
int show(const char* text)
{
    if (std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0) return 0;
    const int err = errno;
    if (err == EPIPE) endAsAClosedPipeEnds();
    std::fprintf(stderr, "%s\n",
                 symmatrix::reportText(std::string("Standard output: ") +
                                       symmatrix::IoError::system(err).what())
                     .c_str());
    return 1;
}

// Loads one file into grid; false, with the error told, when that fails.
bool load(const std::string& name, symmatrix::StringGrid& grid, Answers& answers,
          const symmatrix::MatrixWork& work)
{
    using namespace symmatrix;
    try {
        if (name == "-") {
            InputFile in = InputFile::standardInput();
            TextReader reader(in.fd());
            loadMatrixFrom(reader, grid);
        } else if (!fileExists(name)) {
            answers.fail(missingFileMessage);
            return false;
        } else {
            LoadMatrix(name, grid, nullptr, work);
        }
    } catch (const std::exception& e) {
        answers.fail(e);
        return false;
    }
    return true;
}

int run(const Options& options)
{
    using namespace symmatrix;
    // The one place the thread count is chosen: every load, search and
    // save below is handed it.
    MatrixWork work;
    if (options.threads > 0) work.workers.threads = options.threads;
    Answers answers(options);
    int status = 0;
    for (const std::string& name : options.files) {
        answers.setFile(name);
        // A fresh grid, as the main window starts with.
        StringGrid grid(3, 3);
        if (!load(name, grid, answers, work)) {
            status = 1;
            continue;
        }
        // An output that failed otherwise does not stop the save; the other
        // files' answers would go nowhere.
        const bool told = answers.tell(grid, work.workers);
        if (!told) status = 1;
        if (options.saveTo) {
            try {
                SaveMatrix(heldFileOr(*options.saveTo), grid, nullptr, work);
            } catch (const std::exception& e) {
                if (isStandardOutput(*options.saveTo) && readerOfStandardOutputGone())
                    endAsAClosedPipeEnds();
                answers.fail(failureMessage(e));
                status = 1;
            }
        }
        if (!told) break;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread, so that none takes an arena of its own.
    symmatrix::shareOneMallocArena();
    // A closed standard output or the file size limit arrive as errors.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    const Parsed parsed = parseArguments(argc, argv);
    if (!parsed.problem.empty()) {
        std::fprintf(stderr,
                     "symmatrix-cli: %s\nTry 'symmatrix-cli --help' for more information.\n",
                     parsed.problem.c_str());
        return 2;
    }
    const Options* const options = &parsed.options;
    switch (options->action) {
    case Options::Action::Help:
        return show(usage);
    case Options::Action::Version:
        return show(version);
    case Options::Action::Run:
        break;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", symmatrix::reportText(symmatrix::failureMessage(e)).c_str());
        return 1;
    }
}

// symmatrix-cli: loads a matrix file, prints the rows that read the same from
// both ends, and optionally saves the matrix again, with no window.

#include "errors/errors.h"
#include "files/files.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "threads/worker_threads.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: symmatrix-cli [--save OUT] [--threads N] FILE\n"
    "\n"
    "Loads the matrix file FILE (- for standard input), prints the numbers of\n"
    "its rows that read the same from both ends, and with --save writes the\n"
    "matrix to OUT. -- ends the options, so a FILE may begin with -.\n"
    "\n"
    "  --save OUT    also write the matrix to OUT\n"
    "  --threads N   use at most N threads (default: one for each processor)\n"
    "  -h, --help    show this and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or written, 2 bad usage.\n";

constexpr const char* version = "symmatrix-cli " SYMMATRIX_VERSION "\n";

struct Options {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::string file; // "-" for standard input
    std::optional<std::string> saveTo;
    unsigned threads = 0; // 0: one for each processor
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

// nullopt on bad usage.
std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    bool haveFile = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool option = !optionsEnded && arg.size() > 1 && arg.starts_with("-");
        if (!option) {
            if (haveFile) return std::nullopt;
            options.file = arg;
            haveFile = true;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.action = Options::Action::Help;
            return options;
        } else if (arg == "--version") {
            options.action = Options::Action::Version;
            return options;
        } else if (arg == "--save" && i + 1 < argc && !options.saveTo) {
            options.saveTo = argv[++i];
        } else if (arg.starts_with("--save=") && !options.saveTo) {
            options.saveTo = std::string(arg.substr(7));
        } else if (arg == "--threads" && i + 1 < argc && options.threads == 0) {
            options.threads = parseThreadCount(argv[++i]);
            if (options.threads == 0) return std::nullopt;
        } else if (arg.starts_with("--threads=") && options.threads == 0) {
            options.threads = parseThreadCount(arg.substr(10));
            if (options.threads == 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!haveFile) return std::nullopt;
    return options;
}

void reportFailure(std::string_view message)
{
    std::fprintf(stderr, "%s\n", symmatrix::reportText(message).c_str());
}

int run(const Options& options)
{
    using namespace symmatrix;
    setWorkerThreadCount(options.threads);
    // A fresh grid, as the main window starts with.
    StringGrid grid(3, 3);
    if (options.file == "-") {
        InputFile in = InputFile::standardInput();
        TextReader reader(in.fd());
        loadMatrixFrom(reader, grid);
    } else {
        if (!fileExists(options.file)) {
            std::fprintf(stderr, "%s\n", missingFileMessage);
            return 1;
        }
        LoadMatrix(options.file, grid);
    }

    // A reader that went away (a closed pipe) must not stop the save.
    int status = 0;
    const std::string message = symmetricRowsMessage(grid) + "\n";
    if (std::fputs(message.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        const int err = errno;
        reportFailure(std::string("Standard output: ") + IoError::system(err).what());
        status = 1;
    }
    if (options.saveTo) SaveMatrix(*options.saveTo, grid);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // A closed standard output or the file size limit arrive as errors.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    const auto options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    switch (options->action) {
    case Options::Action::Help:
        std::fputs(usage, stdout);
        return 0;
    case Options::Action::Version:
        std::fputs(version, stdout);
        return 0;
    case Options::Action::Run:
        break;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        reportFailure(symmatrix::failureMessage(e));
        return 1;
    }
}

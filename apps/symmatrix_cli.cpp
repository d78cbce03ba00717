// symmatrix-cli: loads a matrix file, prints the rows that read the same from
// both ends, and optionally saves the matrix again, with no window.

#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "runtime/errors.h"
#include "runtime/files.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: symmatrix-cli [--save OUT] FILE\n"
    "\n"
    "Loads the matrix file FILE, prints the numbers of its rows that read the\n"
    "same from both ends, and with --save writes the matrix to OUT.\n"
    "\n"
    "Exit status: 0 done, 1 the file could not be read or written, 2 bad usage.\n";

struct Options {
    std::string file;
    std::optional<std::string> saveTo;
};

// nullopt on bad usage.
std::optional<Options> parseArguments(int argc, char** argv)
{
    Options options;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--save" && i + 1 < argc && !options.saveTo) {
            options.saveTo = argv[++i];
        } else if (arg.starts_with("--save=") && !options.saveTo) {
            options.saveTo = std::string(arg.substr(7));
        } else if (!arg.starts_with("-") && !haveFile) {
            options.file = arg;
            haveFile = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveFile) return std::nullopt;
    return options;
}

int run(const Options& options)
{
    using namespace symmatrix;
    // A fresh grid, as the main window starts with.
    StringGrid grid(3, 3);
    if (!FileExists(options.file)) {
        std::fputs("Такого файла нет!\n", stderr);
        return 1;
    }
    LoadMatrix(options.file, grid);
    std::puts(SymmetricRowsMessage(grid).c_str());
    if (options.saveTo) SaveMatrix(*options.saveTo, grid);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    const auto options = parseArguments(argc, argv);
    if (!options) {
        std::fputs(usage, stderr);
        return 2;
    }
    try {
        return run(*options);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", symmatrix::reportText(e.what()).c_str());
        return 1;
    }
}

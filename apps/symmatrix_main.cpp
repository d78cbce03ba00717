// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// symmatrix: the windowed program. Creates the three windows, the main one
// first, opens the file named on the command line if any, and runs until the
// main window closes. --help, --version and a bad command line are answered
// without a window.

#include "forms/startup.h"
#include "recovery/recovery_record.h"
#include "shell/application.h"
#include "threads/worker_threads.h"

#include <QIcon>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* usage =
    "usage: symmatrix [FILE]\n"
    "\n"
    "Holds one square integer matrix in a window (its interface is in Russian)\n"
    "and finds its rows that read the same from both ends. FILE is opened at\n"
    "start-up as the menu's open command would open it; -- ends the options,\n"
    "so a FILE may begin with -.\n"
    "\n"
    "  -h, --help    show this and exit\n"
    "  --version     show the version and exit\n";

constexpr const char* version = "symmatrix " SYMMATRIX_VERSION "\n";

// Qt's own options, which Qt takes from the command line as the program
// starts: those followed by a value, and those that stand alone. Either may
// be written with one dash or two.
constexpr std::string_view qtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",      "session", "qwindowgeometry",
    "geometry", "qwindowtitle",       "title",         "qwindowicon", "icon",    "display",
    "style",    "stylesheet",         "name",          "visual",      "ncols",   "cmap"};
constexpr std::string_view qtFlags[] = {"reverse", "widgetcount", "testability",
                                        "nograb",  "dograb",      "sync"};
constexpr std::string_view qtPrefixes[] = {"style=", "stylesheet=", "qmljsdebugger="};

template <std::size_t N> bool among(std::string_view name, const std::string_view (&names)[N])
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

void refuse(const std::string& problem)
{
    std::fprintf(stderr, "symmatrix: %s\nTry 'symmatrix --help' for more information.\n",
                 problem.c_str());
}

// The help, the version and a command line the program cannot take are told
// before anything else, so they need no display, and the program then ends
// as a command-line program does: 0 after the help or the version, 2 after an
// option it does not know or a second FILE. Any other command line is the
// windows' to take.
std::optional<int> answerWithoutWindows(int argc, char** argv)
{
    bool optionsEnded = false;
    int files = 0;
    std::optional<std::string> problem;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool option = !optionsEnded && arg.size() > 1 && arg.starts_with('-');
        if (!option) {
            if (++files == 2 && !problem) problem = "extra operand '" + std::string(arg) + "'";
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const char* text = nullptr;
        if (arg == "-h" || arg == "--help")
            text = usage;
        else if (arg == "--version")
            text = version;
        if (text) return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
        const std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
        const bool qtPrefix =
            std::any_of(std::begin(qtPrefixes), std::end(qtPrefixes),
                        [name](std::string_view p) { return name.starts_with(p); });
        if (among(name, qtOptionsWithValue))
            ++i;
        else if (!among(name, qtFlags) && !qtPrefix && !problem)
            // One letter after one dash is a short option, told as getopt
            // tells it; a longer name after one dash is one of Qt's kind.
            problem = arg.size() == 2 ? "invalid option -- '" + std::string(name) + "'"
                                      : "unrecognized option '" + std::string(arg) + "'";
    }
    if (problem) {
        refuse(*problem);
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    if (const auto status = answerWithoutWindows(argc, argv)) return *status;
    // Before any thread, so that none takes an arena of its own.
    symmatrix::shareOneMallocArena();
    // A save past the file size limit or into a pipe whose reader left must
    // fail as a save, with its message, not end the program and its matrix.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    Application app(argc, argv);
    // Both before the first window, so the desktop ties it to symmatrix.desktop
    // and its icon. The built-in icon serves a build that is not installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("symmatrix"));
    QIcon builtIn;
    for (const int size : {16, 32, 48, 128})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/symmatrix.png").arg(size));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("symmatrix"), builtIn));
    ProgramWindows windows;
    const std::optional<QString> named = fileOnCommandLine(app.arguments().mid(1));
    // What an interrupted run left unsaved is offered before anything is loaded.
    if (!windows.recoverThenKeepRecord(symmatrix::recovery::recordFolder(), named))
        openFromCommandLine(named);
    return app.exec();
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// symmatrix: the windowed program. Creates the three windows, the main one
// first, opens the file named on the command line if any, and runs until the
// main window closes. --help and --version are answered without a window.

#include "forms/startup.h"
#include "shell/application.h"
#include "threads/worker_threads.h"

#include <QIcon>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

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

// The help and the version are told before anything else, so they need no
// display, and the program then ends as a command-line program does. Any
// other command line is the windows' to take.
std::optional<int> answerWithoutWindows(int argc, char** argv)
{
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char* text = nullptr;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            text = usage;
        else if (std::strcmp(argv[i], "--version") == 0)
            text = version;
        if (text) return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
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
    const ProgramWindows windows;
    openFromCommandLine(app.arguments().mid(1));
    return app.exec();
}

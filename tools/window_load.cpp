// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The main window, drawn offscreen, opening a matrix file as "Открыть" does,
// drawing it and running the search, as a user would; for the memory scan
// (memory_scan.py), which runs it under memory limits. Prints every message
// the windows show, then the order the main grid holds.
//
// usage: window_load MATRIX_FILE

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "forms/ufmain.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "threads/worker_threads.h"
#include "tools/offscreen_screen.h"

#include <QAction>

#include <cstdio>

int main(int argc, char** argv)
{
    // As the windowed program does, before any thread.
    symmatrix::shareOneMallocArena();
    useOffscreenScreen();
    Application app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: window_load MATRIX_FILE\n", stderr);
        return 2;
    }
    const QString matrix = QString::fromLocal8Bit(argv[1]);

    dialogs::TestHooks hooks;
    hooks.fileDialog = [&](QFileDialog&) -> std::optional<QString> { return matrix; };
    hooks.shown = [&](const dialogs::Shown& shown) {
        std::printf("shown: %s\n", qPrintable(shown.text.left(200)));
        std::fflush(stdout);
    };
    dialogs::setTestHooks(&hooks);

    const ProgramWindows windows;
    TFormMain& main = *FormMain;
    main.findChild<QAction*>(QStringLiteral("MOpen"))->trigger();
    main.grab();
    main.findChild<QAction*>(QStringLiteral("MProcBegin"))->trigger();
    std::printf("order %d\n", main.SGMain()->ColCount());
    return 0;
}

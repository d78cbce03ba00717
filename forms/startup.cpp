// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/startup.h"

#include "cells/memory_room.h"
#include "shell/application.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// What the windows may take while a long load runs beside them, drawing and
// showing its progress: two images of the largest screen's pixels (a window
// shown or grown to the whole screen, and the dialog over it) and room for
// Qt's caches.
std::uint64_t drawingMemory()
{
    std::uint64_t pixels = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        pixels = std::max(pixels, std::uint64_t(size.width()) * std::uint64_t(size.height()));
    }
    return 2 * 4 * pixels + (std::uint64_t(8) << 20);
}

} // namespace

ProgramWindows::ProgramWindows()
{
    // The loads run on a thread of their own while the windows draw; what
    // the drawing takes must not be counted as the load's room.
    symmatrix::keepMemoryAside(drawingMemory());
    main_ = std::make_unique<TFormMain>();
    FormMain = main_.get();
    // Owned by the main window, so that they stay above it.
    editor_ = std::make_unique<TFormEdit>(main_.get());
    FormEdit = editor_.get();
    sizeDialog_ = std::make_unique<TFNewMatr>(main_.get());
    FNewMatr = sizeDialog_.get();
}

ProgramWindows::~ProgramWindows()
{
    TargetGrid = nullptr;
    TargetForm = nullptr;
    sizeDialog_.reset();
    FNewMatr = nullptr;
    editor_.reset();
    FormEdit = nullptr;
    main_.reset();
    symmatrix::keepMemoryAside(0);
    FormMain = nullptr;
}

void openFromCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    QStringList names = arguments;
    const bool optionsEnded = names.front() == QStringLiteral("--");
    if (optionsEnded) names.removeFirst();
    const bool oneName = names.size() == 1 && !names.front().isEmpty() &&
                         (optionsEnded || !names.front().startsWith(u'-'));
    if (!oneName) {
        std::fputs("usage: symmatrix [FILE]\n", stderr);
        return;
    }
    // The Open dialog gives full paths; so does the command line, then.
    const QString name = QFileInfo(names.front()).absoluteFilePath();
    QTimer::singleShot(0, FormMain,
                       [name] { Application::dispatch([&] { FormMain->openChosen(name); }); });
}

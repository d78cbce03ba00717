// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/startup.h"

#include "shell/application.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>

ProgramWindows::ProgramWindows()
{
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

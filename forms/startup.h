// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The program's start-up: the three windows, created in order (the main
// window first, then the editor and the size dialog, both hidden), each
// reached through its global while it lives.

#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"

#include <QStringList>

#include <memory>

class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

private:
    std::unique_ptr<TFormMain> main_;
    std::unique_ptr<TFormEdit> editor_;
    std::unique_ptr<TFNewMatr> sizeDialog_;
};

// The one file a user may name on the command line (symmatrix FILE, as "Open
// with" from a file manager starts it) is opened as soon as the windows run,
// exactly as a confirmed "Открыть" with that name would open it. Anything
// else is told on stderr with the usage, and the program starts as usual.
void openFromCommandLine(const QStringList& arguments);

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
#include <optional>

class WorkRecord;

class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    // Offers back, one at a time and newest first, what interrupted
    // programs left in the records of folder and no running program holds,
    // then keeps this program's own record there. True when a matrix was
    // given back; the file named on the command line, told in the question,
    // is then not opened.
    bool recoverThenKeepRecord(const std::string& folder, const std::optional<QString>& fileNamed);

private:
    std::unique_ptr<TFormMain> main_;
    std::unique_ptr<TFormEdit> editor_;
    std::unique_ptr<TFNewMatr> sizeDialog_;
    // Made after the windows it watches, and gone before them.
    std::unique_ptr<WorkRecord> record_;
};

// The file named on the command line, or nothing: no name, or a command line
// that is not one name (told on stderr with the usage).

std::optional<QString> fileOnCommandLine(const QStringList& arguments);

// The one file a user may name on the command line (symmatrix FILE, as "Open
// with" from a file manager starts it) is opened as soon as the windows run,
// exactly as a confirmed "Открыть" with that name would open it. Anything
// else is told on stderr with the usage, and the program starts as usual.
void openFromCommandLine(const std::optional<QString>& name);
void openFromCommandLine(const QStringList& arguments);

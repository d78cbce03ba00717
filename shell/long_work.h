// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Loads and saves run on a thread of their own, so that the windows keep
// painting while a large or slow file is read or written.
//
// LongWork::run starts the work and waits for it on the GUI thread: for the
// first third of a second in a loop that takes no input, then with the
// progress dialog, whose "Отмена" asks the work to stop. Until the work has
// returned, no mouse, key or shortcut reaches any other window, so nothing can
// change the matrix the work reads or is about to replace; the editor and the
// main window refuse to close meanwhile (the main window ends the program once
// the work has stopped). The handler that called run goes on after the work's
// thread has ended, with the work's failure rethrown, so the error report
// shows it as before.

#include "threads/progress.h"

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

class LongWork {
public:
    // Runs work(progress) beside the windows; label says what it does, over
    // the dialog's bar, which is shown over owner. True when the work ran to
    // its end; false when it was asked to stop, whatever it did then, so that
    // what it read is dropped and a cancel shows no error.
    // Work that is not stoppable (it must run to its end once begun: a
    // change of cells that has no way back) shows no "Отмена", and gives true
    // once it has ended, a stop asked for meanwhile notwithstanding.
    static bool run(QWidget* owner, const QString& label,
                    const std::function<void(symmatrix::Progress&)>& work, bool stoppable = true);

    static bool running();
    // Asks the running work, if any, to stop.
    static void stop();

    // How long work runs before the progress dialog shows. With zero the dialog shows as soon as
    // the work starts, however soon it ends, so that a test of the dialog needs no race with the
    // work.
    static void setQuietTime(std::chrono::milliseconds time);
    static constexpr std::chrono::milliseconds usualQuietTime{333};

    // The progress dialog's name, as tests look for it.
    static constexpr const char* dialogName = "ProgressDialog";
};

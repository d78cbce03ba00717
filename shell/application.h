// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The application object: its title, and the error report that every
// handler's failure reaches.
//
// Qt's own code is not built to let exceptions pass through it, so every entry
// into our handlers (menu actions, window events, the dialog's button) goes
// through Application::dispatch: a failure that leaves a handler is shown in
// a box with the stop icon, and the program goes on taking commands.

#include <QApplication>

#include <exception>
#include <utility>

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    // Runs a handler; a failure that leaves it is reported and goes no further.
    template <class F> static void dispatch(F&& handler) noexcept
    {
        try {
            std::forward<F>(handler)();
        } catch (...) {
            reportException(std::current_exception());
        }
    }

    // The error report: the failure's message, after the period rule.
    static void reportException(std::exception_ptr failure) noexcept;
    static QString errorText(std::exception_ptr failure);

private:
    void loadTranslations();
};

// A slot that runs handler through the error report; the signal's arguments
// are not passed on.
template <class F> auto guarded(F handler)
{
    return [handler = std::move(handler)](auto&&...) { Application::dispatch(handler); };
}

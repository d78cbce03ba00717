// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The message dialogs and the running of file dialogs, in one place so that
// tests can answer them instead of a person.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;

namespace dialogs {

// The application's title, the caption of every message dialog: the program
// file's name cut at its first ".", every letter after the first in lower
// case ("symmatrix").
QString applicationTitle();

// The message dialog: the text, no icon, one OK button, the application's
// title as caption, centred on the screen, modal. A long text scrolls and can
// be selected for copying.
void showMessage(const QString& text);

// The error report's box: as showMessage, with the stop icon, and details,
// when given, on a line of their own under the text.
void showError(const QString& text, const QString& details = QString());

// The About box: the information icon and the given caption, no owner.
void showAbout(const QString& caption, const QString& text);

// What the question before losing changes was answered.
enum class SaveAnswer { Save, Discard, Cancel };

// Asks text in a fixed-size box with the buttons "Сохранить", "Не сохранять"
// and "Отмена" (also Escape and the title bar's close), captioned with the
// application's title.
SaveAnswer askToSave(const QString& text);

// Runs a file dialog modally; the chosen name, or nullopt when cancelled.
std::optional<QString> execute(QFileDialog& dialog);

// The completion list under the dialog's name box closes with the dialog;
// left alone it would stay on the screen, and come back with the next dialog.
void closeCompletionWithDialog(QFileDialog& dialog);

// The dialog's sizes and dates read in the program's language (Russian),
// whatever the user's locale; Qt writes them in the user's own.
void datesAndSizesInRussian(QFileDialog& dialog);

// What a test sees instead of the dialogs.
struct Shown {
    enum Kind { Message, Error, About, Question };
    Kind kind;
    QString caption;
    QString text;
    QString details; // an error's, if any
};

struct TestHooks {
    std::function<void(const Shown&)> shown;
    // Answers a file dialog: a name, or nullopt to cancel.
    std::function<std::optional<QString>(QFileDialog&)> fileDialog;
    // Answers the question of askToSave, which is also told to shown.
    std::function<SaveAnswer(const Shown&)> question;
};

// The box showMessage, showError, showAbout or askToSave shows, not yet
// shown; a question's exec() gives the SaveAnswer as an int.
std::unique_ptr<QDialog> makeBox(Shown::Kind kind, const QString& caption, const QString& text,
                                 const QString& details = QString());

// Installs hooks (nullptr to show the real dialogs again).
void setTestHooks(TestHooks* hooks);

} // namespace dialogs

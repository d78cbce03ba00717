// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The message dialogs and the running of file dialogs, in one place so that
// tests can answer them instead of a person.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;
class QWidget;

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

// A question: its text in a fixed-size box captioned with the application's
// title, and one button for each answer, in the order of the answers; the
// default button has the focus, and Escape or the title bar's close answer
// the last, "Отмена".
struct Question {
    QStringList buttons;
    int defaultButton;
    // What Escape and the title bar's close answer where that is no button's
    // answer: the index past the buttons; else -1, the last button's.
    int escapeAnswer = -1;
};

// Before changes are lost: "Сохранить" (the default), "Не сохранять", "Отмена".
enum class SaveAnswer { Save, Discard, Cancel };
extern const Question saveQuestion;
SaveAnswer askToSave(const QString& text);

// Before a save while the editor holds edits: "Перенести" (the default),
// "Не переносить", "Отмена".
enum class TransferAnswer { Transfer, Keep, Cancel };
extern const Question transferQuestion;
TransferAnswer askToTransfer(const QString& text);

// Before the editor's edits are replaced: "Заменить", "Отмена" (the
// default: letting edits go takes a deliberate choice).
enum class ReplaceAnswer { Replace, Cancel };
extern const Question replaceQuestion;
ReplaceAnswer askToReplace(const QString& text);

// At start-up, for what an interrupted program left unsaved: "Восстановить"
// (the default) and "Удалить", or "Удалить" alone where it can't be given
// back; Escape leaves the record for the next start.
enum class RecoveryAnswer { Restore, Remove, Leave };
extern const Question recoveryQuestion;
extern const Question unrecoverableQuestion;
RecoveryAnswer askToRecover(const QString& text, bool restorable);

// Runs a file dialog modally; the chosen name, or nullopt when cancelled.
std::optional<QString> execute(QFileDialog& dialog);

// The completion list under the dialog's name box closes with the dialog;
// left alone it would stay on the screen, and come back with the next dialog.
void closeCompletionWithDialog(QFileDialog& dialog);

// The dialog's sizes and dates read in the program's language (Russian),
// whatever the user's locale; Qt writes them in the user's own.
void datesAndSizesInRussian(QFileDialog& dialog);

// Each time the dialog is shown, its size, type and date columns are made
// wide enough for any size, type and date it can list, in its font, at any
// scale, and the dialog and its places panel wide enough to show them, the
// name column and every place whole. keepOnScreen is then given the dialog to
// bring inside its screen; where that leaves the list narrower than its
// columns, the name column gives way to the others.
void fitToItsListWhenShown(QFileDialog& dialog, std::function<void(QWidget&)> keepOnScreen);

// What a test sees instead of the dialogs.
struct Shown {
    enum Kind { Message, Error, About, Question };
    Kind kind;
    QString caption;
    QString text;
    // A question's buttons, in order, and the default one's index.
    QStringList buttons;
    int defaultButton = 0;
    QString details;      // an error's, if any
    int escapeAnswer = 0; // a question's answer to Escape
};

struct TestHooks {
    std::function<void(const Shown&)> shown;
    // Answers a file dialog: a name, or nullopt to cancel.
    std::function<std::optional<QString>(QFileDialog&)> fileDialog;
    // Answers a question, which is also told to shown: the index of the
    // button pressed.
    std::function<int(const Shown&)> question;
};

// The box showMessage, showError or showAbout shows, not yet shown (for
// Shown::Question, saveQuestion's box).
std::unique_ptr<QDialog> makeBox(Shown::Kind kind, const QString& caption, const QString& text,
                                 const QString& details = QString());
// A question's box, not yet shown; its exec() gives the index of the answer.
std::unique_ptr<QDialog> makeQuestionBox(const QString& caption, const QString& text,
                                         const Question& question);

// Installs hooks (nullptr to show the real dialogs again).
void setTestHooks(TestHooks* hooks);

} // namespace dialogs

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// What the window tests share: the three windows started and ended around
// each test with every dialog answered by the test, menu actions triggered by
// name, a scratch folder, and grids read back as rows.

#include "forms/grid_fitting.h"
#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/dialogs.h"
#include "support/test_util.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace guitest {

using Rows = testutil::Rows;

// The 3 by 3 sample in the file's own layout, so a save of it gives these bytes.
inline const QByteArray sample3("3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 4\r\n");

inline std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The file's bytes, or none when it can't be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the cells the grid shows, row by row.
inline Rows rowsOf(const TStringGrid* grid)
{
    return testutil::rowsOf(grid->gridModel()->cells());
}

// rowsOf with each row's cells joined by "|", for readable comparisons.
inline QStringList rowTexts(const TStringGrid* grid)
{
    QStringList rows;
    for (const auto& row : rowsOf(grid)) {
        QStringList cells;
        for (const auto& text : row)
            cells << QString::fromStdString(text);
        rows << cells.join(u'|');
    }
    return rows;
}

// The line edit open on one of the grid's cells, if any; an editor already
// closed may linger a moment, hidden, until it is deleted.
inline QLineEdit* cellEditor(const TStringGrid* grid)
{
    for (QLineEdit* line : grid->findChildren<QLineEdit*>())
        if (line->isVisible()) return line;
    return nullptr;
}

// Triggers the window's menu action of that object name, as a click would;
// the action must be there and enabled.
inline void trigger(QWidget* window, const char* name)
{
    auto* action = window->findChild<QAction*>(QString::fromLatin1(name));
    QVERIFY2(action, name);
    QVERIFY2(action->isEnabled(), name);
    action->trigger();
}

// The fixture of a window test: startWindows() in init(), endWindows() in
// cleanup(). Between them the windows are up, the boxes shown are recorded
// in shown, each file dialog records its name in fileDialogs and takes the
// next of fileAnswers (nullopt cancels it), and each question is recorded in
// shown and pressed the button named by the next of answers. A dialog or a
// question the test gave no answer for fails the test (and is cancelled).
class WindowTest : public QObject {
protected:
    QTemporaryDir dir;
    std::unique_ptr<ProgramWindows> windows;
    TFormMain* main = nullptr;
    TFormEdit* editor = nullptr;
    TFNewMatr* sizeDialog = nullptr;
    dialogs::TestHooks hooks;
    std::vector<dialogs::Shown> shown;
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<QString> answers;
    QStringList fileDialogs;

    QString file(const QString& name) const { return dir.filePath(name); }

    // Also writes the sample as m3.txt in the scratch folder.
    void startWindows()
    {
        shown.clear();
        fileAnswers.clear();
        fileDialogs.clear();
        answers.clear();
        hooks.question = [this](const dialogs::Shown& question) {
            const int cancel = int(question.buttons.size()) - 1;
            if (answers.empty()) {
                QTest::qFail(qPrintable("a question the test gave no answer for: " + question.text),
                             __FILE__, __LINE__);
                return cancel;
            }
            const QString answer = answers.front();
            answers.pop_front();
            if (answer == QLatin1String("Escape")) return question.escapeAnswer;
            const int button = int(question.buttons.indexOf(answer));
            if (button < 0) {
                QTest::qFail(qPrintable("no button " + answer + " in: " + question.text), __FILE__,
                             __LINE__);
                return cancel;
            }
            return button;
        };
        hooks.shown = [this](const dialogs::Shown& s) { shown.push_back(s); };
        hooks.fileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
            fileDialogs << dialog.objectName();
            if (fileAnswers.empty()) {
                QTest::qFail(
                    qPrintable("a file dialog the test gave no answer for: " + dialog.objectName()),
                    __FILE__, __LINE__);
                return std::nullopt;
            }
            const std::optional<QString> answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        };
        dialogs::setTestHooks(&hooks);
        windows = std::make_unique<ProgramWindows>();
        main = FormMain;
        editor = FormEdit;
        sizeDialog = FNewMatr;
        writeFile(file(QStringLiteral("m3.txt")), sample3);
    }

    void endWindows()
    {
        windows.reset();
        main = nullptr;
        editor = nullptr;
        sizeDialog = nullptr;
        dialogs::setTestHooks(nullptr);
    }

    // The next question is answered with the button of that caption, or
    // with Escape for "Escape".
    void answer(const char* button) { answers.push_back(QString::fromUtf8(button)); }

    // "Открыть" in the main window, answered with path.
    void open(const QString& path)
    {
        fileAnswers.push_back(path);
        trigger(main, "MOpen");
    }

    QString lastText() const { return shown.empty() ? QString() : shown.back().text; }

    // "SGMain", or the editor's grid, opened from the main window.
    TStringGrid* gridNamed(const QString& name)
    {
        if (name == "SGMain") return main->SGMain();
        trigger(main, "MEdit");
        return editor->SGEdit();
    }

    // The grid named, holding a zero matrix of the order, fitted to its window.
    TStringGrid* zerosIn(const QString& name, int order)
    {
        TStringGrid* grid = gridNamed(name);
        grid->change([order](symmatrix::StringGrid& cells) {
            cells = symmatrix::StringGrid::ofZeros(order, order);
        });
        fitGrid(*grid);
        return grid;
    }
};

} // namespace guitest

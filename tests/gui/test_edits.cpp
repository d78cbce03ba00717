// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Nothing a person typed is lost: the question before a close with unsaved
// changes, which steps count as changes, and what the editor's keys do to
// blocks of cells.

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/dialogs.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

using guitest::readFile;
using guitest::rowTexts;
using guitest::trigger;
using guitest::writeFile;

namespace {

// The numbers run from 1 to 25 without a repeat, so cell (row, col), counted from 0, holds 5 * row
// + col + 1. A cell copied from or pasted to the wrong place therefore shows in a comparison: (1,
// 1) is 7 and (2, 3) is 14.
const QByteArray
    matrix5("5\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n21 22 23 24 25\n");

// The point is in the viewport's coordinates, as visualRect() gives it, so the mouse events built
// from it have to go to grid->viewport() and not to the grid itself.
QPoint centre(TStringGrid* grid, int row, int col)
{
    return grid->visualRect(grid->model()->index(row, col)).center();
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

// Works the real windows with simulated keys, clicks and menu commands. A test queues the button
// for a coming question in answers and the name for a coming file dialog in fileAnswers before it
// triggers the command, because the question is answered while the command runs. Afterwards it
// reads what was asked from shown and which file dialogs came up from fileDialogs. Most
// table-driven tests reach their starting state through step(), which maps a name to such
// commands.
class EditsTest : public guitest::WindowTest {
    Q_OBJECT

    TStringGrid* editGrid() const { return editor->SGEdit(); }

    // Types text into the editor's cell (row, col) with real keys: the
    // first starts the cell's edit, the rest go to its line edit, which is
    // returned.
    QLineEdit* startTyping(int row, int col, const QString& text)
    {
        // The line edit exists only once the first key has started the cell's edit, so it is
        // looked up after that key and not before. For "100" the grid gets "1" and the line edit
        // gets "00". The result is null when no edit started, so callers check it before they use
        // it.
        TStringGrid* grid = editGrid();
        grid->setCurrentIndex(grid->model()->index(row, col));
        grid->setFocus();
        QTest::keyClicks(grid, text.left(1));
        auto* line = guitest::cellEditor(grid);
        if (line) QTest::keyClicks(line, text.mid(1));
        return line;
    }

    // The same, the edit ended with Enter.
    void typeIntoCell(int row, int col, const QString& text)
    {
        QLineEdit* line = startTyping(row, col, text);
        // On a null line this leaves typeIntoCell() alone: the test is recorded as failed, but its
        // caller runs on to its next statement.
        QVERIFY(line);
        QTest::keyClick(line, Qt::Key_Return);
        QTRY_VERIFY(!editGrid()->isEditingCell()); // the view ends the edit a moment later
    }

    // "MNew" returns with the size dialog still open, which is why the lines after it can fill in
    // the order and press the button. Both widgets are found by object name, so renaming them in
    // the form breaks this helper and the tests that look them up themselves.
    void createOrder(int order)
    {
        trigger(main, "MNew");
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->clear();
        edit->insert(QString::number(order));
        QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
    }

    // "8", or "9" where the editor's cell holds "8" already: a text that
    // changes the cell.
    QString otherText(int row, int col) const
    {
        // Steps that type may run twice in one story, as in "edit", "logout, Не сохранять",
        // "edit": the first puts "8" into the cell and the second has to put "9", or nothing would
        // change. The text is read from the editor's grid, so the editor must have been filled
        // before the call.
        return editGrid()->model()->index(row, col).data().toString() == "8" ? "9" : "8";
    }

    // Runs one step a user might take, by its name in the tables below.
    void step(const QString& name)
    {
        // "Открыть" and "Создать" ask about changes in no file first; the
        // stories below let them go.
        if ((name.startsWith("open") || name.startsWith("create")) && main->document().isModified())
            answer("Не сохранять");
        if (name == "open") {
            open(file("m3.txt"));
        } else if (name == "open empty") {
            open(file("zero.txt"));
        } else if (name == "open missing") {
            // init() writes no such file, so the open fails because the file is not there, unlike
            // "bad.txt", which is there but cannot be read as a matrix.
            open(file("missing.txt"));
        } else if (name == "open bad") {
            open(file("bad.txt"));
        } else if (name == "open cancelled") {
            // An empty optional stands for a file dialog closed without a choice. When the matrix
            // is modified, the question has already been answered with "Не сохранять" by then, so
            // this step shows that letting the changes go loses nothing until a file is really
            // opened.
            fileAnswers.push_back(std::nullopt);
            trigger(main, "MOpen");
        } else if (name == "save as") {
            fileAnswers.push_back(file("saved.txt"));
            trigger(main, "MSaveAs");
        } else if (name == "save as cancelled") {
            fileAnswers.push_back(std::nullopt);
            trigger(main, "MSaveAs");
        } else if (name == "save as fails") {
            // The folder is never created, so the dialog is confirmed with a name but the write
            // behind it fails.
            fileAnswers.push_back(file("no-folder/saved.txt"));
            trigger(main, "MSaveAs");
        } else if (name == "search") {
            trigger(main, "MProcBegin");
        } else if (name == "clear") {
            trigger(main, "MClear");
        } else if (name == "create 4") {
            createOrder(4);
        } else if (name == "create cancelled") {
            // Closing the size dialog cancels the choice of an order, not the whole command:
            // "MNew" has emptied the matrix before the dialog is answered. That is why this step
            // counts as a change after a file was opened.
            trigger(main, "MNew");
            sizeDialog->close();
        } else if (name == "editor opened") {
            trigger(main, "MEdit");
        } else if (name == "editor replaced") {
            // Use this step, and "editor kept", only while the editor holds edits. Without them no
            // question comes, and the queued button would be left to answer a later one.
            answer("Заменить");
            trigger(main, "MEdit");
        } else if (name == "editor kept") {
            answer("Отмена");
            trigger(main, "MEdit");
        } else if (name == "logout, Не сохранять") {
            answer("Не сохранять");
            QVERIFY(main->mayEndSession(true));
        } else if (name == "editor closed") {
            editor->close();
        } else if (name == "edit") {
            // A full round trip: the editor takes the main matrix, one cell changes, and closing
            // the editor copies the cells back. The change is then in the main matrix, whereas
            // "type" alone leaves it in the open editor.
            trigger(main, "MEdit");
            typeIntoCell(0, 0, otherText(0, 0));
            editor->close();
        } else if (name == "type") {
            typeIntoCell(0, 0, otherText(0, 0));
        } else if (name == "edit to the same") {
            trigger(main, "MEdit");
            // The text is typed with real keys although the cell already holds it, so an edit does
            // start and end. The cell must not be empty, since with no key to press no edit would
            // start; the table uses this step after "open".
            typeIntoCell(0, 0, editGrid()->model()->index(0, 0).data().toString());
            editor->close();
        } else {
            // A misspelt step name in a table fails the test here instead of being passed over,
            // which would leave a story that checks less than its name says.
            QFAIL(qPrintable("no such step: " + name));
        }
    }

private slots:
    // Selects from cell (row, col) to (row2, col2) the way named.
    void selectBlock(TStringGrid* grid, const QString& how, int row, int col, int row2, int col2)
    {
        // Mouse events go to the viewport, where the cells are, and keys go to the grid, which
        // holds the focus.
        grid->setFocus();
        QWidget* viewport = grid->viewport();
        if (how == "drag") {
            QTest::mousePress(viewport, Qt::LeftButton, {}, centre(grid, row, col));
            QTest::mouseMove(viewport, centre(grid, row2, col2));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, centre(grid, row2, col2));
        } else if (how == "shift+click") {
            // The plain click sets the corner the selection grows from; the click with Shift then
            // stretches it to the opposite corner.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(grid, row, col));
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier,
                              centre(grid, row2, col2));
        } else if (how == "shift+arrows") {
            // The loops step only down and right, so row2 and col2 must not be smaller than row
            // and col. From (1, 1) to (2, 3) this sends one Down and two Rights.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre(grid, row, col));
            for (int r = row; r < row2; ++r)
                QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
            for (int c = col; c < col2; ++c)
                QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
        } else if (how == "ctrl+a") {
            // The coordinates play no part in this way of selecting, so callers may pass zeros.
            QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        } else {
            QFAIL(qPrintable("no such selection: " + how));
        }
    }

    // The editor open on the 5 by 5 matrix.
    void editMatrix5()
    {
        // The file has to be opened before "MEdit", which fills the editor from the main matrix;
        // an editor already open keeps its own cells when another file is opened.
        open(file("m5.txt"));
        trigger(main, "MEdit");
        editGrid()->setFocus();
    }

    // Takes the key by its meaning, so the sequence sent is the platform's own binding for it.
    // Tests that care about one particular combination, such as the two for redo, send the keys
    // themselves.
    void press(QKeySequence::StandardKey key) { QTest::keySequence(editGrid(), key); }

    // Qt Test calls this before every test function and again before every data row, so no row
    // sees the windows or files another row changed. The clipboard belongs to the whole
    // application and outlives the windows, so it is cleared here as well.
    void init()
    {
        startWindows();
        writeFile(file("bad.txt"), "2\n1 2\n3 x\n");
        writeFile(file("zero.txt"), "0\n");
        writeFile(file("m5.txt"), matrix5);
        QGuiApplication::clipboard()->clear();
    }
    // Qt Test runs this after a failed row too, so a test that stops halfway does not leave its
    // windows to the next one.
    void cleanup() { endWindows(); }

    // The question's three answers, with a current file and without one.
    void closeAsksBeforeLosingChanges_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closed");
        // Two states of the file name times three buttons make six rows. "Отмена" stands outside
        // the inner loop because it is the one answer that keeps the window open.
        for (bool named : {true, false}) {
            const char* how = named ? "with a name: " : "without a name: ";
            for (const char* button : {"Сохранить", "Не сохранять"})
                QTest::addRow("%s%s", how, button) << named << QString::fromUtf8(button) << true;
            QTest::addRow("%sОтмена", how) << named << QStringLiteral("Отмена") << false;
        }
    }
    void closeAsksBeforeLosingChanges()
    {
        QFETCH(bool, named);
        QFETCH(QString, button);
        const bool saved = button == QStringLiteral("Сохранить");
        QFETCH(bool, closed);
        // Without a name the test edits the empty 3 by 3 matrix of the start, which has no file to
        // go to, so "Сохранить" must then bring up the Save dialog. With a name it must write to
        // m3.txt without a dialog.
        if (named) step("open");
        step("edit");
        const QStringList edited = rowTexts(main->SGMain());
        answers.push_back(button);
        const QString target = named ? file("m3.txt") : file("new.txt");
        if (!named && saved) fileAnswers.push_back(target);
        // Kept so that "Не сохранять" and "Отмена" can be shown to write nothing: the same bytes
        // are expected after the close.
        const QByteArray before = readFile(target);
        fileDialogs.clear();

        // close() returns false when the window refuses, so its result, the window's visibility
        // and the row's expectation have to agree.
        QCOMPARE(main->close(), closed);
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Question);
        QCOMPARE(shown[0].caption, dialogs::applicationTitle());
        QCOMPARE(shown[0].text,
                 named ? QStringLiteral("Сохранить изменения в файле «m3.txt» перед выходом?")
                       : QStringLiteral("Сохранить изменения матрицы перед выходом?"));
        QCOMPARE(fileDialogs, !named && saved ? QStringList{"SaveDialog"} : QStringList{});
        QCOMPARE(main->isVisible(), !closed);
        QCOMPARE(rowTexts(main->SGMain()), edited);
        // Six bytes are enough to tell the edited matrix from the loaded one: "3", the line
        // break's two bytes, then a space, "8" and a space. The edit step put that 8 in the first
        // cell, where the sample has 1.
        if (saved)
            QCOMPARE(readFile(target).left(6), QByteArray("3\r\n 8 "));
        else
            QCOMPARE(readFile(target), before);
    }

    // A save that fails or is cancelled there shows its error as usual, and
    // the window stays open with the changes still asked about.
    void aFailedSaveKeepsTheWindowOpen_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("the save fails") << false;
        QTest::newRow("the Save dialog is cancelled") << true;
    }
    void aFailedSaveKeepsTheWindowOpen()
    {
        QFETCH(bool, cancelled);
        step("edit");
        answer("Сохранить");
        // The explicit empty optional gives both branches a common type: none cancels the dialog,
        // while a path into a folder that does not exist confirms it and makes the save fail.
        fileAnswers.push_back(cancelled ? std::optional<QString>() : file("no-folder/saved.txt"));
        QVERIFY(!main->close());
        QVERIFY(main->isVisible());
        // A cancelled dialog leaves just the question; a failed save adds an error after it, so
        // the error is looked for at index 1.
        QCOMPARE(int(shown.size()), cancelled ? 1 : 2);
        if (!cancelled) QCOMPARE(shown[1].kind, dialogs::Shown::Error);
        QVERIFY(main->hasUnsavedChanges());
        // The second close has to ask again. If the first attempt had marked the changes as dealt
        // with, this answer would go unused and the work would be lost silently.
        answer("Не сохранять");
        QVERIFY(main->close());
    }

    // "Открыть" and "Создать" ask the close's question while the matrix holds
    // changes that are in no file: "Сохранить" saves as the close's does, and
    // a save that fails or is cancelled calls the command off; "Отмена" and
    // Escape call it off before any file dialog. Without changes they ask
    // nothing.
    void replacingAsksBeforeLosingChanges_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<QString>("button"); // "" where nothing is asked
        QTest::addColumn<QString>("saveAs"); // the Save dialog's answer, "" cancels it;
                                             // null: the matrix is m3.txt's
        QTest::addColumn<bool>("goesOn");
        struct Case {
            const char* name;
            bool edited;
            const char* button;
            const char* saveAs;
            bool goesOn;
        };
        // A null saveAs and an empty one mean different things: nullptr becomes a null QString,
        // from which the test concludes that m3.txt is open. The "Не сохранять" row without a file
        // therefore names new.txt merely to be nameless; no Save dialog is expected there. Nine
        // cases for two commands give eighteen rows.
        const Case cases[] = {
            {"unmodified", false, "", nullptr, true},
            {"Сохранить", true, "Сохранить", nullptr, true},
            {"Не сохранять", true, "Не сохранять", nullptr, true},
            {"Отмена", true, "Отмена", nullptr, false},
            {"Escape", true, "Escape", nullptr, false},
            {"no file, Сохранить as new.txt", true, "Сохранить", "new.txt", true},
            {"no file, Сохранить, the save fails", true, "Сохранить", "no-folder/saved.txt", false},
            {"no file, Сохранить, the Save dialog cancelled", true, "Сохранить", "", false},
            {"no file, Не сохранять", true, "Не сохранять", "new.txt", true},
        };
        for (const char* command : {"MOpen", "MNew"})
            for (const Case& c : cases)
                QTest::addRow("%s, %s", command, c.name)
                    << QString::fromLatin1(command) << c.edited << QString::fromUtf8(c.button)
                    << (c.saveAs ? QString::fromUtf8(c.saveAs) : QString()) << c.goesOn;
    }
    void replacingAsksBeforeLosingChanges()
    {
        QFETCH(QString, command);
        QFETCH(bool, edited);
        QFETCH(QString, button);
        QFETCH(QString, saveAs);
        QFETCH(bool, goesOn);
        const bool named = saveAs.isNull();
        const bool saves = button == QStringLiteral("Сохранить");
        if (named) step("open");
        if (edited) step("edit");
        // Taken after the edit, so a command that was called off must leave the edited cells in
        // place, not the ones from the file.
        const QStringList before = rowTexts(main->SGMain());
        const QString fileBefore = main->FileName();
        const QString target = file(named ? QStringLiteral("m3.txt") : saveAs);
        const QByteArray bytesBefore = readFile(target);
        if (!button.isEmpty()) answers.push_back(button);
        // The expected dialogs are built in the order they must appear: first the one that saves
        // the old matrix, then the one that picks the new file. The names are queued in the same
        // order, since each dialog takes the next answer. When the command is called off,
        // "OpenDialog" must not appear at all.
        QStringList dialogsExpected;
        if (!named && saves) {
            fileAnswers.push_back(saveAs.isEmpty() ? std::nullopt : std::optional<QString>(target));
            dialogsExpected << "SaveDialog";
        }
        if (goesOn && command == "MOpen") {
            fileAnswers.push_back(file("m5.txt"));
            dialogsExpected << "OpenDialog";
        }
        const bool fails = saveAs.startsWith("no-folder");
        // The steps above may have shown dialogs of their own, so both records are emptied to
        // count what this one command shows.
        shown.clear();
        fileDialogs.clear();

        trigger(main, qPrintable(command));
        // One message for the question if there is one, and one more for the error of a failed
        // save, so the failing row expects two.
        QCOMPARE(int(shown.size()), (button.isEmpty() ? 0 : 1) + (fails ? 1 : 0));
        if (!button.isEmpty()) {
            QCOMPARE(shown[0].kind, dialogs::Shown::Question);
            QCOMPARE(shown[0].text,
                     named
                         ? QStringLiteral(
                               "Сохранить изменения в файле «m3.txt», прежде чем заменить матрицу?")
                         : QStringLiteral("Сохранить изменения матрицы, прежде чем заменить её?"));
        }
        if (fails) QCOMPARE(shown[1].kind, dialogs::Shown::Error);
        QCOMPARE(fileDialogs, dialogsExpected);
        if (saves && goesOn)
            QCOMPARE(readFile(target).left(6), QByteArray("3\r\n 8 "));
        else
            QCOMPARE(readFile(target), bytesBefore);
        // Calling off must leave everything as it was: the cells, the file name and the unsaved
        // state. For "MNew" the size dialog must not have come up either.
        if (!goesOn) {
            QCOMPARE(rowTexts(main->SGMain()), before);
            QCOMPARE(main->FileName(), fileBefore);
            QVERIFY(!sizeDialog->isVisible());
            QVERIFY(main->hasUnsavedChanges());
        } else if (command == "MOpen") {
            QCOMPARE(main->FileName(), file("m5.txt"));
            QCOMPARE(rowTexts(main->SGMain()).front(), QStringLiteral("1|2|3|4|5"));
            QVERIFY(!main->hasUnsavedChanges());
        } else {
            // "MNew" goes on by emptying the matrix to 3 by 3 and only then waits for an order.
            // Each row reads "||", which is three empty cells joined by two bars.
            QCOMPARE(rowTexts(main->SGMain()), QStringList(3, QStringLiteral("||")));
            QVERIFY(sizeDialog->isVisible());
        }
    }

    // The editor's edits are its own: "Открыть" and "Создать" neither ask
    // about them nor take them, and "Сохранить" saves the matrix without
    // them, the editor staying open with its edits.
    void replacingLeavesTheEditorsEdits_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("modified");
        for (const char* command : {"MOpen", "MNew"})
            for (bool modified : {false, true})
                QTest::addRow("%s, %s", command, modified ? "matrix modified" : "matrix as loaded")
                    << QString::fromLatin1(command) << modified;
    }
    void replacingLeavesTheEditorsEdits()
    {
        QFETCH(QString, command);
        QFETCH(bool, modified);
        step("open");
        if (modified) step("edit");
        // With modified set, the step "edit" has put 8 over the 1 in the first cell, and
        // "Сохранить" writes that. The -3 typed below must be in neither version of the file,
        // because it exists only in the editor.
        const QByteArray saved =
            modified ? QByteArray("3\r\n 8 2 1\r\n 0 5 7\r\n 4 4 4\r\n") : guitest::sample3;
        // The editor is opened after the main matrix has been edited, so it starts from the same
        // cells and the -3 is its only difference.
        trigger(main, "MEdit");
        typeIntoCell(2, 2, QStringLiteral("-3"));
        if (modified) answer("Сохранить");
        if (command == "MOpen") fileAnswers.push_back(file("m5.txt"));
        shown.clear();

        trigger(main, qPrintable(command));
        // Edits held in the editor do not bring up the question by themselves: one is expected
        // only when the main matrix was changed too.
        QCOMPARE(int(shown.size()), modified ? 1 : 0);
        QCOMPARE(readFile(file("m3.txt")), saved);
        QVERIFY(editor->isVisible());
        QVERIFY(editor->hasEdits());
        QCOMPARE(rowTexts(editGrid()).back(), QStringLiteral("4|4|-3"));
    }

    // Which steps leave the matrix differing from what was last loaded or
    // saved, and whether the close then asks: it does whenever there are
    // changes, but where a logout let the program end after the last of them.
    void whatCountsAsAChange_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("asks");
        // In ordinary stories a close asks exactly when there are changes, so one flag fills both
        // columns. The logout stories where the two differ are written out in full below.
        const auto row = [](const char* name, const QStringList& steps, bool changed) {
            QTest::newRow(name) << steps << changed << changed;
        };
        row("nothing after start", {}, false);
        row("an open", {"open"}, false);
        row("the search", {"open", "search"}, false);
        row("the editor without an edit", {"open", "editor opened", "editor closed"}, false);
        row("the editor on the empty start", {"editor opened", "editor closed"}, false);
        row("an edit typed back to what it was", {"open", "edit to the same"}, false);
        row("an edit", {"open", "edit"}, true);
        row("an edit, then saved", {"edit", "save as"}, false);
        row("an edit, then another file opened", {"edit", "open"}, false);
        row("an edit, then a failed open", {"edit", "open bad"}, true);
        row("an edit, then a missing file", {"edit", "open missing"}, true);
        row("an edit, then a cancelled open", {"edit", "open cancelled"}, true);
        row("an edit, then a failed save", {"edit", "save as fails"}, true);
        row("an edit, then a cancelled save", {"edit", "save as cancelled"}, true);
        row("a clear of a file", {"open", "clear"}, true);
        // Clearing a matrix that is already empty leaves it equal to its starting state, so there
        // is nothing to ask about. After an opened file the same command removes cells that the
        // file has.
        row("a clear of the empty start", {"clear"}, false);
        row("a clear after an empty file", {"open empty", "clear"}, false);
        row("a new order", {"create 4"}, true);
        row("a new order after an empty file", {"open empty", "create 4"}, true);
        row("create cancelled on a file", {"open", "create cancelled"}, true);
        row("edits held in the open editor", {"open", "editor opened", "type"}, true);
        row("edits the reopened editor replaced",
            {"open", "editor opened", "type", "editor replaced"}, false);
        row("edits the reopened editor kept", {"open", "editor opened", "type", "editor kept"},
            true);
        // The answer given at the logout does not make the matrix saved: hasUnsavedChanges() stays
        // true, and only the question is dropped. A later real change brings the question back, as
        // the rows further down check, while opening and closing the editor without an edit does
        // not.
        QTest::newRow("a logout let end")
            << QStringList{"edit", "logout, Не сохранять"} << true << false;
        QTest::newRow("a logout let end, then the editor without an edit")
            << QStringList{"edit", "logout, Не сохранять", "editor opened", "editor closed"} << true
            << false;
        row("a logout let end, then an edit held in the editor",
            {"edit", "logout, Не сохранять", "editor opened", "type"}, true);
        row("a logout let end, then an edit", {"edit", "logout, Не сохранять", "edit"}, true);
        row("a logout let end, then a clear", {"edit", "logout, Не сохранять", "clear"}, true);
        row("a logout let end, then a new order", {"edit", "logout, Не сохранять", "create 4"},
            true);
        row("a logout let end, then an open", {"edit", "logout, Не сохранять", "open"}, false);
    }
    void whatCountsAsAChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, changed);
        QFETCH(bool, asks);
        for (const QString& name : steps)
            step(name);
        QCOMPARE(main->hasUnsavedChanges(), changed);
        // The steps may have asked questions or shown errors of their own; only the close is to be
        // counted.
        shown.clear();
        // Answering "Отмена" makes the outcome visible in the result of close(): asked, it returns
        // false; not asked, it returns true.
        if (asks) answer("Отмена");
        QCOMPARE(main->close(), !asks);
        QCOMPARE(int(std::count_if(
                     shown.begin(), shown.end(),
                     [](const dialogs::Shown& s) { return s.kind == dialogs::Shown::Question; })),
                 asks ? 1 : 0);
    }

    // Edits in an open editor are asked about; "Сохранить" closes the editor,
    // which copies them back, and saves that matrix.
    void theOpenEditorsEditsAreSaved()
    {
        step("open");
        trigger(main, "MEdit");
        // The edit is left open on purpose: the last text typed must count as a change before
        // Enter, and the close has to end the edit before it copies the cells. In the second row
        // 0, 5, 7 becomes 0, 5, -6, in the main grid and in the file.
        QVERIFY(startTyping(1, 2, QStringLiteral("-6"))); // still being typed
        QVERIFY(main->hasUnsavedChanges());
        answer("Сохранить");
        QVERIFY(main->close());
        QVERIFY(!editor->isVisible());
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|1", "0|5|-6", "4|4|4"}));
        QCOMPARE(readFile(file("m3.txt")), QByteArray("3\r\n 1 2 1\r\n 0 5 -6\r\n 4 4 4\r\n"));
    }

    // The same for the "Отмена" answer: the editor stays open with its edits.
    void cancelKeepsTheEditorsEdits()
    {
        step("open");
        trigger(main, "MEdit");
        typeIntoCell(0, 0, QStringLiteral("3"));
        answer("Отмена");
        QVERIFY(!main->close());
        QVERIFY(editor->isVisible());
        // The two grids must differ here. The 3 is still in the editor alone, which shows that the
        // refused close did not copy the cells back on the way to its question.
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("3|2|1"));
        QCOMPARE(rowTexts(main->SGMain()).front(), QStringLiteral("1|2|1"));
    }

    // A save while the editor holds an edit asks first whether the edit goes
    // into the matrix; whatever the answer, the editor stays open with its
    // cells and its history. The file holds the sample again before the save,
    // as a marker that tells a save from none.
    void aSaveAsksForTheEditorsEdits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("saved");
        // The sample with its second row changed from 0 5 7 to 7 5 7, which is what the file holds
        // once the edit was taken over. "Не переносить" still saves, but the matrix without that
        // 7; "Отмена" saves nothing and leaves the marker.
        const QByteArray edited("3\r\n 1 2 1\r\n 7 5 7\r\n 4 4 4\r\n");
        for (const char* action : {"MSave", "MSaveAs"}) {
            QTest::addRow("%s: Перенести", action) << action << "Перенести" << edited;
            QTest::addRow("%s: Не переносить", action)
                << action << "Не переносить" << guitest::sample3;
            QTest::addRow("%s: Отмена", action) << action << "Отмена" << QByteArray("marker");
        }
    }
    void aSaveAsksForTheEditorsEdits()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        QFETCH(QByteArray, saved);
        step("open");
        trigger(main, "MEdit");
        typeIntoCell(1, 0, QStringLiteral("7"));
        const QString target = action == "MSave" ? file("m3.txt") : file("new.txt");
        writeFile(target, "marker");
        answers.push_back(button);
        // The question about the editor comes before the Save dialog, so after "Отмена" no dialog
        // opens and no name may be left waiting in the queue.
        if (action == "MSaveAs" && button != "Отмена") fileAnswers.push_back(target);
        trigger(main, qPrintable(action));

        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Question);
        QCOMPARE(shown[0].text, QStringLiteral("Перенести изменения из окна редактирования в "
                                               "матрицу перед сохранением?"));
        QCOMPARE(shown[0].buttons, QStringList({"Перенести", "Не переносить", "Отмена"}));
        QCOMPARE(readFile(target), saved);
        QVERIFY(editor->isVisible());
        QCOMPARE(rowTexts(editGrid()), QStringList({"1|2|1", "7|5|7", "4|4|4"}));
        // Taking the edits over keeps the undo step. hasEdits() therefore cannot be read off the
        // length of the history: after "Перенести" there is one step and yet no edit that the
        // matrix lacks.
        QCOMPARE(editor->history()->count(), 1);
        const bool taken = button == "Перенести";
        QCOMPARE(rowTexts(main->SGMain())[1], taken ? "7|5|7" : "0|5|7");
        QCOMPARE(editor->hasEdits(), !taken);
        // With "Не переносить" the file is written, but the window still reports unsaved changes
        // because the editor holds cells that are in no file.
        QCOMPARE(main->hasUnsavedChanges(), !taken);
        if (!taken) return;
        // The edits taken, the editor holds new ones from its next change on,
        // an undo included.
        QTest::keyClick(editGrid(), Qt::Key_Z, Qt::ControlModifier);
        // The undo moves the editor away from the cells the matrix has taken, 0 against 7, so it
        // counts as an edit. The redo brings the two together again and the edit is gone.
        QCOMPARE(rowTexts(editGrid())[1], QStringLiteral("0|5|7"));
        QVERIFY(editor->hasEdits());
        QTest::keyClick(editGrid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!editor->hasEdits());
        // Closed now, the editor changes nothing: the matrix has its cells.
        QVERIFY(editor->close());
        QVERIFY(!main->hasUnsavedChanges());
    }

    // The cell being typed is an edit the question asks about, and
    // "Перенести" takes it as the close would.
    void aSaveTakesTheCellBeingTyped()
    {
        step("open");
        trigger(main, "MEdit");
        // Enter is never pressed, so the save itself has to end the cell's edit; otherwise the
        // file would keep the 4 in its last cell.
        QVERIFY(startTyping(2, 2, QStringLiteral("-9")));
        answer("Перенести");
        trigger(main, "MSave");
        QCOMPARE(readFile(file("m3.txt")), QByteArray("3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 -9\r\n"));
        QVERIFY(!editGrid()->isEditingCell());
        QVERIFY(!editor->hasEdits());
    }

    // An editor without edits, or closed, is not asked about.
    void aSaveWithoutEditsInTheEditorAsksNothing()
    {
        step("open");
        trigger(main, "MEdit");
        editor->SGEdit()->setFocus();
        trigger(main, "MSave");
        // Typing and undoing leaves the editor as it was opened, so the second save must not ask
        // either. No answer is queued for either save, and the file must still equal the sample,
        // without a trace of the 6.
        typeIntoCell(0, 0, QStringLiteral("6"));
        QTest::keyClick(editGrid(), Qt::Key_Z, Qt::ControlModifier); // back at its start
        trigger(main, "MSave");
        QVERIFY(shown.empty());
        QCOMPARE(readFile(file("m3.txt")), guitest::sample3);
    }

    // "Редактирование матрицы" while the editor holds edits asks before they
    // are replaced, "Отмена" being the default.
    void reopeningTheEditorAsksBeforeReplacingItsEdits_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Заменить") << "Заменить";
        QTest::newRow("Отмена") << "Отмена";
    }
    void reopeningTheEditorAsksBeforeReplacingItsEdits()
    {
        QFETCH(QString, button);
        step("open");
        trigger(main, "MEdit");
        typeIntoCell(1, 0, QStringLiteral("7"));
        answers.push_back(button);
        trigger(main, "MEdit");
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].text, QStringLiteral("Заменить изменения в окне редактирования "
                                               "матрицей из главного окна?"));
        QCOMPARE(shown[0].buttons, QStringList({"Заменить", "Отмена"}));
        // The index counts from 0 in the list of buttons above, so 1 is "Отмена": pressing Enter
        // without reading keeps the edits.
        QCOMPARE(shown[0].defaultButton, 1);
        const bool replaced = button == "Заменить";
        QVERIFY(editor->isVisible());
        QCOMPARE(rowTexts(editGrid())[1], replaced ? "0|5|7" : "7|5|7");
        // Replacing the cells also drops the undo steps, which described the old ones. Keeping
        // them leaves the single step from the typing.
        QCOMPARE(editor->history()->count(), replaced ? 0 : 1);
        QCOMPARE(editor->hasEdits(), !replaced);
        QCOMPARE(rowTexts(main->SGMain())[1], QStringLiteral("0|5|7"));
    }

    // A logout that may not ask ends nothing silently with changes; one that
    // may asks the same question, and the close that follows asks no more.
    void aLogoutAsksAsTheCloseDoes()
    {
        step("edit");
        // With false the window may not ask, so it can only refuse: it returns false and shows
        // nothing, leaving the changes in place.
        QVERIFY(!main->mayEndSession(false));
        QVERIFY(shown.empty());
        answer("Не сохранять");
        QVERIFY(main->mayEndSession(true));
        QCOMPARE(shown.size(), std::size_t(1));
        // No second answer is queued, and the count below stays at one: the answer given at the
        // logout also covers the close that follows it.
        QVERIFY(main->close());
        QCOMPARE(shown.size(), std::size_t(1));
    }

    // Both grids select a rectangle in each way a spreadsheet does, and
    // Ctrl+C puts exactly its text on the clipboard.
    void copyGivesTheSelectedRectangle_data()
    {
        QTest::addColumn<bool>("inEditor");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        // The block from (1, 1) to (2, 3): tabs between the cells, and a line break after each
        // row, the last one included.
        const QString inner = "7\t8\t9\n12\t13\t14\n";
        for (bool inEditor : {false, true}) {
            const char* grid = inEditor ? "editor" : "main grid";
            QTest::addRow("%s: a drag", grid) << inEditor << "drag" << inner;
            QTest::addRow("%s: Shift+click", grid) << inEditor << "shift+click" << inner;
            QTest::addRow("%s: Shift+arrows", grid) << inEditor << "shift+arrows" << inner;
            QTest::addRow("%s: Ctrl+A", grid)
                << inEditor << "ctrl+a"
                << "1\t2\t3\t4\t5\n6\t7\t8\t9\t10\n11\t12\t13\t14\t15\n16\t17\t18\t19\t20\n"
                   "21\t22\t23\t24\t25\n";
        }
    }
    void copyGivesTheSelectedRectangle()
    {
        QFETCH(bool, inEditor);
        QFETCH(QString, how);
        QFETCH(QString, text);
        open(file("m5.txt"));
        if (inEditor) trigger(main, "MEdit");
        TStringGrid* grid = inEditor ? editGrid() : main->SGMain();
        // Each way of selecting gets the same two corners, so the three that use them must copy
        // the same text. Ctrl+A ignores them and copies all 25 cells.
        selectBlock(grid, how, 1, 1, 2, 3);
        QTest::keySequence(grid, QKeySequence::Copy);
        QCOMPARE(clipboardText(), text);
        QVERIFY(shown.empty());
    }

    // The main grid only selects and copies.
    void theMainGridTakesNoEdits()
    {
        open(file("m5.txt"));
        TStringGrid* grid = main->SGMain();
        const QStringList rows = rowTexts(grid);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // Cells other than those at the paste's target, so that a paste taken by mistake would
        // show: the first row would begin with 9|9 instead of 1|2.
        QGuiApplication::clipboard()->setText("9\t9\n");
        for (auto key : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Delete})
            QTest::keySequence(grid, key);
        QTest::keyClicks(grid, QStringLiteral("2")); // would jump to the cell "2"
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 0));
        QCOMPARE(rowTexts(grid), rows);
        QVERIFY(!main->hasUnsavedChanges());
    }

    void pasteFillsFromTheSelectionsCorner_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("told");
        // The last line ends in a tab, so it has a second, empty cell. Pasting it empties (2, 2),
        // which held 13, instead of leaving it alone.
        QTest::newRow("a spreadsheet's rows")
            << "-1\t-2\r\n-3\t\r\n"
            << QStringList{"1|2|3|4|5", "6|-1|-2|9|10", "11|-3||14|15", "16|17|18|19|20",
                           "21|22|23|24|25"}
            << QString();
        // There is no tab, so the spaces separate the cells, and the leading one does not make an
        // empty cell. The three texts go in as written: "007" keeps its zeros and "$F" stays as it
        // is.
        QTest::newRow("a line of the matrix file")
            << " 0 $F 007\r\n"
            << QStringList{"1|2|3|4|5", "6|0|$F|007|10", "11|12|13|14|15", "16|17|18|19|20",
                           "21|22|23|24|25"}
            << QString();
        // From (1, 1) there is room for 5 - 1 = 4 rows and 4 columns. Of the five by five letters,
        // the column from e to y and the row from u to y do not fit; the rest is pasted and the
        // message tells both counts.
        QTest::newRow("clipped at the corner")
            << "a\tb\tc\td\te\n"
               "f\tg\th\ti\tj\n"
               "k\tl\tm\tn\to\n"
               "p\tq\tr\ts\tt\n"
               "u\tv\tw\tx\ty\n"
            << QStringList{"1|2|3|4|5", "6|a|b|c|d", "11|f|g|h|i", "16|k|l|m|n", "21|p|q|r|s"}
            << "Вставлено строк: 4, столбцов: 4. Не поместились в матрицу строк: 1, столбцов: 1.";
    }
    void pasteFillsFromTheSelectionsCorner()
    {
        QFETCH(QString, clipboard);
        QFETCH(QStringList, rows);
        QFETCH(QString, told);
        editMatrix5();
        // The selection is three rows by two columns, unlike any of the pasted blocks, so a paste
        // that stretched or cut its block to the selection would fail here.
        selectBlock(editGrid(), "drag", 1, 1, 3, 2); // the corner counts, not the size
        QGuiApplication::clipboard()->setText(clipboard);
        press(QKeySequence::Paste);
        QCOMPARE(rowTexts(editGrid()), rows);
        QCOMPARE(lastText(), told);
        // However many cells a paste writes, it is one step in the history, so a single undo takes
        // it all back.
        QCOMPARE(editor->history()->count(), 1);
        QVERIFY(editor->hasEdits());
    }

    void deleteAndCutEmptyTheSelection()
    {
        editMatrix5();
        selectBlock(editGrid(), "shift+click", 0, 3, 1, 4);
        press(QKeySequence::Delete);
        QCOMPARE(rowTexts(editGrid()).mid(0, 3),
                 QStringList({"1|2|3||", "6|7|8||", "11|12|13|14|15"}));
        selectBlock(editGrid(), "shift+click", 4, 0, 4, 1);
        press(QKeySequence::Cut);
        QCOMPARE(clipboardText(), QStringLiteral("21\t22\n"));
        QCOMPARE(rowTexts(editGrid()).back(), QStringLiteral("||23|24|25"));
        // Two commands, two steps: each emptied several cells at once, not one step per cell.
        QCOMPARE(editor->history()->count(), 2);
        editor->close();
        // Empty cells in the editor arrive in the main matrix as 0, so the two cut cells read
        // "0|0" there after the close.
        QCOMPARE(rowTexts(main->SGMain()).back(), QStringLiteral("0|0|23|24|25"));
    }

    // Each step undoes and redoes as one; the redo keys are both there.
    void undoAndRedoStepByStep()
    {
        editMatrix5();
        const QStringList start = rowTexts(editGrid());
        typeIntoCell(0, 0, QStringLiteral("100"));
        const QStringList typed = rowTexts(editGrid());
        QCOMPARE(typed.front(), QStringLiteral("100|2|3|4|5"));
        // The Delete that follows leaves everything selected, so the paste after it starts at the
        // first cell and its two sevens land at the start of the first row.
        selectBlock(editGrid(), "ctrl+a", 0, 0, 0, 0);
        press(QKeySequence::Delete);
        const QStringList cleared = rowTexts(editGrid());
        QCOMPARE(cleared, QStringList(5, "||||"));
        QGuiApplication::clipboard()->setText("7 7\n");
        press(QKeySequence::Paste);
        const QStringList pasted = rowTexts(editGrid());
        QCOMPARE(pasted.front(), QStringLiteral("7|7|||"));

        TStringGrid* grid = editGrid();
        // Each undo must land exactly on the state recorded before the step it takes back: from
        // pasted to cleared, to typed, to start. The redos below walk the same states the other
        // way.
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowTexts(grid), cleared);
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowTexts(grid), typed);
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowTexts(grid), start);
        QVERIFY(!editor->hasEdits()); // all undone: as it was opened
        // One redo with Ctrl+Shift+Z and the rest with Ctrl+Y, on the same history, so both keys
        // must drive the same steps.
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(rowTexts(grid), typed);
        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowTexts(grid), cleared);
        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(rowTexts(grid), pasted);
        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier); // nothing more to redo
        QCOMPARE(rowTexts(grid), pasted);
        QVERIFY(editor->hasEdits());
    }

    // A new order drops the history and is not undone; a new opening starts
    // with none.
    void theHistoryStartsAtEachOpeningAndOrder()
    {
        editMatrix5();
        typeIntoCell(0, 0, QStringLiteral("100"));
        QCOMPARE(editor->history()->count(), 1);
        trigger(editor, "MChange");
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->setText(QStringLiteral("4"));
        QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
        // Going from 5 to 4 keeps the typed 100 and cuts the last column. An undo step from before
        // could refer to cells that are gone, so the history is empty and Ctrl+Z changes nothing.
        QCOMPARE(editGrid()->ColCount(), 4);
        QCOMPARE(editor->history()->count(), 0);
        QTest::keyClick(editGrid(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editGrid()->ColCount(), 4);
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("100|2|3|4"));
        // The history is empty and yet there are edits: the new order itself sets the editor apart
        // from the main matrix. Reopening the editor therefore asks, which the queued "Заменить"
        // answers.
        QVERIFY(editor->hasEdits());
        answer("Заменить");
        trigger(main, "MEdit");
        QCOMPARE(editor->history()->count(), 0);
        QVERIFY(!editor->hasEdits());
    }

    // Escape puts back the text from before the typing, and that is no edit.
    void escapePutsTheCellBack()
    {
        open(file("m3.txt"));
        // The search tints rows of the main grid. The tint serves as a witness at the end: had the
        // editor's close counted as a change, it would be gone.
        trigger(main, "MProcBegin");
        trigger(main, "MEdit");
        QLineEdit* line = startTyping(1, 1, QStringLiteral("99"));
        QVERIFY(line);
        // The model takes the text while it is still being typed, so Escape cannot simply drop the
        // line edit; the old 5 has to be put back into the cell.
        QCOMPARE(editGrid()->model()->index(1, 1).data().toString(), QStringLiteral("99"));
        QTest::keyClick(line, Qt::Key_Escape);
        QCOMPARE(editGrid()->model()->index(1, 1).data().toString(), QStringLiteral("5"));
        QCOMPARE(editor->history()->count(), 0);
        QVERIFY(!editor->hasEdits());
        editor->close();
        QVERIFY(main->SGMain()->rowTinted(0)); // no change: the tint stays
        QVERIFY(!main->hasUnsavedChanges());
    }

    // Only one local file that is no folder may be dropped; it opens as a
    // confirmed "Открыть" with its name would.
    void aDroppedFileOpens_data()
    {
        QTest::addColumn<QStringList>("urls"); // relative ones are in the scratch folder
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("told");
        QTest::newRow("one file") << QStringList{"m5.txt"} << true << QString();
        QTest::newRow("a file that is gone")
            << QStringList{"gone.txt"} << true << QStringLiteral("Такого файла нет!");
        QTest::newRow("a bad file")
            << QStringList{"bad.txt"} << true << QStringLiteral("Invalid numeric input.");
        QTest::newRow("two files") << QStringList{"m5.txt", "m3.txt"} << false << QString();
        QTest::newRow("a folder") << QStringList{"folder"} << false << QString();
        QTest::newRow("not a local file")
            << QStringList{"https://example.org/m5.txt"} << false << QString();
        QTest::newRow("no file at all") << QStringList{} << false << QString();
    }
    void aDroppedFileOpens()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        QFETCH(QString, told);
        // The folder must really exist, or its row would test a name that is gone, which is
        // accepted, rather than a folder, which is not.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
        QMimeData data;
        QList<QUrl> list;
        for (const QString& url : urls)
            list << (url.contains(u':') ? QUrl(url) : QUrl::fromLocalFile(file(url)));
        // Without URLs the drag carries plain text instead, so it is not empty but still offers no
        // file.
        if (list.isEmpty())
            data.setText(QStringLiteral("5"));
        else
            data.setUrls(list);
        // The events are sent to the main window, so a point over the grid is turned into the
        // window's coordinates.
        const QPoint at = main->SGMain()->mapTo(main, QPoint(20, 20));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main, &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        // The drop is sent even when the drag was refused, so the window must turn it down by
        // itself as well.
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main, &drop);
        QCOMPARE(drop.isAccepted(), accepted);
        if (!told.isEmpty()) QTRY_COMPARE(lastText(), told);
        // The file is opened only after the drop's event has returned. Rows that expect no message
        // have nothing to wait for above, so this lets the event loop run before the result is
        // read.
        QTest::qWait(20);
        const bool opens = accepted && told.isEmpty();
        QCOMPARE(main->SGMain()->ColCount(), opens ? 5 : 3);
        // A file that is gone still gives the window its name, while one that was found but could
        // not be read does not. Refused drops leave the name empty too.
        QCOMPARE(main->FileName(),
                 accepted && told != "Invalid numeric input." ? file(urls.front()) : QString());
        QCOMPARE(shown.size(), std::size_t(told.isEmpty() ? 0 : 1));
        QVERIFY(fileDialogs.isEmpty());
    }

    // A file dropped on a matrix with unsaved changes asks first, as
    // "Открыть" does.
    void aDroppedFileAsksBeforeItReplacesChanges_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Не сохранять") << "Не сохранять" << true;
        QTest::newRow("Отмена") << "Отмена" << false;
    }
    void aDroppedFileAsksBeforeItReplacesChanges()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        open(file("m3.txt"));
        // Changes the first cell in the main grid directly, without the editor; that alone counts
        // as an unsaved change, and its 8 tells the old matrix from m5.txt's 1 at the end.
        main->SGMain()->change([](symmatrix::StringGrid& cells) { cells.setText(0, 0, "8"); });
        QVERIFY(main->hasUnsavedChanges());
        answers.push_back(button);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file("m5.txt"))});
        const QPoint at = main->SGMain()->mapTo(main, QPoint(20, 20));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(main, &drop);
        QTRY_COMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Question);
        // With "Отмена" the grid already has the three columns that are expected, so the next
        // check would pass at once. Waiting until the answer is used makes sure the question is
        // over first.
        QTRY_VERIFY(answers.empty());
        QTRY_COMPARE(main->SGMain()->ColCount(), opens ? 5 : 3);
        QCOMPARE(main->FileName(), file(opens ? "m5.txt" : "m3.txt"));
        QCOMPARE(main->SGMain()->model()->index(0, 0).data().toString(),
                 opens ? QStringLiteral("1") : QStringLiteral("8"));
    }

    // Shift+F10 opens the popup where a popup asked for from the keyboard
    // opens.
    void shiftF10OpensThePopup()
    {
        trigger(main, "MEdit");
        editor->activateWindow();
        // A key sent to the window goes on to the widget with the focus, which takes an active
        // window, so the test waits for the activation before it sets the focus and presses the
        // key.
        QVERIFY(QTest::qWaitForWindowActive(editor));
        editGrid()->setFocus();
        QMenu* popup = editor->PMmain();
        // Through the window, as the window system delivers keys.
        QTest::keyClick(editor->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(popup->isVisible());
        const QPoint atShiftF10 = popup->pos();
        // The place depends on the editor window's position alone, not on the current cell.
        QCOMPARE(atShiftF10, QPoint(editor->x() - 1, editor->y() + 14));
        popup->close();
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<EditsTest>(argc, argv);
}

#include "test_edits.moc"

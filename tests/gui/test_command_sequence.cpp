// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Thousands of the user's commands in a seeded random order, on the real
// windows, each checked against a plain model of what it should have done:
// the main matrix, the current file name, which windows are open, the
// editor's cells through pastes, Delete, undo and redo, and every message
// and error box the step showed.

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include "errors/errors.h"
#include "forms/cell_blocks.h"
#include "matrix/umatr.h"
#include "support/reference_matrix.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <random>

namespace {

using Rows = reference::Rows;
using guitest::rowsOf;
using guitest::trigger;

// The bytes come back as a std::string so that they can be compared with what reference::save
// gives and handed to reference::load.
std::string readFile(const QString& path)
{
    return guitest::readFile(path).toStdString();
}

// Cells inside both the old and the new order keep their text, new ones start empty and the rest
// are dropped. An order below 1 counts as 1, so answering "0" in the size dialog leaves a matrix
// of one cell.
Rows resized(Rows rows, int order)
{
    const std::size_t n = std::size_t(std::max(order, 1));
    rows.resize(n);
    for (auto& row : rows)
        row.resize(n);
    return rows;
}

// Why a save of rows is refused, naming the first cell in row order that the
// rule refuses; or "".
std::string saveRefusal(const Rows& rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // A null reason means the cell may be written. The first reason found ends the search,
            // so a matrix with several bad cells still gives one message.
            if (const char* reason = symmatrix::unwritableReason(rows[r][c]))
                return symmatrix::unsavableCellMessage(int(c), int(r), reason);
        }
    }
    return "";
}

// A block of cells and where it lies.
struct Block {
    int col = 0, row = 0;
    Rows cells; // by row
};

// One step of the editor's history: the block before and after.
struct Step {
    Block before, after;
};

// Copies cols by height cells with the top left one at col, row. Nothing is clipped here: the
// caller must keep the whole block inside rows, or the iterators run past the end of a row.
Block blockOf(const Rows& rows, int col, int row, int cols, int height)
{
    Block block{col, row, {}};
    for (int r = 0; r < height; ++r)
        block.cells.emplace_back(rows[std::size_t(row + r)].begin() + col,
                                 rows[std::size_t(row + r)].begin() + col + cols);
    return block;
}

// Writes the block back where it was taken from. It checks no bounds, so a block may be put only
// into a matrix at least as large as the one it was made for; this is why the history is emptied
// when the editor's order changes.
void put(Rows& rows, const Block& block)
{
    for (std::size_t r = 0; r < block.cells.size(); ++r)
        for (std::size_t c = 0; c < block.cells[r].size(); ++c)
            rows[std::size_t(block.row) + r][std::size_t(block.col) + c] = block.cells[r][c];
}

// Pasted text as a spreadsheet or a line of the matrix file gives it: lines
// at LF (a CR before it dropped), cells at tabs when the text comes from a
// spreadsheet or has a tab anywhere, else at runs of bytes up to 0x20; as
// wide as the longest line.
Rows splitPasted(const std::string& text, bool fromSpreadsheet)
{
    // Decided once for the whole text and not line by line. In "x y\tz\n05 $F\n" the tab of the
    // first line makes "05 $F" one cell too, and the second row is then padded with an empty cell.
    const bool atTabs = fromSpreadsheet || text.find('\t') != std::string::npos;
    Rows rows;
    std::size_t start = 0;
    // An LF at the very end starts no further line, so "1\t2\n3\t4\n" gives two rows, while "\n\n"
    // gives two empty ones.
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        std::string line =
            text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
        start = lf == std::string::npos ? text.size() : lf + 1;
        // A CR goes only when an LF followed it. In a last line without LF it stays in the cell
        // when splitting at tabs, and acts as a separator when splitting at blanks.
        if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        if (atTabs) {
            std::string cell;
            for (char ch : line) {
                if (ch == '\t') {
                    cells.push_back(cell);
                    cell.clear();
                } else {
                    cell += ch;
                }
            }
            // What follows the last tab is a cell even when empty, so "a\t\tb" gives three cells
            // and an empty line gives one.
            cells.push_back(cell);
        } else {
            std::string cell;
            // The blank added to the line closes its last cell, so no separate push is needed
            // after the loop.
            for (char ch : line + ' ') {
                // Without the cast, bytes from 0x80 up would be negative where char is signed and
                // would pass for blanks, splitting UTF-8 letters.
                if (static_cast<unsigned char>(ch) <= 0x20) {
                    if (!cell.empty()) cells.push_back(cell);
                    cell.clear();
                } else {
                    cell += ch;
                }
            }
        }
        rows.push_back(cells);
    }
    // Starting at 1 gives a row to which the split at blanks added no cell one empty cell. Pasting
    // "\n\n" is thus a block of two rows by one column that empties the cells it covers.
    std::size_t width = 1;
    for (const auto& row : rows)
        width = std::max(width, row.size());
    for (auto& row : rows)
        row.resize(width);
    return rows;
}

// What the commands should have done so far.
struct Model {
    Rows main = Rows(3, std::vector<std::string>(3));
    QString fileName;
    bool editorOpen = false;
    // Initialised from main, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    Rows editor = main;
    bool sizeDialogOpen = false;
    // Set by whichever command last asked for the size dialog, and read when that dialog is
    // answered.
    bool sizeForEditor = false; // whom the size dialog resizes
    std::vector<Step> history;  // the editor's, up to where undo has come
    std::vector<Step> undone;   // what redo does again, the next last
};

using Expected = std::vector<std::pair<dialogs::Shown::Kind, QString>>;

QString errorText(const std::string& message)
{
    return QString::fromStdString(symmatrix::reportText(message));
}

} // namespace

class CommandSequenceTest : public guitest::WindowTest {
    Q_OBJECT

    std::mt19937 random;
    Model model;
    // Filled while a command is worked out on the model, in the order the boxes should appear, and
    // emptied before the next step.
    Expected expected;
    std::deque<QString> log; // the last commands, for a failure's report
    // Also goes into the name of a missing file to open, which makes that name differ from step to
    // step.
    int step = 0;

    // A number from 0 to n - 1; n must be above zero. The standard fixes the output of
    // std::mt19937 for a seed, and a plain remainder keeps the result the same with every standard
    // library. Each call moves the sequence on, so adding or removing one changes all the later
    // commands of a seed.
    int pick(int n) { return int(random() % unsigned(n)); }
    template <class T, std::size_t N> const T& pickOf(const T (&items)[N])
    {
        return items[pick(int(N))];
    }
    // A save of the model's matrix to name, as it should go.
    bool expectSave(const QString& name)
    {
        // The cells are judged before the folder, and the first refusal is the only one expected.
        // A matrix with an unwritable cell saved into a missing folder should therefore show the
        // message about the cell alone.
        const std::string refusal = saveRefusal(model.main);
        if (!refusal.empty()) {
            expected.push_back({dialogs::Shown::Error, errorText(refusal)});
            return false;
        }
        if (!QFileInfo(QFileInfo(name).absolutePath()).isDir()) {
            expected.push_back({dialogs::Shown::Error, errorText("Invalid filename")});
            return false;
        }
        return true;
    }

    // A failed QCOMPARE returns from this function only. The loop over the steps notices the
    // failure through QTest::currentTestFailed.
    void checkSaved(const QString& name) { QCOMPARE(readFile(name), reference::save(model.main)); }

    // The editor's cells as its close or "Перенести" gives them to the matrix.
    Rows editorAsMatrix() const
    {
        // Works on a copy: empty cells become "0" for the matrix, while the model's editor keeps
        // them empty, as it must when the editor stays open after a transfer.
        Rows rows = model.editor;
        for (auto& row : rows)
            for (auto& cell : row)
                if (cell.empty()) cell.push_back('0');
        return rows;
    }

    // Whether the editor asks before its edits are saved past or replaced;
    // the edits it holds are the window's own account, which the tests of
    // the editor check.
    bool editorHoldsEdits() const { return model.editorOpen && FormEdit->hasEdits(); }

    // Before a save while the editor holds edits: the question, answered at
    // random; false when the answer calls the save off.
    bool answerTransfer()
    {
        // Without edits no question is expected and no random number is drawn.
        if (!editorHoldsEdits()) return true;
        static const char* const buttons[] = {"Перенести", "Не переносить", "Отмена"};
        const int button = pick(3);
        log.push_back(QString::fromUtf8(buttons[button]));
        // The answer must be ready before the caller triggers the action, since the question comes
        // up during that trigger.
        answer(buttons[button]);
        expected.push_back(
            {dialogs::Shown::Question,
             QStringLiteral(
                 "Перенести изменения из окна редактирования в матрицу перед сохранением?")});
        if (button == 2) return false;
        // Only the matrix changes. The editor stays open with its cells and history, and the
        // matrix has the new cells even if the file dialog that follows is cancelled or the save
        // is refused.
        if (button == 0) model.main = editorAsMatrix();
        return true;
    }

    // Before "Открыть" and "Создать" while the matrix holds changes in no
    // file (the window's own account, which the tests of the document
    // check): the close's question, answered at random. "Сохранить" saves as
    // "Сохранить" does; false when the answer or the save calls the command
    // off. A file written is checked once the command is over.
    bool answerSaveQuestion(std::optional<std::pair<QString, std::string>>& written)
    {
        // Read from the window before the command is triggered, since the command itself may
        // change the answer.
        if (!FormMain->document().isModified()) return true;
        static const char* const buttons[] = {"Сохранить", "Не сохранять", "Отмена"};
        const int button = pick(3);
        log.push_back(QString::fromUtf8(buttons[button]));
        answer(buttons[button]);
        expected.push_back(
            {dialogs::Shown::Question,
             model.fileName.isEmpty()
                 ? QStringLiteral("Сохранить изменения матрицы, прежде чем заменить её?")
                 : QStringLiteral("Сохранить изменения в файле «%1», прежде чем "
                                  "заменить матрицу?")
                       .arg(QFileInfo(model.fileName).fileName())});
        // Button 1 goes on without a save and leaves written empty; button 2 calls the command
        // off.
        if (button != 0) return button == 1;
        QString name = model.fileName;
        // A matrix with no file name needs a file dialog as well, so its answer is queued here,
        // ahead of the one that open queues for its own dialog.
        if (name.isEmpty()) {
            static const char* const targets[] = {"s1.txt", "s2.txt", "s3.txt", "no-folder/s.txt"};
            const bool cancel = pick(5) == 0;
            name = file(pickOf(targets));
            log.push_back(cancel ? "save as cancelled" : "save as " + name.section(u'/', -1));
            fileAnswers.push_back(cancel ? std::nullopt : std::optional<QString>(name));
            if (cancel) return false;
        }
        if (!expectSave(name)) return false;
        model.fileName = name;
        // The expected bytes are taken now because the caller replaces model.main before it
        // triggers the command. Comparing afterwards through checkSaved would use the new matrix
        // instead of the saved one.
        written.emplace(name, reference::save(model.main));
        return true;
    }

    // Does nothing when no save took place. It must come after the trigger, which is what writes
    // the file.
    void checkWritten(const std::optional<std::pair<QString, std::string>>& written)
    {
        if (written) QCOMPARE(readFile(written->first), written->second);
    }

    // The outcome is worked out on the model first and the real command triggered last, because
    // the questions and file dialogs of the command need their answers waiting.
    void open()
    {
        log.push_back("open");
        std::optional<std::pair<QString, std::string>> written;
        // The command is triggered even when it will be called off, so that the real window shows
        // the question and can be seen to stop there.
        if (!answerSaveQuestion(written)) return trigger(FormMain, "MOpen");
        static const char* const pool[] = {"m3.txt",    "m5.txt",  "one.txt",       "zero.txt",
                                           "short.txt", "bad.txt", "big-order.txt", "bom.txt",
                                           "s1.txt",    "s2.txt"};
        // One time in six the file is missing. One in twelve of the rest lies in a missing folder,
        // and the remaining 55 of 72 come from the pool, whose s1.txt and s2.txt exist only once a
        // save has made them.
        const QString name = pick(6) == 0    ? file("missing-%1.txt").arg(step)
                             : pick(12) == 0 ? file("no-folder/m.txt")
                                             : file(pickOf(pool));
        log.push_back(QFileInfo(name).fileName());
        fileAnswers.push_back(name);
        // The save before it may write the very file opened.
        const bool savedThere = written && written->first == name;
        if (!savedThere && !QFileInfo(name).isFile()) {
            // The name is taken over though nothing was loaded, and the matrix stays as it was. A
            // later "save" then goes to that name: it creates the file, or expects "Invalid
            // filename" when the folder is missing.
            model.fileName = name;
            expected.push_back({dialogs::Shown::Message, QStringLiteral("Такого файла нет!")});
        } else {
            // When the save just expected goes to the same name, the disk still holds the old
            // bytes or no file at all, so the bytes about to be written are loaded instead.
            const reference::Loaded loaded =
                reference::load(savedThere ? written->second : readFile(name), model.main);
            // A file that fails to load changes neither the matrix nor the current name; only the
            // error box is expected.
            if (loaded.error.empty()) {
                model.main = loaded.rows;
                model.fileName = name;
            } else {
                expected.push_back({dialogs::Shown::Error, errorText(loaded.error)});
            }
        }
        trigger(FormMain, "MOpen");
        checkWritten(written);
    }

    // Serves the save action too while the matrix has no file name. The action is the one to
    // trigger, and the file dialog is expected either way.
    void saveAs(const char* action)
    {
        static const char* const targets[] = {"s1.txt", "s2.txt", "s3.txt", "no-folder/s.txt"};
        const bool cancel = pick(5) == 0;
        const QString name = file(pickOf(targets));
        log.push_back(QString::fromLatin1(action) +
                      (cancel ? " cancelled" : " as " + name.section(u'/', -1)));
        // When the save is called off here, no file answer may be queued: the file dialog never
        // opens, and checkAgainstModel fails on an answer left over.
        if (!answerTransfer()) return trigger(FormMain, action);
        fileAnswers.push_back(cancel ? std::nullopt : std::optional<QString>(name));
        // Comes after answerTransfer, which may have changed the matrix to be judged. A cancelled
        // dialog skips expectSave, so no error is expected even for a matrix that could not be
        // saved.
        const bool saved = !cancel && expectSave(name);
        trigger(FormMain, action);
        if (saved) {
            // The name changes only after a save that succeeds; a refused or cancelled one keeps
            // the old name.
            model.fileName = name;
            checkSaved(name);
        }
    }

    void save()
    {
        if (model.fileName.isEmpty()) return saveAs("MSave");
        log.push_back("save");
        if (!answerTransfer()) return trigger(FormMain, "MSave");
        // Worked out before the trigger, for the matrix as the transfer left it. A refused save
        // leaves the file unchecked and expects just the error box.
        const bool saved = expectSave(model.fileName);
        trigger(FormMain, "MSave");
        if (saved) checkSaved(model.fileName);
    }

    void typeIntoCell()
    {
        static const char* const texts[] = {"0",
                                            "1",
                                            "7",
                                            "-5",
                                            "12",
                                            "2147483647",
                                            "",
                                            "05",
                                            "abc",
                                            "1 2",
                                            "99999999999999999999999999999999999"};
        const int n = int(model.editor.size());
        const int r = pick(n), c = pick(n);
        const char* text = pickOf(texts);
        log.push_back(
            QStringLiteral("type '%1' at %2,%3").arg(QString::fromLatin1(text)).arg(r).arg(c));
        // Neither history nor undone is touched, unlike for typing with keys. A later undo or redo
        // simply writes the cells of its own block over whatever was set here.
        model.editor[std::size_t(r)][std::size_t(c)] = text;
        // The text goes straight to the grid's item model, with no cell editor and no key presses.
        // The index takes the row first, whereas selectRect takes the column first.
        QAbstractItemModel* cells = FormEdit->SGEdit()->model();
        QVERIFY(cells->setData(cells->index(r, c), QString::fromLatin1(text)));
    }

    TStringGrid* editGrid() const { return FormEdit->SGEdit(); }

    // Ctrl+V at a random cell of the editor, of text a spreadsheet, a matrix
    // file or a person might have put on the clipboard.
    void paste()
    {
        static const char* const texts[] = {"1\t2\n3\t4\n",
                                            "-7\r\n",
                                            " 1 2  3\r\n 4 5 6\r\n",
                                            "a\t\tb\n",
                                            "9",
                                            "1\t2\t3\t4\t5\t6\t7\n8\n",
                                            "\n\n",
                                            "x y\tz\n05 $F\n",
                                            "",
                                            "1 2\n3"};
        const int n = int(model.editor.size());
        const int r = pick(n), c = pick(n);
        const std::string text = pickOf(texts);
        const bool fromSpreadsheet = pick(3) == 0;
        log.push_back(QStringLiteral("paste%1 '%2' at %3,%4")
                          .arg(fromSpreadsheet ? QStringLiteral(" from a spreadsheet") : QString())
                          .arg(QString::fromStdString(text)
                                   .replace(u'\n', QLatin1String("\\n"))
                                   .replace(u'\r', QLatin1String("\\r"))
                                   .replace(u'\t', QLatin1String("\\t")))
                          .arg(r)
                          .arg(c));
        // An empty clipboard text changes nothing, is no step of the history and brings no
        // message.
        if (!text.empty()) {
            const Rows block = splitPasted(text, fromSpreadsheet);
            const int rows = int(block.size()), cols = int(block.front().size());
            // What would lie beyond the last row or column is cut off. In an editor of order 3, a
            // block two rows by two columns pasted at row 2, column 1 keeps one row and two
            // columns, and the message about clipping is expected.
            const int keptRows = std::min(rows, n - r), keptCols = std::min(cols, n - c);
            Block after{c, r, {}};
            for (int i = 0; i < keptRows; ++i)
                after.cells.emplace_back(block[std::size_t(i)].begin(),
                                         block[std::size_t(i)].begin() + keptCols);
            // The old cells are copied while the argument is built, before record overwrites them.
            // A paste is a step even when it leaves every cell as it was, which is not so for
            // Delete.
            record({blockOf(model.editor, c, r, keptCols, keptRows), after});
            if (keptRows < rows || keptCols < cols)
                expected.push_back(
                    {dialogs::Shown::Message, QString::fromStdString(blocks::clippedPasteMessage(
                                                  {c, r, keptCols, keptRows}, cols, rows))});
        }
        // Has no parent and is not deleted here, because the clipboard takes ownership in
        // setMimeData.
        auto* offered = new QMimeData;
        offered->setText(QString::fromStdString(text));
        // The second format is what marks the text as coming from a spreadsheet; splitPasted was
        // told the same through fromSpreadsheet, and the two must agree.
        if (fromSpreadsheet) offered->setData(QStringLiteral("application/x-gnumeric"), "<gnm/>");
        QGuiApplication::clipboard()->setMimeData(offered);
        editGrid()->selectRect({c, r, 1, 1});
        QTest::keySequence(editGrid(), QKeySequence::Paste);
    }

    // Delete on a random block of the editor.
    void clearBlock()
    {
        const int n = int(model.editor.size());
        const int r = pick(n), c = pick(n);
        // At least one row and one column, and at most what is left from the starting cell to the
        // edge, so blockOf stays inside the matrix.
        const int rows = 1 + pick(n - r), cols = 1 + pick(n - c);
        log.push_back(QStringLiteral("delete %1 by %2 at %3,%4").arg(rows).arg(cols).arg(r).arg(c));
        Block after{c, r, Rows(std::size_t(rows), std::vector<std::string>(std::size_t(cols)))};
        const Block before = blockOf(model.editor, c, r, cols, rows);
        // Emptying empty cells is no step: the redo that was there stays.
        if (before.cells != after.cells) record({before, after});
        editGrid()->selectRect({c, r, cols, rows});
        QTest::keySequence(editGrid(), QKeySequence::Delete);
    }

    // Makes a new edit on the model: the cells change, the step can be undone, and what was undone
    // before can no longer be redone. The caller must have copied the old cells into step.before
    // already. The parameter hides the member that counts the steps.
    void record(const Step& step)
    {
        put(model.editor, step.after);
        model.history.push_back(step);
        model.undone.clear();
    }

    // Keys typed into a random cell of the editor, ended with Enter (one step
    // of the history, when the text changed) or Escape (the text put back).
    void typeWithKeys()
    {
        static const char* const texts[] = {"0", "7", "-5", "12", "abc", "05"};
        const int n = int(model.editor.size());
        const int r = pick(n), c = pick(n);
        const QString text = QString::fromLatin1(pickOf(texts));
        const bool escape = pick(4) == 0;
        log.push_back(QStringLiteral("keys '%1'%2 at %3,%4")
                          .arg(text, escape ? QStringLiteral(" and Escape") : QString())
                          .arg(r)
                          .arg(c));
        std::string& cell = model.editor[std::size_t(r)][std::size_t(c)];
        // Compared before record, which changes this very cell through put. Typing the text
        // already there, or leaving with Escape, is no step and keeps the redo.
        if (!escape && cell != text.toStdString()) {
            Block after{c, r, {{text.toStdString()}}};
            record({blockOf(model.editor, c, r, 1, 1), after});
        }
        TStringGrid* grid = editGrid();
        grid->setCurrentIndex(grid->model()->index(r, c));
        // The first key goes to the grid and opens the cell editor; the others must go to the line
        // edit that this creates. For a text of one character nothing is left to type there.
        QTest::keyClicks(grid, text.left(1));
        auto* line = guitest::cellEditor(grid);
        QVERIFY(line);
        QTest::keyClicks(line, text.mid(1));
        QTest::keyClick(line, escape ? Qt::Key_Escape : Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!grid->isEditingCell(), 1000); // the view ends it a moment later
    }

    void undoOrRedo()
    {
        // The keys are pressed even when there is nothing to undo or redo, and the grid must then
        // stay unchanged.
        if (pick(2) == 0) {
            log.push_back("undo");
            if (!model.history.empty()) {
                // The step is used and copied to the other list before pop_back, which would
                // destroy what back() refers to.
                put(model.editor, model.history.back().before);
                model.undone.push_back(model.history.back());
                model.history.pop_back();
            }
            QTest::keyClick(editGrid(), Qt::Key_Z, Qt::ControlModifier);
        } else {
            log.push_back("redo");
            if (!model.undone.empty()) {
                put(model.editor, model.undone.back().after);
                model.history.push_back(model.undone.back());
                model.undone.pop_back();
            }
            QTest::keyClick(editGrid(), Qt::Key_Y, Qt::ControlModifier);
        }
    }

    void answerSizeDialog()
    {
        static const QString orders[] = {"0", "1",  "2", "3",
                                         "4", "5",  "6", "7",
                                         "9", "12", "",  QString::number(testutil::refusedOrder)};
        const QString text = pickOf(orders);
        log.push_back("order '" + text + "'");
        if (text.isEmpty()) {
            // After a refused order the model's dialog stays open, so a later command can answer
            // it again or close it.
            expected.push_back(
                {dialogs::Shown::Error, errorText("'' is not a valid integer value")});
        } else if (text.toInt() >= testutil::refusedOrder) {
            expected.push_back(
                {dialogs::Shown::Error, errorText(symmatrix::tooLargeOrderMessage(text.toInt()))});
        } else {
            // The editor may have been closed while its size dialog stayed open. The resize then
            // lands on cells that are not compared while it is hidden and that the next "edit"
            // replaces.
            Rows& target = model.sizeForEditor ? model.editor : model.main;
            target = resized(target, text.toInt());
            model.sizeDialogOpen = false;
            // Old steps hold positions of the old order. After shrinking from 5 to 2, undoing a
            // step at column 4 would write outside the rows.
            if (model.sizeForEditor) {
                model.history.clear();
                model.undone.clear();
            }
        }
        auto* edit = FNewMatr->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->clear();
        edit->insert(text);
        QTest::mouseClick(FNewMatr->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
    }

    // One random command the user could give now.
    void doOneCommand()
    {
        // Cases 11 and 15 have no label of their own and fall to the default, the search. A
        // command that is impossible now draws again by calling this function once more, which
        // ends because opening, saving, clearing and searching are possible at any time.
        switch (pick(16)) {
        case 0:
        case 1:
            return open();
        case 2:
            return save();
        case 3:
            return saveAs("MSaveAs");
        case 4:
            log.push_back("clear");
            // The order and the file name stay; only the cells are emptied.
            model.main = Rows(model.main.size(), std::vector<std::string>(model.main.size()));
            return trigger(FormMain, "MClear");
        case 5: {
            log.push_back("new");
            std::optional<std::pair<QString, std::string>> written;
            if (!answerSaveQuestion(written)) return trigger(FormMain, "MNew");
            // The matrix is emptied as soon as the command is accepted, not when the size is
            // answered. Closing the size dialog therefore leaves an empty matrix of the old order.
            model.main = Rows(model.main.size(), std::vector<std::string>(model.main.size()));
            model.sizeDialogOpen = true;
            // A size dialog already open for the editor now serves the main matrix, and the other
            // way round when the editor asks for it.
            model.sizeForEditor = false;
            trigger(FormMain, "MNew");
            return checkWritten(written);
        }
        case 6:
            if (!model.sizeDialogOpen) return doOneCommand();
            if (pick(6) == 0) {
                log.push_back("close the size dialog");
                model.sizeDialogOpen = false;
                FNewMatr->close();
                return;
            }
            return answerSizeDialog();
        case 7:
            log.push_back("edit");
            if (editorHoldsEdits()) {
                const bool replace = pick(2) == 0;
                log.push_back(replace ? "Заменить" : "Отмена");
                answer(replace ? "Заменить" : "Отмена");
                expected.push_back(
                    {dialogs::Shown::Question,
                     QStringLiteral(
                         "Заменить изменения в окне редактирования матрицей из главного окна?")});
                // Keeping the edits leaves the editor and its history as they were; the action is
                // still triggered so that the question is really asked.
                if (!replace) return trigger(FormMain, "MEdit");
            }
            model.editorOpen = true;
            // An editor that is already open is filled anew from the main matrix as well, and its
            // old steps are dropped with the old cells.
            model.editor = model.main;
            model.history.clear();
            model.undone.clear();
            return trigger(FormMain, "MEdit");
        case 8:
        case 9:
            if (!model.editorOpen) return doOneCommand();
            return typeIntoCell();
        case 10:
            if (!model.editorOpen) return doOneCommand();
            if (pick(2) == 0) {
                log.push_back("change the order");
                model.sizeDialogOpen = true;
                model.sizeForEditor = true;
                return trigger(FormEdit, "MChange");
            }
            log.push_back("close the editor");
            model.editorOpen = false;
            // Closing hands the cells over without a question, with empty ones as "0". The
            // editor's own text and history are left until the next "edit" replaces them.
            model.main = editorAsMatrix();
            FormEdit->close();
            return;
        case 12:
            if (!model.editorOpen) return doOneCommand();
            return pick(2) == 0 ? paste() : clearBlock();
        case 13:
            if (!model.editorOpen) return doOneCommand();
            return undoOrRedo();
        case 14:
            if (!model.editorOpen) return doOneCommand();
            return typeWithKeys();
        default:
            log.push_back("process");
            expected.push_back(
                {dialogs::Shown::Message, QString::fromStdString(reference::search(model.main))});
            return trigger(FormMain, "MProcBegin");
        }
    }

    // Runs after each step, so a difference is reported at the command that caused it and not many
    // commands later. The first comparison that fails ends the check.
    void checkAgainstModel()
    {
        TStringGrid* grid = FormMain->SGMain();
        QCOMPARE(grid->ColCount(), grid->RowCount());
        QCOMPARE(rowsOf(grid), model.main);
        QCOMPARE(FormMain->FileName(), model.fileName);
        QCOMPARE(FormEdit->isVisible(), model.editorOpen);
        // Cells of a hidden editor are not compared, because the model does not follow them once
        // it is closed.
        if (model.editorOpen) QCOMPARE(rowsOf(FormEdit->SGEdit()), model.editor);
        QCOMPARE(FNewMatr->isVisible(), model.sizeDialogOpen);
        // An answer left in the queue would be taken by the next file dialog and mislead every
        // later step.
        QVERIFY2(fileAnswers.empty(), "a file dialog that should have been shown was not");
        Expected got;
        // Kind, text and order must all match, so a box too many fails just as a missing one does.
        for (const auto& s : shown)
            got.push_back({s.kind, s.text});
        QCOMPARE(got, expected);
    }

    // Drawn offscreen, Qt says so at every raise() it cannot do.
    static void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context,
                                  const QString& text)
    {
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            testHandler(type, context, text);
    }
    // Static because a Qt message handler is a plain function without an object. It holds the
    // handler that was installed before, to which other messages are passed on and which
    // cleanupTestCase puts back.
    static inline QtMessageHandler testHandler = nullptr;

private slots:
    void initTestCase() { testHandler = qInstallMessageHandler(dropRaiseWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(testHandler); }

    // Runs before each seed, so each one starts with fresh windows, the same input files and a new
    // model, whatever the seed before it did.
    void init()
    {
        startWindows();
        const std::pair<const char*, QByteArray> files[] = {
            {"m5.txt", "5\n1 2 3 2 1\n1 2 3 4 5\n0 0 0 0 0\n7 8 9 8 7\n1 1 1 1 2\n"},
            {"one.txt", "1\n-7\n"},
            {"zero.txt", "0\n"},
            {"short.txt", "2\n5 -3"},
            {"bad.txt", "2\n1 2\n3 x\n"},
            {"big-order.txt", QByteArray::number(testutil::refusedOrder) + "\n"},
            {"bom.txt", "\xEF\xBB\xBF"
                        "1\n1\n"},
        };
        for (const auto& [name, bytes] : files)
            guitest::writeFile(file(name), bytes);
        // Files saved under these names by the seed before would otherwise be found by "open", and
        // the run would depend on which seeds ran earlier.
        for (const char* name : {"s1.txt", "s2.txt", "s3.txt"})
            QFile::remove(file(name));
        model = Model();
    }

    void cleanup() { endWindows(); }

    void randomCommandsAgreeWithTheModel_data()
    {
        QTest::addColumn<unsigned>("seed");
        for (const unsigned seed : {1u, 2u, 3u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomCommandsAgreeWithTheModel()
    {
        QFETCH(unsigned, seed);
        // With the model reset in init, the seed alone decides the commands, so a failure can be
        // repeated by running its row.
        random.seed(seed);
        log.clear();
        for (step = 0; step < 1500; ++step) {
            shown.clear();
            expected.clear();
            doOneCommand();
            if (log.size() > 12) log.pop_front();
            // Checks inside the command's helpers return from the helper only, so the failure is
            // looked for here, before the comparison with the model adds a second one.
            if (QTest::currentTestFailed()) break;
            checkAgainstModel();
            if (QTest::currentTestFailed()) break;
        }
        // The seed, the step and the last commands are printed only on failure, after both ways
        // out of the loop; step still has the number of the one that failed.
        if (QTest::currentTestFailed())
            qWarning("seed %u, step %d; the last commands: %s", seed, step,
                     qPrintable(QStringList(log.begin(), log.end()).join(", ")));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<CommandSequenceTest>(argc, argv);
}

#include "test_command_sequence.moc"

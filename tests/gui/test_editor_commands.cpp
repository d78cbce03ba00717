// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The commands where a person finds them: the popups of both grids, the keys
// of a spreadsheet, and blocks that keep their shape on their way to and from
// a spreadsheet.

#include "forms/cell_blocks.h"
#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUndoStack>

using guitest::rowTexts;
using guitest::trigger;
using guitest::writeFile;

namespace {

const QByteArray
    matrix5("5\n1 2 3 4 5\n6 7 8 9 10\n11 12 13 14 15\n16 17 18 19 20\n21 22 23 24 25\n");

const QStringList rows5 = {"1|2|3|4|5", "6|7|8|9|10", "11|12|13|14|15", "16|17|18|19|20",
                           "21|22|23|24|25"};

// The popup's commands as a person reads them: the text, then the key shown
// beside it; a separator as "-".
QStringList itemsOf(const QMenu* popup)
{
    QStringList items;
    for (const QAction* action : popup->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        const bool keyShown =
            !action->shortcut().isEmpty() && action->isShortcutVisibleInContextMenu();
        items << action->text() +
                     (keyShown ? u' ' + action->shortcut().toString(QKeySequence::PortableText)
                               : QString());
    }
    return items;
}

// The names of the popup's commands that can be chosen.
QStringList enabledIn(const QMenu* popup)
{
    QStringList names;
    for (const QAction* action : popup->actions())
        if (!action->isSeparator() && action->isEnabled()) names << action->objectName();
    return names;
}

// The cells of the first table of an HTML text, row by row, each row's
// cells joined by "|".
QStringList tableOf(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame))) break;
    if (!table) return {};
    QStringList rows;
    for (int r = 0; r < table->rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            cells << cursor.selectedText();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class EditorCommandsTest : public guitest::WindowTest {
    Q_OBJECT

    TStringGrid* editGrid() const { return editor->SGEdit(); }

    TStringGrid* gridNamed(const QString& name) const
    {
        return name == "editor" ? editGrid() : main->SGMain();
    }

    // The 5 by 5 matrix of 1 to 25 in the main window, and in the editor
    // when asked.
    void open5(bool inEditor)
    {
        open(file(QStringLiteral("m5.txt")));
        if (inEditor) trigger(main, "MEdit");
    }

    void setCurrent(TStringGrid* grid, int row, int col)
    {
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, col));
    }

    // Types text into the editor's current cell with real keys, leaving the
    // cell's edit open; its line edit.
    QLineEdit* startTyping(const QString& text)
    {
        QTest::keyClicks(editGrid(), text.left(1));
        QLineEdit* line = guitest::cellEditor(editGrid());
        if (line) QTest::keyClicks(line, text.mid(1));
        return line;
    }

    // Opens the popup of the grid as a right-click at the cell would.
    QMenu* rightClick(TStringGrid* grid, int row, int col)
    {
        const QPoint at = grid->visualRect(grid->model()->index(row, col)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &request);
        return grid == editGrid() ? editor->PMmain() : main->PMmatrix();
    }

    // Runs a step of the tables below, by its name.
    void step(const QString& name)
    {
        if (name == "open") {
            open5(true);
        } else if (name == "create") {
            trigger(main, "MEdit"); // the empty 3 by 3 of the start
        } else if (name == "type") {
            setCurrent(editGrid(), 0, 0);
            QLineEdit* line = startTyping(QStringLiteral("8"));
            QVERIFY(line);
            QTest::keyClick(line, Qt::Key_Return);
        } else if (name == "type, edit open") {
            setCurrent(editGrid(), 0, 0);
            QVERIFY(startTyping(QStringLiteral("8")));
        } else if (name == "undo") {
            QTest::keySequence(editGrid(), QKeySequence::Undo);
        } else if (name == "clipboard") {
            QGuiApplication::clipboard()->setText(QStringLiteral("1\n"));
        } else if (name == "select all") {
            QTest::keySequence(editGrid(), QKeySequence::SelectAll);
        } else if (name == "select an empty cell") {
            editGrid()->selectRect({1, 1, 1, 1});
        } else {
            QFAIL(qPrintable("no such step: " + name));
        }
    }

private slots:
    void init()
    {
        startWindows();
        writeFile(file(QStringLiteral("m5.txt")), matrix5);
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { endWindows(); }

    // "Изменить размерность" first, as ever; the editing commands below it,
    // each with the grid's key that does the same.
    void popupsHoldTheirCommands_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("editor") << "editor"
                                << QStringList{"Изменить размерность", "-",
                                               "Отменить Ctrl+Z",      "Повторить Ctrl+Y",
                                               "Вырезать Ctrl+X",      "Копировать Ctrl+C",
                                               "Вставить Ctrl+V",      "Удалить Del",
                                               "Выделить всё Ctrl+A"};
        QTest::newRow("main grid")
            << "main" << QStringList{"Копировать Ctrl+C", "Выделить всё Ctrl+A"};
    }
    void popupsHoldTheirCommands()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, items);
        open5(grid == "editor");
        QMenu* popup = rightClick(gridNamed(grid), 1, 1);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(itemsOf(popup), items);
        QCOMPARE(popup->activeAction(), nullptr); // from the mouse, nothing chosen yet
        popup->hide();
    }

    // The keys shown are only names: the grids' own keys do the work, once,
    // and the popup's shortcuts never fire on their own.
    void aKeyDoesItsWorkOnce()
    {
        open5(true);
        setCurrent(editGrid(), 0, 0);
        QTest::keyClick(editor->windowHandle(), Qt::Key_Delete);
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("|2|3|4|5"));
        QCOMPARE(editor->history()->count(), 1);
        QTest::keyClick(editor->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rowTexts(editGrid()), rows5);
        QCOMPARE(editor->history()->index(), 0);
    }

    // Delete on empty cells, greyed in the popup, is no step by its key
    // either, nor is a cut of them, which only copies: nothing changed,
    // nothing to ask about.
    void emptyingEmptyCellsIsNoEdit()
    {
        trigger(main, "MEdit");
        editGrid()->selectRect({0, 0, 2, 2});
        QTest::keySequence(editGrid(), QKeySequence::Delete);
        QTest::keySequence(editGrid(), QKeySequence::Cut);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\t\n\t\n"));
        QCOMPARE(editor->history()->count(), 0);
        QVERIFY(!editor->hasEdits());
    }

    void popupGreysWhatWouldDoNothing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("enabled");
        const QStringList always = {"MChange", "MCut", "MCopy"};
        QTest::newRow("a new matrix, nothing on the clipboard")
            << QStringList{"create"} << always + QStringList{"MSelectAll"};
        QTest::newRow("cells with text")
            << QStringList{"open"} << always + QStringList{"MDelete", "MSelectAll"};
        QTest::newRow("an empty cell selected")
            << QStringList{"create", "type", "select an empty cell"}
            << always + QStringList{"MUndo", "MSelectAll"};
        QTest::newRow("a cell typed")
            << QStringList{"create", "type"} << always + QStringList{"MUndo", "MSelectAll"};
        QTest::newRow("a cell being typed: the popup ends the edit")
            << QStringList{"create", "type, edit open"}
            << always + QStringList{"MUndo", "MDelete", "MSelectAll"};
        QTest::newRow("undone") << QStringList{"create", "type", "undo"}
                                << always + QStringList{"MRedo", "MSelectAll"};
        QTest::newRow("text on the clipboard")
            << QStringList{"open", "clipboard"}
            << always + QStringList{"MPaste", "MDelete", "MSelectAll"};
        QTest::newRow("all selected")
            << QStringList{"open", "select all"} << always + QStringList{"MDelete"};
    }
    void popupGreysWhatWouldDoNothing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, enabled);
        for (const QString& name : steps)
            step(name);
        // At the current cell, which the popup leaves as it is.
        const QModelIndex current = editGrid()->currentIndex();
        const QPoint at = editGrid()->visualRect(current).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at,
                                  editGrid()->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(editGrid()->viewport(), &request);
        QMenu* popup = editor->PMmain();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(!editGrid()->isEditingCell());
        QStringList got = enabledIn(popup);
        QStringList want = enabled;
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        popup->hide();
    }

    void mainPopupGreysSelectAllWhenAllIs()
    {
        open5(false);
        QMenu* popup = rightClick(main->SGMain(), 0, 0);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(enabledIn(popup), QStringList({"MMatrixCopy", "MMatrixSelectAll"}));
        popup->hide();
        QTest::keySequence(main->SGMain(), QKeySequence::SelectAll);
        popup = rightClick(main->SGMain(), 0, 0);
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(enabledIn(popup), QStringList({"MMatrixCopy"}));
        popup->hide();
    }

    // Each command of the popups does what its key does.
    void popupCommandsAct()
    {
        open5(true);
        editGrid()->selectRect({1, 0, 2, 1});
        trigger(editor, "MCut");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("2\t3\n"));
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("1|||4|5"));
        trigger(editor, "MUndo");
        QCOMPARE(rowTexts(editGrid()), rows5);
        trigger(editor, "MRedo");
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("1|||4|5"));
        editGrid()->selectRect({0, 4, 1, 1});
        trigger(editor, "MPaste");
        QCOMPARE(rowTexts(editGrid()).back(), QStringLiteral("2|3|23|24|25"));
        editGrid()->selectRect({3, 1, 1, 1});
        trigger(editor, "MCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("9\n"));
        trigger(editor, "MDelete");
        QCOMPARE(rowTexts(editGrid()).at(1), QStringLiteral("6|7|8||10"));
        trigger(editor, "MSelectAll");
        QVERIFY(editGrid()->allSelected());
        QCOMPARE(editor->history()->count(), 3);

        main->SGMain()->selectRect({0, 1, 2, 1});
        trigger(main, "MMatrixCopy");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("6\t7\n"));
        trigger(main, "MMatrixSelectAll");
        QVERIFY(main->SGMain()->allSelected());
    }

    // Shift+F10 opens the popup with its first command highlighted, so
    // Enter chooses it: the editor's where it always opened, the main grid's
    // below the current cell.
    void theKeyboardsPopupHighlightsItsFirstCommand_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::newRow("editor") << "editor";
        QTest::newRow("main grid") << "main";
    }
    void theKeyboardsPopupHighlightsItsFirstCommand()
    {
        QFETCH(QString, grid);
        const bool inEditor = grid == "editor";
        open5(inEditor);
        TStringGrid* shown = gridNamed(grid);
        QWidget* window = shown->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        setCurrent(shown, 2, 3);
        QTest::keyClick(window->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QMenu* popup = inEditor ? editor->PMmain() : main->PMmatrix();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->activeAction(), popup->actions().constFirst());
        if (inEditor) {
            QCOMPARE(popup->pos(), QPoint(editor->x() - 1, editor->y() + 14));
        } else {
            const QRect cell = shown->visualRect(shown->currentIndex());
            QCOMPARE(popup->pos(), shown->viewport()->mapToGlobal(cell.bottomLeft()));
        }
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(!popup->isVisible());
        if (inEditor)
            QTRY_VERIFY(sizeDialog->isVisible());
        else
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("14\n"));
    }

    // Enter, Shift+Enter, Tab and Shift+Tab step down, up, right and left,
    // ending a cell's edit first; at the matrix's edge the cell stays.
    void spreadsheetKeysStep_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QPoint>("from"); // column, row
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("to");
        struct Key {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            QPoint step;
        };
        const Key keys[] = {
            {"Enter", Qt::Key_Return, Qt::NoModifier, {0, 1}},
            {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, {0, 1}},
            {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, {0, -1}},
            {"Tab", Qt::Key_Tab, Qt::NoModifier, {1, 0}},
            {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {-1, 0}},
        };
        for (const bool typing : {false, true}) {
            const char* how = typing ? "typing" : "moving";
            for (const Key& k : keys) {
                const QPoint middle(2, 2);
                QTest::addRow("%s: %s in the middle", how, k.name)
                    << "editor" << typing << middle << int(k.key) << int(k.modifiers)
                    << middle + k.step;
                // The edge the key steps towards, and the far corner.
                const QPoint edge(k.step.x() > 0   ? 4
                                  : k.step.x() < 0 ? 0
                                                   : 2,
                                  k.step.y() > 0   ? 4
                                  : k.step.y() < 0 ? 0
                                                   : 2);
                QTest::addRow("%s: %s at the edge", how, k.name)
                    << "editor" << typing << edge << int(k.key) << int(k.modifiers) << edge;
            }
        }
        QTest::newRow("Tab at the last cell: no wrap")
            << "editor" << false << QPoint(4, 4) << int(Qt::Key_Tab) << int(Qt::NoModifier)
            << QPoint(4, 4);
        QTest::newRow("main grid: Enter") << "main" << false << QPoint(1, 1) << int(Qt::Key_Return)
                                          << int(Qt::NoModifier) << QPoint(1, 2);
        QTest::newRow("main grid: Tab at the edge")
            << "main" << false << QPoint(4, 0) << int(Qt::Key_Tab) << int(Qt::NoModifier)
            << QPoint(4, 0);
    }
    void spreadsheetKeysStep()
    {
        QFETCH(QString, grid);
        QFETCH(bool, typing);
        QFETCH(QPoint, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, to);
        open5(grid == "editor");
        TStringGrid* shown = gridNamed(grid);
        setCurrent(shown, from.y(), from.x());
        QWidget* target = shown;
        if (typing) {
            target = startTyping(QStringLiteral("77"));
            QVERIFY(target);
        }
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!shown->isEditingCell());
        QCOMPARE(shown->currentIndex(), shown->model()->index(to.y(), to.x()));
        // A step, not a wider selection, even with Shift.
        QCOMPARE(shown->selectedRect(), (blocks::CellRect{to.x(), to.y(), 1, 1}));
        if (typing) {
            QCOMPARE(shown->model()->index(from.y(), from.x()).data().toString(),
                     QStringLiteral("77"));
            QCOMPARE(editor->history()->count(), 1);
        }
        QCOMPARE(shown->window()->focusWidget(), static_cast<QWidget*>(shown));
    }

    // Ctrl+W closes the editor as its title bar's close does: its cells, a
    // cell being typed included, go back to the main matrix.
    void ctrlWClosesTheEditor_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<bool>("changed");
        QTest::newRow("no edit") << ""
                                 << "1|2|3|4|5" << false;
        QTest::newRow("an edit") << "type"
                                 << "8|2|3|4|5" << true;
        QTest::newRow("a cell being typed") << "type, edit open"
                                            << "8|2|3|4|5" << true;
    }
    void ctrlWClosesTheEditor()
    {
        QFETCH(QString, edit);
        QFETCH(QString, firstRow);
        QFETCH(bool, changed);
        open5(true);
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        if (!edit.isEmpty()) step(edit);
        QTest::keyClick(editor->windowHandle(), Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!editor->isVisible());
        QCOMPARE(rowTexts(main->SGMain()).front(), firstRow);
        QCOMPARE(main->hasUnsavedChanges(), changed);
        QVERIFY(shown.empty());
    }

    // The clipboard's text and what else it offers, and the block a paste
    // at the first cell of the 5 by 5 makes of it: a spreadsheet's column
    // stays one column whatever its cells hold.
    void aPasteKeepsTheBlocksShape_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format"); // offered beside the text, if any
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("rows");
        const QString column = "1\na b\n\n4\n";
        const QStringList oneColumn = {"1|2|3|4|5", "a b|7|8|9|10", "|12|13|14|15", "4|17|18|19|20",
                                       "21|22|23|24|25"};
        const QStringList twoColumns = {"1||3|4|5", "a|b|8|9|10", "||13|14|15", "4||18|19|20",
                                        "21|22|23|24|25"};
        QTest::newRow("a column from Gnumeric")
            << column << "application/x-gnumeric" << QByteArray("<gnm/>") << oneColumn;
        QTest::newRow("a column from LibreOffice")
            << column << "application/x-libreoffice-tsvc" << QByteArray("1\n") << oneColumn;
        QTest::newRow("a column beside an HTML table")
            << column << "text/html"
            << QByteArray("<HTML><BODY><TABLE><TR><TD>1</TD></TR></TABLE></BODY></HTML>")
            << oneColumn;
        QTest::newRow("the same text beside HTML that is no table")
            << column << "text/html" << QByteArray("<p>1</p>") << twoColumns;
        QTest::newRow("the same text alone") << column << "" << QByteArray() << twoColumns;
        QTest::newRow("a spreadsheet's cell with a space")
            << "1 234\n"
            << "application/x-gnumeric" << QByteArray("<gnm/>")
            << QStringList{"1 234|2|3|4|5"} + rows5.mid(1);
        QTest::newRow("a matrix file's line")
            << " 0 -5  7\r\n"
            << "" << QByteArray() << QStringList{"0|-5|7|4|5"} + rows5.mid(1);
        QTest::newRow("one tab decides for every line")
            << "7\t8\n9 10\n"
            << "" << QByteArray() << QStringList{"7|8|3|4|5", "9 10||8|9|10"} + rows5.mid(2);
    }
    void aPasteKeepsTheBlocksShape()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, rows);
        open5(true);
        auto* offered = new QMimeData;
        offered->setText(text);
        if (!format.isEmpty()) offered->setData(format, data);
        QGuiApplication::clipboard()->setMimeData(offered);
        editGrid()->selectRect({0, 0, 1, 1});
        QTest::keySequence(editGrid(), QKeySequence::Paste);
        QCOMPARE(rowTexts(editGrid()), rows);
        QVERIFY(shown.empty());
    }

    // A copy offers the block as an HTML and an RTF table beside its text,
    // which stays as it was; read back, the HTML table holds each cell's text.
    void aCopyOffersAnHtmlTable()
    {
        open5(true);
        const QStringList texts = {"-2147483648", "a<b & \"c\"", "", "текст", "05", " 1 234"};
        for (int i = 0; i < texts.size(); ++i)
            editGrid()->model()->setData(editGrid()->model()->index(i / 3, i % 3), texts[i]);
        editGrid()->selectRect({0, 0, 3, 3});
        QTest::keySequence(editGrid(), QKeySequence::Copy);
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(offered->text(),
                 QStringLiteral("-2147483648\ta<b & \"c\"\t\nтекст\t05\t 1 234\n11\t12\t13\n"));
        QVERIFY(offered->hasHtml());
        QVERIFY(offered->data(QStringLiteral("text/rtf")).startsWith("{\\rtf1"));
        QCOMPARE(tableOf(offered->html()),
                 QStringList({"-2147483648|a<b & \"c\"|", "текст|05|1 234", "11|12|13"}));

        // The main grid's copy offers one too.
        main->SGMain()->selectRect({4, 3, 1, 2});
        QTest::keySequence(main->SGMain(), QKeySequence::Copy);
        QCOMPARE(tableOf(QGuiApplication::clipboard()->mimeData()->html()),
                 QStringList({"20", "25"}));
    }

    // A column copied in the program pastes back as one column, spaces and
    // all: the table beside it says it is a block.
    void aCopiedColumnPastesAsOneColumn()
    {
        open5(true);
        editGrid()->model()->setData(editGrid()->model()->index(1, 0), QStringLiteral("a b"));
        editGrid()->selectRect({0, 0, 1, 3});
        QTest::keySequence(editGrid(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\na b\n11\n"));
        editGrid()->selectRect({3, 0, 1, 1});
        QTest::keySequence(editGrid(), QKeySequence::Paste);
        QCOMPARE(rowTexts(editGrid()).mid(0, 3),
                 QStringList({"1|2|3|1|5", "a b|7|8|a b|10", "11|12|13|11|15"}));
    }

    // Past a million cells the copy offers its text alone.
    void aHugeCopyOffersNoTable()
    {
        trigger(main, "MNew");
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->setText(QStringLiteral("1001"));
        QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
        QCOMPARE(main->SGMain()->ColCount(), 1001);
        main->SGMain()->selectRect({0, 0, 1000, 1000});
        QTest::keySequence(main->SGMain(), QKeySequence::Copy);
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
        main->SGMain()->selectRect({0, 0, 1001, 1000});
        QTest::keySequence(main->SGMain(), QKeySequence::Copy);
        const QMimeData* offered = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(offered->text().size(), 1001 * 1000);
        QVERIFY(!offered->hasHtml());
        QVERIFY(!offered->hasFormat(QStringLiteral("text/rtf")));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<EditorCommandsTest>(argc, argv);
}

#include "test_editor_commands.moc"

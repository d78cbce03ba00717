// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The windows on the smallest screen they must fit: 1024 by 768 at scale 2,
// the windows framed.

#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using guitest::trigger;

// Opens the program's windows on a screen of 512 by 384 logical pixels and measures them in global
// coordinates, frames included. QTest runs init and cleanup around every test function and data
// row, so no row inherits a position or size from another. The first test checks the premise of
// the others: the ratio, the screen size and a real window frame. The rest put the second windows
// and the file dialogs on that screen and compare their rectangles with it, with the main window's
// bars and with the list's columns.
class SmallScreenTest : public guitest::WindowTest {
    Q_OBJECT

    QFileDialog* dialogNamed(const QString& name) const
    {
        // Any name but "OpenDialog" gives the save dialog, so a misspelt row would test that one
        // without failing here.
        return name == "OpenDialog" ? main->OpenDialog() : main->SaveDialog();
    }

private slots:
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    void theScreenIsSmallAndMagnified()
    {
        QCOMPARE(main->screen()->devicePixelRatio(), 2.0);
        // Geometry is in logical pixels: 1024 / 2 = 512 and 768 / 2 = 384.
        QCOMPARE(main->screen()->geometry().size(), QSize(512, 384));
        // The window manager adds the frame some time after the window is shown; until then both
        // rectangles are equal, hence the retry.
        QTRY_VERIFY(main->frameGeometry() != main->geometry());
    }

    // The main window fills the screen; the editor and the size dialog, kept
    // above it, leave its title bar and menu bar uncovered however they were
    // left, so "Файл" and "Обработка" stay in reach of the mouse.
    void theSecondWindowsLeaveTheMainMenuInReach_data()
    {
        QTest::addColumn<QPoint>("editorAt");
        QTest::addColumn<QSize>("editorSize");
        QTest::addColumn<bool>("shrunk");
        // A default QSize is empty, so this row skips the resize and move below and the editor
        // opens where the program puts it.
        QTest::newRow("as designed") << QPoint() << QSize() << true;
        QTest::newRow("left over the menu") << QPoint(0, 0) << QSize(400, 300) << false;
        QTest::newRow("left larger than the screen") << QPoint(-50, -50) << QSize(900, 700) << true;
    }
    void theSecondWindowsLeaveTheMainMenuInReach()
    {
        QFETCH(QPoint, editorAt);
        QFETCH(QSize, editorSize);
        QFETCH(bool, shrunk);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        if (!editorSize.isEmpty()) {
            editor->resize(editorSize);
            editor->move(editorAt);
        }
        trigger(main, "MEdit");
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        trigger(editor, "MChange");
        QVERIFY(QTest::qWaitForWindowExposed(sizeDialog));

        const QRect screen = main->screen()->availableGeometry();
        QMenuBar* menu = main->menuBar();
        // The bar's own position is relative to its parent, so it is mapped to the screen before
        // it is compared with other windows.
        const QRect menuBar(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        // QRect counts both corner points as inside, so the bottom is the row just above the
        // client area. Without a frame the height comes out as 0, and the isEmpty() check below
        // fails instead of letting the overlap checks pass on nothing.
        const QRect titleBar(main->frameGeometry().topLeft(),
                             QPoint(main->frameGeometry().right(), main->geometry().top() - 1));
        QVERIFY(screen.intersects(menuBar));
        QVERIFY(!titleBar.isEmpty());
        for (QWidget* window : {static_cast<QWidget*>(editor), static_cast<QWidget*>(sizeDialog)}) {
            const QRect outer = window->frameGeometry();
            const QString where = QStringLiteral("%1 at %2,%3 %4x%5")
                                      .arg(window->objectName())
                                      .arg(outer.x())
                                      .arg(outer.y())
                                      .arg(outer.width())
                                      .arg(outer.height());
            QVERIFY2(screen.contains(outer), qPrintable(where));
            QVERIFY2(!outer.intersects(menuBar), qPrintable(where));
            QVERIFY2(!outer.intersects(titleBar), qPrintable(where));
        }
        // Too large, the editor takes the whole width below the menu, where
        // the matrix is edited; a size that fits stays as it was.
        if (shrunk) {
            QCOMPARE(editor->frameGeometry().width(), screen.width());
            QCOMPARE(editor->frameGeometry().bottom(), screen.bottom());
        } else {
            QCOMPARE(editor->size(), editorSize);
        }
        QCOMPARE(sizeDialog->size(), QSize(380, 130));
        sizeDialog->close();
        // close() returns false when the window refuses to close, so an unexpected objection shows
        // up here.
        QVERIFY(editor->close());
    }

    void fileDialogsFitTheScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Открыть") << "OpenDialog";
        QTest::newRow("Сохранить") << "SaveDialog";
    }
    // Frame, buttons and all inside the screen; each size, type and date
    // shown whole, a file of 190 MB among them.
    void fileDialogsFitTheScreen()
    {
        QFETCH(QString, dialog);
        QFile big(file(QStringLiteral("big.txt")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 199,750,000 / 1,048,576 is about 190.5, which gives the size column a long text to show.
        QVERIFY(big.resize(199'750'000)); // sparse: no disk taken
        big.close();
        QFileDialog* shown = dialogNamed(dialog);
        shown->setDirectory(dir.path());
        shown->open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect screen = shown->screen()->availableGeometry();
        QVERIFY2(screen.contains(shown->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(shown->frameGeometry().x())
                                .arg(shown->frameGeometry().y())
                                .arg(shown->frameGeometry().width())
                                .arg(shown->frameGeometry().height())));
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            // findChildren also returns hidden buttons, whose places say nothing about what is on
            // the screen.
            if (!button->isVisible()) continue;
            const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(place), qPrintable(button->text()));
        }

        auto* list = shown->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(list);
        QAbstractItemModel* model = list->model();
        QStringList wanted = {"m3.txt", "big.txt"};
        for (const QString& name : wanted) {
            QModelIndex row;
            // The directory is read in the background, so the row may not exist yet. With no
            // match, value(0) gives an invalid index and the search is retried.
            QTRY_VERIFY(
                (row = model->match(model->index(0, 0, list->rootIndex()), Qt::DisplayRole, name)
                           .value(0))
                    .isValid());
            for (int column : {1, 2, 3}) {
                const QModelIndex cell = model->index(row.row(), column, row.parent());
                // The width the view's delegate asks for this cell; a narrower section would cut
                // the text short.
                const int needed = list->sizeHintForIndex(cell).width();
                QVERIFY2(needed <= list->header()->sectionSize(column),
                         qPrintable(QStringLiteral("%1: «%2» takes %3, has %4")
                                        .arg(name, cell.data().toString())
                                        .arg(needed)
                                        .arg(list->header()->sectionSize(column))));
            }
        }
        shown->reject();
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<SmallScreenTest>(argc, argv, useSmallMagnifiedScreen);
}

#include "test_small_screen.moc"

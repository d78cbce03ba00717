// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The windows on the smallest screen they must fit, 1024 by 768 at scale 2
// (test_small_screen), and on a wide one, 1600 by 1000 (test_wide_screen),
// the windows framed. The editor and the size dialog leave the main window's
// menu in reach; the file dialogs open inside the screen, each name, size and
// date whole and in view, and on the wide screen each type and every place
// whole too.

#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#ifdef SYMMATRIX_WIDE
constexpr bool wide = true;
#else
constexpr bool wide = false;
#endif

QString geometryText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

using guitest::trigger;

class ScreenTest : public guitest::WindowTest {
    Q_OBJECT

    QFileDialog* dialogNamed(const QString& name) const
    {
        return name == "OpenDialog" ? main->OpenDialog() : main->SaveDialog();
    }

private slots:
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    void theScreenIsAsNamed()
    {
        QCOMPARE(main->screen()->devicePixelRatio(), wide ? 1.0 : 2.0);
        QCOMPARE(main->screen()->geometry().size(), wide ? QSize(1600, 1000) : QSize(512, 384));
        QTRY_VERIFY(main->frameGeometry() != main->geometry());
    }

    void theSecondWindowsLeaveTheMainMenuInReach_data()
    {
        QTest::addColumn<QPoint>("editorAt");
        QTest::addColumn<QSize>("editorSize");
        QTest::addColumn<bool>("shrunk");
        QTest::newRow("as designed") << QPoint() << QSize() << !wide;
        QTest::newRow("left over the menu") << QPoint(0, 0) << QSize(400, 300) << false;
        QTest::newRow("left larger than the screen")
            << QPoint(-50, -50) << QSize(900, 700) << !wide;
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
        const QRect menuBar(menu->mapToGlobal(QPoint(0, 0)), menu->size());
        const QRect titleBar(main->frameGeometry().topLeft(),
                             QPoint(main->frameGeometry().right(), main->geometry().top() - 1));
        QVERIFY(screen.intersects(menuBar));
        QVERIFY(!titleBar.isEmpty());
        for (QWidget* window : {static_cast<QWidget*>(editor), static_cast<QWidget*>(sizeDialog)}) {
            const QRect outer = window->frameGeometry();
            const QString where = window->objectName() + " at " + geometryText(outer);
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
            QCOMPARE(editor->size(), editorSize.isEmpty() ? QSize(718, 545) : editorSize);
        }
        QCOMPARE(sizeDialog->size(), QSize(380, 130));
        sizeDialog->close();
        QVERIFY(editor->close());
    }

    void fileDialogsFitTheScreen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Открыть") << "OpenDialog";
        QTest::newRow("Сохранить") << "SaveDialog";
    }
    // Frame, buttons and all inside the screen; each name, size and date
    // shown whole and in view, a file of 190 MB among them; on the wide
    // screen the types and the places whole too.
    void fileDialogsFitTheScreen()
    {
        QFETCH(QString, dialog);
        QFile big(file(QStringLiteral("big.txt")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(199'750'000)); // sparse: no disk taken
        big.close();
        QFileDialog* shown = dialogNamed(dialog);
        shown->setDirectory(dir.path());
        shown->open();
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        const QRect screen = shown->screen()->availableGeometry();
        QVERIFY2(screen.contains(shown->frameGeometry()),
                 qPrintable(geometryText(shown->frameGeometry())));
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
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
            QTRY_VERIFY(
                (row = model->match(model->index(0, 0, list->rootIndex()), Qt::DisplayRole, name)
                           .value(0))
                    .isValid());
            for (int column : {0, 1, 2, 3}) {
                const QModelIndex cell = model->index(row.row(), column, row.parent());
                const int needed = list->sizeHintForIndex(cell).width();
                const QRect place = list->visualRect(cell);
                const QString told = QStringLiteral("%1: «%2» takes %3, has %4 at %5 of %6")
                                         .arg(name, cell.data().toString())
                                         .arg(needed)
                                         .arg(place.width())
                                         .arg(place.left())
                                         .arg(list->viewport()->width());
                QVERIFY2(place.left() >= 0 && place.left() < list->viewport()->width(),
                         qPrintable(told));
                // On the small screen the type, the same for every file
                // listed, gives way to the others.
                if (column == 2 && !wide) continue;
                QVERIFY2(needed <= place.width(), qPrintable(told));
                QVERIFY2(place.left() + needed <= list->viewport()->width(), qPrintable(told));
            }
        }
        QCOMPARE(list->horizontalScrollBar()->value(), 0);
        if (wide) {
            auto* places = shown->findChild<QListView*>(QStringLiteral("sidebar"));
            QVERIFY(places);
            for (int i = 0; i < places->model()->rowCount(); ++i) {
                const QModelIndex place = places->model()->index(i, 0);
                QVERIFY2(places->sizeHintForIndex(place).width() <= places->viewport()->width(),
                         qPrintable(place.data().toString()));
            }
            // No wider than its columns and places want.
            QVERIFY2(shown->width() < screen.width() * 3 / 4,
                     qPrintable(geometryText(shown->frameGeometry())));
        }
        shown->reject();
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<ScreenTest>(argc, argv, wide ? useWideScreen : useSmallMagnifiedScreen);
}

#include "test_screens.moc"

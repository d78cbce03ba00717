// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// What the grids show and how they are moved through: texts too wide drawn
// smaller, the tooltip of every cell, the keyboard and the wheel reaching the
// whole matrix without scroll bars, the search's rows tinted until the matrix
// changes, and the names the grids give assistive tools.

#include "forms/fitted_font.h"
#include "forms/grid_fitting.h"
#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

using guitest::trigger;
using symmatrix::StringGrid;

namespace {

// The smallest rectangle holding every pixel of the image that differs from
// its pixel at (0, 0).
QRect inkOf(const QImage& image)
{
    // The corner pixel stands for the background, so the image passed in must have nothing drawn
    // in that corner.
    const QRgb ground = image.pixel(0, 0);
    // Starts null, and a null rectangle united with a pixel is that pixel. An image of one colour
    // leaves it null, with width 0 and isEmpty() true.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != ground) ink |= QRect(x, y, 1, 1);
    return ink;
}

// Grabs the viewport rather than the whole grid, so points from visualRect() index the image
// directly at a device pixel ratio of 1. RGB32 has no transparency, so colours compare exactly.
QImage shot(TStringGrid* grid)
{
    return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The whole cell has to be in the viewport; one cut by its edge does not count.
bool inside(const TStringGrid* grid, const QModelIndex& cell)
{
    return grid->viewport()->rect().contains(grid->visualRect(cell));
}

} // namespace

class GridViewTest : public guitest::WindowTest {
    Q_OBJECT

    void setCurrent(TStringGrid* grid, int row, int col)
    {
        // Takes the row first, while the tests' QPoint data hold the column in x and the row in y.
        grid->setCurrentIndex(grid->model()->index(row, col));
    }

private slots:
    // Qt Test runs init and cleanup around each data row, not just each test, so every row starts
    // its windows anew.
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    void fontToFitShrinksJustEnough_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<bool>("shrinks");
        QTest::newRow("fits as it is") << "-999" << QSize(200, 60) << false;
        QTest::newRow("too wide") << "-2147483648" << QSize(60, 60) << true;
        // The width is ample here, so the height alone forces the smaller font.
        QTest::newRow("too high") << "7" << QSize(200, 12) << true;
    }
    // Checks both sides of "just enough": the fitted font fits, and one a single pixel larger does
    // not.
    void fontToFitShrinksJustEnough()
    {
        QFETCH(QString, text);
        QFETCH(QSize, room);
        QFETCH(bool, shrinks);
        QFont font(QStringLiteral("Arial"), 20, QFont::Bold);
        const auto fitted = fontToFit(font, text, room);
        // No value would mean that not even the smallest legible size fits; all three rows must
        // give a font.
        QVERIFY(fitted);
        const auto fits = [&](const QFont& f) {
            const QFontMetrics metrics(f);
            return metrics.horizontalAdvance(text) <= room.width() &&
                   metrics.height() <= room.height();
        };
        QVERIFY(fits(*fitted));
        QCOMPARE(*fitted == font, !shrinks);
        // A font left as it was still has its size in points, for which pixelSize() gives -1, so
        // the checks below hold only for a shrunk one.
        if (!shrinks) return;
        QVERIFY(fitted->pixelSize() >= legibleTextPixels);
        // If 10 pixels were chosen, 11 must overflow the width or the height; otherwise the text
        // was made smaller than needed.
        QFont larger = *fitted;
        larger.setPixelSize(fitted->pixelSize() + 1);
        QVERIFY(!fits(larger));
    }

    void fontToFitGivesUpBelowTheLegible_data()
    {
        QTest::addColumn<QSize>("room");
        // Eleven characters in 12 pixels leave about one pixel each, though the height would do.
        QTest::newRow("narrow") << QSize(12, 60);
        QTest::newRow("low") << QSize(400, 5);
    }
    void fontToFitGivesUpBelowTheLegible()
    {
        QFETCH(QSize, room);
        QVERIFY(!fontToFit(QFont(QStringLiteral("Arial"), 20, QFont::Bold),
                           QStringLiteral("-2147483648"), room));
    }

    // The drawn text is the whole value, as high and as wide as at the font
    // that fits it, and inside its cell.
    void aWideValueIsDrawnWhole_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::newRow("main") << "SGMain";
        QTest::newRow("editor") << "SGEdit";
    }
    // Paints the value separately with the font that should fit, then compares the bounding boxes
    // of the two drawings rather than their pixels.
    void aWideValueIsDrawnWhole()
    {
        QFETCH(QString, grid);
        const QString wide = QStringLiteral("-2147483648");
        TStringGrid* g = gridNamed(grid);
        g->change([&](StringGrid& cells) {
            cells = StringGrid(10, 10);
            // The cells take the column first and the model's index() the row first, so this is
            // the cell at index(3, 4) below.
            cells.setText(4, 3, wide.toStdString());
        });
        fitGrid(*g);
        // A selected or current cell could be drawn in highlight colours, while the expected image
        // uses the plain text colour.
        g->clearSelection();
        g->setCurrentIndex({});
        const QRect cell = g->visualRect(g->model()->index(3, 4));
        // Without this the value might fit at the grid's own font, and the test would pass with
        // nothing shrunk.
        QVERIFY(QFontMetrics(g->font()).horizontalAdvance(wide) > cell.width());
        // The 2 pixels are the margins, one at each side, that the painted copy leaves by its
        // adjusted(1, 0, -1, 0).
        const auto fitted = fontToFit(g->font(), wide, cell.size() - QSize(2, 0));
        QVERIFY(fitted);

        const QImage drawn = shot(g).copy(cell.adjusted(0, 0, -1, -1));
        QImage expected(drawn.size(), QImage::Format_RGB32);
        // The same ground as in the grid, so smoothed edges of the letters blend into it alike.
        expected.fill(drawn.pixel(0, 0));
        {
            // The painter lives in its own block so that it has finished with the image before
            // inkOf reads it.
            QPainter painter(&expected);
            painter.setFont(*fitted);
            painter.setPen(g->palette().color(QPalette::Text));
            // Centred in the full cell size although the image is a pixel smaller each way, so the
            // text lands where it does in the grid.
            painter.drawText(QRect(QPoint(0, 0), cell.size()).adjusted(1, 0, -1, 0),
                             Qt::AlignCenter, wide);
        }
        const QRect ink = inkOf(drawn);
        const QRect expectedInk = inkOf(expected);
        // Two empty drawings would agree with each other, so the expected one must hold some text.
        QVERIFY(!expectedInk.isEmpty());
        QVERIFY2(qAbs(ink.width() - expectedInk.width()) <= 1 &&
                     qAbs(ink.height() - expectedInk.height()) <= 1,
                 qPrintable(QStringLiteral("drawn %1x%2, whole text %3x%4")
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(expectedInk.width())
                                .arg(expectedInk.height())));
        // Ink in the first or last column of pixels would mean the text runs up to the edge and
        // may be cut there.
        QVERIFY(ink.left() > 0 && ink.right() < drawn.width() - 1);
        // The smaller font is for the one cell; the grid keeps the size fitted to its 10 by 10
        // cells.
        QCOMPARE(g->fontSize(), fitFor(g->width(), g->height(), 10, 10).fontSize);
    }

    void everyCellHasItsTooltip_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("tip");
        QTest::newRow("first") << 0 << 0 << "Строка 1, столбец 1: 0";
        // Tooltips count from 1 and name the row first: index (911, 2) reads as row 912, column 3.
        QTest::newRow("scrolled to") << 911 << 2 << "Строка 912, столбец 3: -128";
        QTest::newRow("last") << 19999 << 19999 << "Строка 20000, столбец 20000: 0";
    }
    // Sends the tooltip event straight to the viewport, so no mouse has to rest over the cell.
    void everyCellHasItsTooltip()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, tip);
        TStringGrid* grid = main->SGMain();
        grid->change([](StringGrid& cells) {
            cells = StringGrid::ofZeros(20000, 20000);
            cells.setNumber(2, 911, -128);
        });
        fitGrid(*grid);
        const QModelIndex cell = grid->model()->index(row, col);
        // The event carries a viewport position, so the cell must be in view before its centre is
        // taken.
        grid->scrollTo(cell);
        QVERIFY(inside(grid, cell));
        const QPoint at = grid->visualRect(cell).center();
        QCOMPARE(grid->cellAt(at), cell);
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &help);
        QTRY_COMPARE(QToolTip::text(), tip);
        // The tooltip is shared by the whole program, so it is hidden before another row reads its
        // text.
        QToolTip::hideText();
    }

    // Uses the matrix the windows start with, whose last cell is taken to be at index (2, 2).
    void noCellBeyondTheMatrix()
    {
        TStringGrid* grid = main->SGMain();
        QVERIFY(!grid->cellAt(QPoint(-1, 5)).isValid());
        const QRect last = grid->visualRect(grid->model()->index(2, 2));
        // Three pixels further on clears any grid line beside the cell.
        QVERIFY(!grid->cellAt(last.bottomRight() + QPoint(3, 3)).isValid());
        // QRect's bottomRight() is the last pixel inside the rectangle, so it still belongs to the
        // cell.
        QCOMPARE(grid->cellAt(last.bottomRight()), grid->model()->index(2, 2));
    }

    void theKeyboardReachesTheWholeMatrix_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QPoint>("from"); // (column, row)
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("to");
        const int ctrl = Qt::ControlModifier;
        for (const QString grid : {"SGMain", "SGEdit"}) {
            // Starts a data row tagged like "SGMain: End" and fills its grid column; the caller
            // streams the remaining four in the order declared above.
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(grid + ": " + name)) << grid;
            };
            row("Ctrl+End") << QPoint(0, 0) << int(Qt::Key_End) << ctrl << QPoint(9999, 9999);
            row("Ctrl+Home") << QPoint(9999, 9999) << int(Qt::Key_Home) << ctrl << QPoint(0, 0);
            // Without Ctrl only the column moves: row 5000 stays, where Ctrl+End would go to the
            // last row too.
            row("End") << QPoint(0, 5000) << int(Qt::Key_End) << 0 << QPoint(9999, 5000);
            row("Home") << QPoint(9999, 5000) << int(Qt::Key_Home) << 0 << QPoint(0, 5000);
            row("Down to the last row")
                << QPoint(3, 9998) << int(Qt::Key_Down) << 0 << QPoint(3, 9999);
            row("Right to the last column")
                << QPoint(9998, 7) << int(Qt::Key_Right) << 0 << QPoint(9999, 7);
            row("Up from the last row")
                << QPoint(9999, 9999) << int(Qt::Key_Up) << 0 << QPoint(9999, 9998);
        }
    }
    void theKeyboardReachesTheWholeMatrix()
    {
        QFETCH(QString, grid);
        QFETCH(QPoint, from);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, to);
        // An order of 10000 makes 9999 the last row and column in the data.
        TStringGrid* g = zerosIn(grid, 10000);
        setCurrent(g, from.y(), from.x());
        QTest::keyClick(g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const QModelIndex current = g->currentIndex();
        QCOMPARE(QPoint(current.column(), current.row()), to);
        // Moving is not enough: the view must follow to the new cell, and a hit test there must
        // give the same cell back.
        QVERIFY(inside(g, current));
        QCOMPARE(g->cellAt(g->visualRect(current).topLeft()), current);
        // The tiny cells show the current one from wherever the view is.
        QCOMPARE(QColor(shot(g).pixel(g->visualRect(current).topLeft())),
                 g->palette().color(QPalette::Highlight));
    }

    void pagesMoveByAViewport_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("from");
        // The sign that makes a move the right way positive, for both keys.
        QTest::addColumn<int>("direction");
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << 1;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 9999 << -1;
    }
    void pagesMoveByAViewport()
    {
        QFETCH(int, key);
        QFETCH(int, from);
        QFETCH(int, direction);
        TStringGrid* g = zerosIn("SGMain", 10000);
        setCurrent(g, from, 0);
        // Each row takes its height and one pixel more for the grid line.
        const int page = g->viewport()->height() / (g->rowHeight() + 1);
        QTest::keyClick(g, Qt::Key(key));
        // Page Up from 9999 to 9699 gives (9699 - 9999) * -1 = 300.
        const int moved = (g->currentIndex().row() - from) * direction;
        // Some slack for rows cut by the edge: with a page of 300, moves of 298 to 301 pass.
        QVERIFY2(moved >= page - 2 && moved <= page + 1, qPrintable(QString::number(moved)));
        QVERIFY(inside(g, g->currentIndex()));
    }

    void theWheelScrolls()
    {
        TStringGrid* g = zerosIn("SGMain", 10000);
        const QPoint at = g->viewport()->rect().center();
        const int firstRow = g->cellAt(QPoint(0, 0)).row();
        // An angle of -120 is one notch of a common wheel, turned to scroll down.
        QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &wheel);
        // Retried for a while, so the scrolling need not be done when sendEvent returns.
        QTRY_VERIFY(g->cellAt(QPoint(0, 0)).row() > firstRow);
    }

    // After the search its rows are tinted, drawn so, and no other row.
    void theSearchTintsItsRows()
    {
        open(file("m3.txt"));
        trigger(main, "MProcBegin");
        // The result counts rows from 1 and rowTinted from 0. The file's rows are 1 2 1, 0 5 7 and
        // 4 4 4; the first and third read the same both ways, so indexes 0 and 2 are tinted.
        QCOMPARE(lastText(), QStringLiteral("Результат: 1, 3, "));
        TStringGrid* grid = main->SGMain();
        QCOMPARE(QList<bool>({grid->rowTinted(0), grid->rowTinted(1), grid->rowTinted(2)}),
                 QList<bool>({true, false, true}));
        // With no current cell, no highlight can cover a tint.
        grid->setCurrentIndex({});
        const QImage image = shot(grid);
        // Samples three pixels in from the cell's corner, away from its border and from the text
        // in the middle.
        const auto corner = [&](int row) {
            return QColor(image.pixel(grid->visualRect(grid->model()->index(row, 1)).topLeft() +
                                      QPoint(3, 3)));
        };
        QCOMPARE(corner(0), grid->tintColor());
        QCOMPARE(corner(1), grid->palette().color(QPalette::Base));
        QCOMPARE(corner(2), grid->tintColor());
        // If the tint equalled the base colour, the comparisons above could not tell a tinted row
        // from a plain one.
        QVERIFY(grid->tintColor() != grid->palette().color(QPalette::Base));
        QVERIFY(grid->tintColor() != grid->palette().color(QPalette::Highlight));
    }

    // Rows one pixel high show their tint wherever the view is, across the
    // grid lines too.
    void tinyRowsShowTheirTint()
    {
        TStringGrid* grid = main->SGMain();
        grid->change([](StringGrid& cells) {
            cells = StringGrid::ofZeros(10000, 10000);
            // A 1 in the first column against a 0 in the last stops a row from reading the same
            // both ways. Indexes 4 and 9999 stay all zeros, hence the result 5 and 10000.
            for (int row = 0; row < 9999; ++row)
                if (row != 4) cells.setNumber(0, row, 1);
        });
        fitGrid(*grid);
        QCOMPARE(grid->rowHeight(), 1);
        trigger(main, "MProcBegin");
        QCOMPARE(lastText(), QStringLiteral("Результат: 5, 10000, "));
        // Takes a new picture at each call, since the view scrolls between them. The row must be
        // in view, or its y falls outside the image.
        const auto pixelsOf = [&](int row) {
            const QImage image = shot(grid);
            QList<QColor> colors;
            const int y = grid->visualRect(grid->model()->index(row, 9990)).top();
            for (int x = 0; x < 8; ++x)
                colors << QColor(image.pixel(x, y));
            return colors;
        };
        const QList<QColor> tinted(8, grid->tintColor());
        // Brings the top rows into view with the current cell in the last column, so its highlight
        // stays clear of the pixels sampled at the left edge.
        setCurrent(grid, 0, 9999);
        QCOMPARE(pixelsOf(4), tinted);
        // The neighbouring row is the counter-check: a tint spilling over by one pixel would show
        // here.
        QVERIFY(pixelsOf(5) != tinted);
        setCurrent(grid, 9999, 9999);
        QVERIFY(inside(grid, grid->model()->index(9998, 9990)));
        QCOMPARE(pixelsOf(9999), tinted);
        QVERIFY(pixelsOf(9998) != tinted);
    }

    void eachChangeClearsTheTint_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("open") << "open";
        QTest::newRow("create") << "create";
        QTest::newRow("clear") << "clear";
        QTest::newRow("the editor closing after an edit") << "editor";
    }
    // Tints the rows, shows that a resize keeps them tinted, then makes one of the four changes
    // and expects no tint at all.
    void eachChangeClearsTheTint()
    {
        QFETCH(QString, change);
        open(file("m3.txt"));
        trigger(main, "MProcBegin");
        TStringGrid* grid = main->SGMain();
        QVERIFY(grid->rowTinted(0));
        main->resize(main->size() + QSize(40, 40));
        // Waits for wider columns as the sign that the grid was refitted; checking sooner could
        // miss a tint lost in the refit.
        QTRY_VERIFY(grid->colWidth() > 302);
        QVERIFY(grid->rowTinted(0)); // a new size is no change of the matrix
        if (change == "open") {
            // The same file again: loading equal cells still counts as a change of the matrix.
            open(file("m3.txt"));
        } else if (change == "create") {
            trigger(main, "MNew");
            auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
            edit->clear();
            edit->insert(QStringLiteral("4"));
            QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                              Qt::LeftButton);
            // Proves the dialog made the new matrix, so the cleared tint is not checked on the old
            // one.
            QCOMPARE(grid->RowCount(), 4);
        } else if (change == "clear") {
            trigger(main, "MClear");
        } else {
            trigger(main, "MEdit");
            // The edit matters: it gives the editor something to copy back into the main matrix as
            // it closes.
            QVERIFY(editor->SGEdit()->model()->setData(editor->SGEdit()->model()->index(0, 0),
                                                       QStringLiteral("9")));
            editor->close();
        }
        for (int row = 0; row < grid->RowCount(); ++row)
            QVERIFY2(!grid->rowTinted(row), qPrintable(QString::number(row)));
    }

    // In the editor a single changed cell is enough, with no closing or copying back.
    void aTypedCellClearsTheTint()
    {
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        // tintRows counts from 1 as the search's result does, so 2 is the row that rowTinted calls
        // 1.
        grid->tintRows({2});
        QVERIFY(grid->rowTinted(1));
        QVERIFY(grid->model()->setData(grid->model()->index(0, 0), QStringLiteral("5")));
        QVERIFY(!grid->rowTinted(1));
    }

    void theGridsAreNamedAndTheirCellsPlaced_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("name");
        QTest::newRow("main") << "SGMain"
                              << "Матрица";
        QTest::newRow("editor") << "SGEdit"
                                << "Редактор матрицы";
    }
    void theGridsAreNamedAndTheirCellsPlaced()
    {
        QFETCH(QString, grid);
        QFETCH(QString, name);
        open(file("m3.txt"));
        TStringGrid* g = gridNamed(grid);
        // Qt's accessibility cache owns the interfaces, so the test does not delete them.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(g);
        QVERIFY(table);
        QCOMPARE(table->text(QAccessible::Name), name);
        QCOMPARE(table->role(), QAccessible::Table);
        // QVERIFY leaves the test on failure, so the calls below never go through a null pointer.
        QVERIFY(table->tableInterface());
        QCOMPARE(table->tableInterface()->rowCount(), 3);
        QCOMPARE(table->tableInterface()->columnCount(), 3);
        // Row first, counted from 0: the third cell of 0 5 7 is the 7, while its description
        // counts from 1.
        QAccessibleInterface* cell = table->tableInterface()->cellAt(1, 2);
        QVERIFY(cell && cell->tableCellInterface());
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 1);
        QCOMPARE(cell->tableCellInterface()->columnIndex(), 2);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("7"));
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Строка 2, столбец 3: 7"));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<GridViewTest>(argc, argv);
}

#include "test_grid_view.moc"

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The zoom of both grids and the cells a save would refuse: the steps from
// the fitted view to the cells of a 3 by 3 matrix, zooming with the keys at
// the current cell and with Ctrl and the wheel at the pointer, the fitted
// view back at every fitting, the row and column numbers beside a zoomed
// grid only; and how each text is drawn and described, and where the save's
// refusal takes the user.

#include "forms/grid_fitting.h"
#include "forms/grid_ruler.h"
#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include "errors/errors.h"
#include "matrix/umatr.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using guitest::trigger;
using symmatrix::StringGrid;

Q_DECLARE_METATYPE(GridFit)

namespace {

QImage shot(TStringGrid* grid)
{
    return grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage wholeShot(TStringGrid* grid)
{
    return grid->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Ctrl and the wheel turned by delta (a notch is 120) at the viewport's point.
void ctrlWheel(TStringGrid* grid, QPoint at, int delta)
{
    QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
}

QPoint cellOf(const QModelIndex& index)
{
    return {index.column(), index.row()};
}

} // namespace

class ZoomTest : public guitest::WindowTest {
    Q_OBJECT

    static void setCurrent(TStringGrid* grid, int col, int row)
    {
        grid->setCurrentIndex(grid->model()->index(row, col));
    }

    static GridFit cellsOf(const TStringGrid* grid)
    {
        return {grid->colWidth(), grid->rowHeight(), grid->fontSize()};
    }

    static GridFit fittedOf(const TStringGrid* grid)
    {
        return fitFor(grid->width(), grid->height(), grid->ColCount(), grid->RowCount());
    }

    static bool rulersShown(const TStringGrid* grid)
    {
        return grid->rowRuler()->isVisible() && grid->columnRuler()->isVisible();
    }

private slots:
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    // From the fitted cells to those of a 3 by 3 matrix in the same grid, a
    // quarter at a time or a pixel where a quarter is less.
    void theStepsGoFromFittedToThreeByThree_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QSize>("grid");
        QTest::addColumn<int>("steps");
        QTest::newRow("40000, one-pixel cells") << 40000 << QSize(912, 638) << 24;
        QTest::newRow("10000 in the editor") << 10000 << QSize(718, 545) << 23;
        QTest::newRow("10") << 10 << QSize(912, 638) << 7;
        QTest::newRow("4") << 4 << QSize(912, 638) << 3;
        QTest::newRow("3: no zoom") << 3 << QSize(912, 638) << 1;
        QTest::newRow("1: larger than 3 by 3, no zoom") << 1 << QSize(912, 638) << 1;
    }
    void theStepsGoFromFittedToThreeByThree()
    {
        QFETCH(int, order);
        QFETCH(QSize, grid);
        QFETCH(int, steps);
        const GridFit fitted = fitFor(grid.width(), grid.height(), order, order);
        const GridFit largest = fitFor(grid.width(), grid.height(), 3, 3);
        const std::vector<GridFit> zoom = zoomSteps(fitted, largest);
        QCOMPARE(int(zoom.size()), steps);
        QCOMPARE(zoom.front(), fitted);
        if (order >= 3) QCOMPARE(zoom.back(), largest);
        const auto grew = [](int before, int after, int limit) {
            if (before >= limit) return after == before;
            return after > before && after <= limit &&
                   (after <= std::lround(before * 1.25) || after == before + 1);
        };
        for (std::size_t i = 1; i < zoom.size(); ++i) {
            const GridFit& a = zoom[i - 1];
            const GridFit& b = zoom[i];
            QVERIFY2(grew(a.colWidth, b.colWidth, largest.colWidth) ||
                         grew(a.rowHeight, b.rowHeight, largest.rowHeight),
                     qPrintable(QString::number(i)));
            QVERIFY(b.colWidth >= a.colWidth && b.rowHeight >= a.rowHeight);
            QVERIFY(b.colWidth <= largest.colWidth && b.rowHeight <= largest.rowHeight);
            QCOMPARE(b.fontSize, std::max(1, (b.colWidth + b.rowHeight) / 4));
        }
    }

    // The keys zoom at the current cell, which stays where it was shown.
    void theKeysZoomAtTheCurrentCell_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const int ctrl = Qt::ControlModifier;
        for (const QString grid : {"SGMain", "SGEdit"}) {
            const auto row = [&](const char* name) -> QTestData& {
                return QTest::newRow(qPrintable(grid + ": " + name)) << grid;
            };
            row("Ctrl+Plus") << int(Qt::Key_Plus) << int(ctrl | Qt::ShiftModifier);
            row("Ctrl+=") << int(Qt::Key_Equal) << ctrl;
            row("Ctrl and the keypad's Plus")
                << int(Qt::Key_Plus) << int(ctrl | Qt::KeypadModifier);
        }
    }
    void theKeysZoomAtTheCurrentCell()
    {
        QFETCH(QString, grid);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TStringGrid* g = zerosIn(grid, 1000);
        const std::vector<GridFit> steps =
            zoomSteps(fittedOf(g), fitFor(g->width(), g->height(), 3, 3));
        QCOMPARE(g->zoomStepCount(), int(steps.size()));
        setCurrent(g, 130, 170);
        const QModelIndex current = g->currentIndex();
        for (std::size_t step = 1; step <= 6; ++step) {
            const QPoint screen = g->viewport()->mapToGlobal(g->visualRect(current).center());
            QTest::keyClick(g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(g->zoomStep(), int(step));
            QCOMPARE(cellsOf(g), steps[step]);
            QCOMPARE(g->cellAt(g->viewport()->mapFromGlobal(screen)), current);
        }
        for (int step = 5; step >= 0; --step) {
            QTest::keyClick(g, Qt::Key_Minus, Qt::ControlModifier);
            QCOMPARE(g->zoomStep(), step);
            QCOMPARE(cellsOf(g), steps[std::size_t(step)]);
            QVERIFY(g->viewport()->rect().contains(g->visualRect(current)));
        }
        QTest::keyClick(g, Qt::Key_Minus, Qt::ControlModifier); // never below the fitted view
        QCOMPARE(g->zoomStep(), 0);
        QCOMPARE(g->currentIndex(), current);
    }

    // A current cell scrolled out of view comes into view with the zoom.
    void aZoomBringsTheCurrentCellIntoView()
    {
        TStringGrid* g = zerosIn("SGMain", 10000);
        setCurrent(g, 9000, 9000);
        g->scrollToTop();
        QVERIFY(!g->viewport()->rect().intersects(g->visualRect(g->currentIndex())));
        QTest::keyClick(g, Qt::Key_Equal, Qt::ControlModifier);
        QVERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex())));
    }

    // Ctrl with the wheel zooms at the pointer: the cell under it stays
    // under it, in and out, a notch a step.
    void theWheelZoomsAtThePointer_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("main, the middle") << "SGMain" << QPoint(450, 300);
        QTest::newRow("main, near the top left") << "SGMain" << QPoint(60, 40);
        QTest::newRow("editor, near the bottom right") << "SGEdit" << QPoint(690, 520);
    }
    void theWheelZoomsAtThePointer()
    {
        QFETCH(QString, grid);
        QFETCH(QPoint, at);
        TStringGrid* g = zerosIn(grid, 2000);
        // Somewhere inside the matrix, scrolled from its start.
        g->scrollTo(g->model()->index(1200, 900), QAbstractItemView::PositionAtCenter);
        const QPoint screen = g->viewport()->mapToGlobal(at);
        const QModelIndex under = g->cellAt(at);
        QVERIFY(under.isValid());
        const auto pointer = [&] { return g->viewport()->mapFromGlobal(screen); };
        for (int step = 1; step <= 8; ++step) {
            ctrlWheel(g, pointer(), 120);
            QCOMPARE(g->zoomStep(), step);
            QCOMPARE(cellOf(g->cellAt(pointer())), cellOf(under));
        }
        // Half a notch is no step yet; the second half is.
        ctrlWheel(g, pointer(), -60);
        QCOMPARE(g->zoomStep(), 8);
        ctrlWheel(g, pointer(), -60);
        QCOMPARE(g->zoomStep(), 7);
        QCOMPARE(cellOf(g->cellAt(pointer())), cellOf(under));
        ctrlWheel(g, pointer(), -120 * 10);
        QCOMPARE(g->zoomStep(), 0);
        QCOMPARE(cellOf(g->cellAt(pointer())), cellOf(under));
    }

    // Without Ctrl the wheel scrolls a zoomed grid as it does a fitted one,
    // and the keys move the current cell, which the view follows.
    void aZoomedGridScrollsAsBefore()
    {
        TStringGrid* g = zerosIn("SGMain", 2000);
        setCurrent(g, 10, 10);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        const int firstRow = g->cellAt(QPoint(0, 0)).row();
        const QPoint at = g->viewport()->rect().center();
        QWheelEvent wheel(at, g->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &wheel);
        QTRY_VERIFY(g->cellAt(QPoint(0, 0)).row() > firstRow);
        QCOMPARE(g->zoomStep(), 10);
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(cellOf(g->currentIndex()), QPoint(1999, 1999));
        QVERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex())));
        QTest::keyClick(g, Qt::Key_PageUp);
        QVERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex())));
        QCOMPARE(g->zoomStep(), 10);
    }

    // Over the numbers the wheel scrolls the cells, and with Ctrl zooms them.
    void theWheelOverTheNumbersActsOnTheCells()
    {
        TStringGrid* g = zerosIn("SGMain", 2000);
        setCurrent(g, 10, 10);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        const auto turn = [&](GridRuler* ruler, Qt::KeyboardModifiers modifiers) {
            const QPoint at = ruler->viewport()->rect().center();
            QWheelEvent wheel(at, ruler->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(ruler->viewport(), &wheel);
        };
        const int firstRow = g->cellAt(QPoint(0, 0)).row();
        turn(g->rowRuler(), Qt::NoModifier);
        QTRY_VERIFY(g->cellAt(QPoint(0, 0)).row() > firstRow);
        turn(g->columnRuler(), Qt::ControlModifier);
        QCOMPARE(g->zoomStep(), 9);
    }

    // Zooming while a cell is typed into, from its line edit: the line edit
    // stays over its cell, and the typing goes on into it.
    void aCellBeingTypedKeepsItsLineEditOverIt()
    {
        TStringGrid* g = zerosIn("SGEdit", 40);
        setCurrent(g, 22, 24);
        g->setFocus();
        QTest::keyClicks(g->viewport(), QStringLiteral("1")); // typing starts the line edit
        QLineEdit* line = guitest::cellEditor(g);
        QVERIFY(line);
        QTest::keyClicks(line, QStringLiteral("2"));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(line, Qt::Key_Plus, Qt::ControlModifier);
            QCOMPARE(g->zoomStep(), i + 1);
            QCOMPARE(line->geometry(), g->visualRect(g->currentIndex()));
        }
        QTest::keyClicks(line, QStringLiteral("3"));
        QTest::keyClick(line, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(g->zoomStep(), 0);
        QCOMPARE(line->geometry(), g->visualRect(g->currentIndex()));
        QCOMPARE(g->currentIndex().data().toString(), QStringLiteral("123"));
    }

    // Every fitting shows the fitted view again, as does Ctrl+0.
    void eachFittingEndsTheZoom_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("fitting");
        QTest::newRow("Ctrl+0") << "SGMain"
                                << "Ctrl+0";
        QTest::newRow("the main window resized") << "SGMain"
                                                 << "resize";
        QTest::newRow("a load") << "SGMain"
                                << "open";
        QTest::newRow("the size dialog's OK") << "SGMain"
                                              << "create";
        QTest::newRow("the editor closing") << "SGMain"
                                            << "editor closes";
        QTest::newRow("the editor opening") << "SGEdit"
                                            << "editor opens";
        QTest::newRow("the editor resized") << "SGEdit"
                                            << "resize";
        QTest::newRow("the editor's size dialog") << "SGEdit"
                                                  << "create";
    }
    void eachFittingEndsTheZoom()
    {
        QFETCH(QString, grid);
        QFETCH(QString, fitting);
        TStringGrid* g = zerosIn(grid, 300);
        setCurrent(g, 100, 100);
        QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(g->zoomStep(), 2);
        QVERIFY(rulersShown(g));
        QWidget* window = g->window();
        // The main grid's zeros are there only to be zoomed: an open or a new
        // order lets them go.
        if (grid == "SGMain" && (fitting == "open" || fitting == "create")) answer("Не сохранять");
        if (fitting == "Ctrl+0") {
            QTest::keyClick(g, Qt::Key_0, Qt::ControlModifier);
        } else if (fitting == "resize") {
            window->resize(window->size() + QSize(30, 20));
            QTRY_COMPARE(g->zoomStep(), 0);
        } else if (fitting == "open") {
            open(file("m3.txt"));
        } else if (fitting == "create") {
            if (grid == "SGMain")
                trigger(main, "MNew");
            else
                trigger(editor, "MChange");
            auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
            edit->clear();
            edit->insert(QStringLiteral("40"));
            QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                              Qt::LeftButton);
            QCOMPARE(g->RowCount(), 40);
        } else if (fitting == "editor closes") {
            trigger(main, "MEdit");
            editor->close();
        } else {
            answer("Заменить"); // the zeros put in the editor are its edits
            trigger(main, "MEdit");
        }
        QCOMPARE(g->zoomStep(), 0);
        QCOMPARE(cellsOf(g), fittedOf(g));
        QVERIFY(!g->rowRuler()->isVisible() && !g->columnRuler()->isVisible());
    }

    // The fitted view keeps the whole grid for its cells, and looks the same
    // after a zoom in and out as before it.
    void theNumbersStandOnlyBesideAZoomedGrid_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("order");
        QTest::newRow("main, 9") << "SGMain" << 9;
        QTest::newRow("main, 5000") << "SGMain" << 5000;
        QTest::newRow("editor, 60") << "SGEdit" << 60;
    }
    void theNumbersStandOnlyBesideAZoomedGrid()
    {
        QFETCH(QString, grid);
        QFETCH(int, order);
        TStringGrid* g = zerosIn(grid, order);
        setCurrent(g, 1, 2);
        g->setFocus();
        QCOMPARE(g->viewport()->geometry(), g->contentsRect());
        QVERIFY(!rulersShown(g));
        const QImage fitted = wholeShot(g);
        QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(rulersShown(g));
        QVERIFY(g->viewport()->width() < g->contentsRect().width());
        QVERIFY(g->viewport()->height() < g->contentsRect().height());
        QTest::keyClick(g, Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!rulersShown(g));
        QCOMPARE(g->viewport()->geometry(), g->contentsRect());
        QCOMPARE(wholeShot(g), fitted);
    }

    // Each number stands beside its row or column, the current cell's among
    // them, and only rows and columns in view are numbered.
    void theNumbersNameTheCellsBesideThem_data()
    {
        QTest::addColumn<int>("steps");
        QTest::newRow("small cells: some numbered") << 4;
        QTest::newRow("large cells: each numbered") << 14;
    }
    void theNumbersNameTheCellsBesideThem()
    {
        QFETCH(int, steps);
        TStringGrid* g = zerosIn("SGMain", 30000);
        setCurrent(g, 12344, 20011);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        const QModelIndex current = g->currentIndex();
        QVERIFY(g->viewport()->rect().contains(g->visualRect(current)));
        for (GridRuler* ruler : {g->rowRuler(), g->columnRuler()}) {
            const bool across = ruler == g->columnRuler();
            const std::vector<GridRuler::Label> labels = ruler->labels();
            QVERIFY(labels.size() >= 2);
            QVERIFY(labels.front().current);
            QCOMPARE(labels.front().section, across ? 12344 : 20011);
            for (const GridRuler::Label& label : labels) {
                const QModelIndex cell =
                    g->model()->index(across ? current.row() : label.section,
                                      across ? label.section : current.column());
                const QPoint middle = g->visualRect(cell).center();
                const int along = across ? label.rect.center().x() - middle.x()
                                         : label.rect.center().y() - middle.y();
                // The current number is moved in where it would stick out of
                // the ruler's end, but still stands beside its cell.
                const QRect shown = ruler->viewport()->rect();
                const bool movedIn =
                    label.current && (across ? label.rect.left() == shown.left() ||
                                                   label.rect.right() == shown.right()
                                             : label.rect.top() == shown.top() ||
                                                   label.rect.bottom() == shown.bottom());
                QVERIFY2(qAbs(along) <= 1 ||
                             (movedIn && label.rect.contains(across ? QPoint(middle.x(), 0)
                                                                    : QPoint(0, middle.y()))),
                         qPrintable(QString::number(label.section)));
                QVERIFY(label.rect.intersects(ruler->viewport()->rect()));
            }
        }
    }

    // The current cell's numbers stand whole, moved in where its row or
    // column is cut at the ruler's end; no number's digits are covered by
    // another's or by the highlight, and the nearest neighbour keeps its
    // number where the current one leaves it room.
    void theCurrentNumbersStandWholeAtTheEnds_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("toTheEnd");
        QTest::addColumn<int>("neighbour");
        QTest::newRow("every 20th, first") << "SGMain" << 1 << false << 20;
        QTest::newRow("every 20th, last") << "SGMain" << 1 << true << 9960;
        QTest::newRow("every 5th, first") << "SGMain" << 8 << false << 5;
        QTest::newRow("every 5th, last") << "SGMain" << 8 << true << 9995;
        QTest::newRow("every 2nd, first") << "SGMain" << 11 << false << 2;
        QTest::newRow("every 2nd, last") << "SGMain" << 11 << true << 9998;
        QTest::newRow("editor, every 2nd, first") << "SGEdit" << 11 << false << 2;
        QTest::newRow("editor, every 2nd, last") << "SGEdit" << 11 << true << 9998;
    }
    void theCurrentNumbersStandWholeAtTheEnds()
    {
        QFETCH(QString, grid);
        QFETCH(int, steps);
        QFETCH(bool, toTheEnd);
        QFETCH(int, neighbour);
        TStringGrid* g = zerosIn(grid, 10000);
        setCurrent(g, 0, 0);
        g->setFocus();
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(g, Qt::Key_Plus, Qt::ControlModifier);
        if (toTheEnd) QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        const int current = toTheEnd ? 9999 : 0;
        QCOMPARE(g->currentIndex(), g->model()->index(current, current));
        const QFontMetrics metrics(QApplication::font());
        for (GridRuler* ruler : {g->rowRuler(), g->columnRuler()}) {
            const bool across = ruler == g->columnRuler();
            const std::vector<GridRuler::Label> labels = ruler->labels();
            QVERIFY(!labels.empty());
            // Where each number's digits stand, centred on its place.
            std::vector<QRect> digits;
            for (const GridRuler::Label& label : labels) {
                QRect text = metrics.boundingRect(QString::number(label.section + 1));
                text.moveCenter(label.rect.center());
                digits.push_back(
                    across
                        ? QRect(text.left(), label.rect.top(), text.width(), label.rect.height())
                        : QRect(label.rect.left(), text.top(), label.rect.width(), text.height()));
            }
            const auto told = [&](std::size_t i) {
                const QRect& r = labels[i].rect;
                return qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 of %6x%7")
                                      .arg(labels[i].section + 1)
                                      .arg(r.x())
                                      .arg(r.y())
                                      .arg(r.width())
                                      .arg(r.height())
                                      .arg(ruler->viewport()->width())
                                      .arg(ruler->viewport()->height()));
            };
            QVERIFY(labels.front().current);
            QCOMPARE(labels.front().section, current);
            QVERIFY2(ruler->viewport()->rect().contains(labels.front().rect), told(0));
            QVERIFY2(labels.front().rect.contains(digits.front()), told(0));
            for (std::size_t i = 1; i < labels.size(); ++i) {
                QVERIFY2(!digits[i].intersects(labels.front().rect), told(i));
                for (std::size_t j = 1; j < i; ++j)
                    QVERIFY2(!digits[i].intersects(digits[j]), told(i));
            }
            if (!across) continue;
            const auto near = std::find_if(labels.begin(), labels.end(), [&](const auto& label) {
                return label.section + 1 == neighbour;
            });
            QVERIFY2(near != labels.end(), told(labels.size() - 1));
        }
    }

    // How each text is told: the tooltip and the accessible description say
    // why a save would refuse it, and the grids draw it so.
    void eachTextIsDrawnAndDescribed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saves");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("a number") << "-2147483648" << true;
        QTest::newRow("leading zeros") << "007" << true;
        QTest::newRow("hexadecimal") << "$FF" << true;
        QTest::newRow("a plus sign") << "+7" << true;
        QTest::newRow("letters") << "abc" << false;
        QTest::newRow("too large a number") << "99999999999" << false;
        QTest::newRow("a space") << "1 2" << false;
        QTest::newRow("a tab") << "1\t2" << false;
        QTest::newRow("33 bytes") << QString(33, u'1') << false;
        QTest::newRow("markup") << "<b>5</b>" << false;
    }
    void eachTextIsDrawnAndDescribed()
    {
        QFETCH(QString, text);
        QFETCH(bool, saves);
        const char* reason = symmatrix::unwritableReason(text.toStdString());
        QCOMPARE(reason == nullptr, saves);
        const QString tip = QStringLiteral("Строка 2, столбец 3: ") + text +
                            (saves ? QString()
                                   : QStringLiteral("\nЯчейку не записать в файл: %1.")
                                         .arg(QString::fromUtf8(reason)));
        for (const QString name : {"SGMain", "SGEdit"}) {
            TStringGrid* g = gridNamed(name);
            g->change([&](StringGrid& cells) {
                cells = StringGrid(6, 6);
                cells.setText(2, 1, text.toStdString());
            });
            fitGrid(*g);
            const QModelIndex cell = g->model()->index(1, 2);
            QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tip);
            QCOMPARE(cell.data(Qt::AccessibleDescriptionRole).toString(), tip);
            QCOMPARE(g->gridModel()->unsavableReason(2, 1), reason);

            // The tooltip shows the text as it stands, markup or not.
            const QPoint at = g->visualRect(cell).center();
            QHelpEvent help(QEvent::ToolTip, at, g->viewport()->mapToGlobal(at));
            QApplication::sendEvent(g->viewport(), &help);
            QTRY_VERIFY(QToolTip::isVisible());
            QTextDocument shownTip;
            shownTip.setHtml(QToolTip::text());
            if (Qt::mightBeRichText(QToolTip::text()))
                QCOMPARE(shownTip.toPlainText().replace(u'\u2029', u'\n'), tip);
            else
                QCOMPARE(QToolTip::text(), tip);
            QToolTip::hideText();

            // Fitted, then zoomed in: the mark in the top left corner and the
            // cell's own background, or neither.
            g->setCurrentIndex({});
            g->clearSelection();
            for (int zoom = 0; zoom < 2; ++zoom) {
                const QRect rect = g->visualRect(cell);
                const QImage image = shot(g);
                const QColor corner(image.pixel(rect.topLeft() + QPoint(1, 1)));
                const QColor ground(image.pixel(rect.bottomRight() - QPoint(2, 2)));
                const QString where = name + (zoom ? " zoomed" : " fitted");
                QVERIFY2((corner == TStringGrid::unsavableMarkColor()) == !saves,
                         qPrintable(where));
                QVERIFY2((ground == g->unsavableColor()) == !saves, qPrintable(where));
                if (saves) QCOMPARE(ground, g->palette().color(QPalette::Base));
                g->zoomAt(1, rect.center());
            }
        }
    }

    // Where cells are too small for the mark, a cell that won't save is of
    // the mark's colour, in view wherever the view is.
    void tinyCellsThatWontSaveShowTheirColour()
    {
        TStringGrid* g = main->SGMain();
        g->change([](StringGrid& cells) {
            cells = StringGrid::ofZeros(20000, 20000);
            cells.setText(3, 5, "abc");
            cells.setText(19990, 19995, "1 2");
            cells.setText(19991, 19995, "007");
        });
        fitGrid(*g);
        QCOMPARE(g->rowHeight(), 1);
        const auto colourOf = [&](int col, int row) {
            return QColor(shot(g).pixel(g->visualRect(g->model()->index(row, col)).topLeft()));
        };
        const QColor mark = TStringGrid::unsavableMarkColor();
        QCOMPARE(colourOf(3, 5), mark);
        QVERIFY(colourOf(4, 5) != mark);
        g->scrollToBottom();
        g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
        QCOMPARE(colourOf(19990, 19995), mark);
        QVERIFY(colourOf(19991, 19995) != mark);
    }

    // The save's refusal, once its message is read, makes its cell current in
    // the main grid, and in the editor when it is open.
    void aRefusedSaveTakesTheUserToItsCell_data()
    {
        QTest::addColumn<bool>("editorOpen");
        QTest::newRow("editor closed") << false;
        QTest::newRow("editor open") << true;
    }
    void aRefusedSaveTakesTheUserToItsCell()
    {
        QFETCH(bool, editorOpen);
        open(file("m3.txt"));
        trigger(main, "MEdit");
        QAbstractItemModel* cells = editor->SGEdit()->model();
        QVERIFY(cells->setData(cells->index(2, 0), QStringLiteral("x y")));
        QVERIFY(
            cells->setData(cells->index(1, 2), QStringLiteral("abc"))); // the first in row order
        editor->close();
        if (editorOpen) trigger(main, "MEdit");
        TStringGrid* grid = main->SGMain();
        setCurrent(grid, 0, 0);
        QModelIndex currentAtMessage;
        hooks.shown = [&](const dialogs::Shown& s) {
            shown.push_back(s);
            currentAtMessage = grid->currentIndex();
        };
        const QByteArray before = guitest::readFile(file("m3.txt"));
        trigger(main, "MSave");
        QCOMPARE(lastText(),
                 QString::fromStdString(symmatrix::reportText(
                     symmatrix::unsavableCellMessage(2, 1, symmatrix::unwritableReason("abc")))));
        QCOMPARE(guitest::readFile(file("m3.txt")), before);
        QCOMPARE(cellOf(currentAtMessage), QPoint(0, 0));
        QCOMPARE(cellOf(grid->currentIndex()), QPoint(2, 1));
        QCOMPARE(grid->selectedRect(), (blocks::CellRect{2, 1, 1, 1}));
        QCOMPARE(editor->isVisible(), editorOpen);
        if (!editorOpen) trigger(main, "MEdit"); // the editor opens on the main grid's cell
        QCOMPARE(cellOf(editor->SGEdit()->currentIndex()), QPoint(2, 1));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<ZoomTest>(argc, argv);
}

#include "test_zoom.moc"

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The main grid with more than 2^31 cells, past what an int counts: the
// keyboard reaches the last cell, every cell has its tooltip, and the
// search's rows are tinted and drawn so. The cells are zeros never touched,
// which cost little memory.

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

#include <cstdint>
#include <optional>

using guitest::trigger;
using symmatrix::StringGrid;

namespace {

// 46341 by 46341 is 2^31 and 4633 cells more; cell 2^31 is in the last row,
// column 41708.
constexpr int order = 46341;

QString tooltipAt(TStringGrid* grid, const QModelIndex& cell)
{
    grid->scrollTo(cell);
    const QPoint at = grid->visualRect(cell).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &help);
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    return tip;
}

} // namespace

class HugeViewTest : public guitest::WindowTest {
    Q_OBJECT

private slots:
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    void theWholeGridIsReachedPastTwoGigacells()
    {
        // The tests take the room as fixed; the cells need it for real.
        symmatrix::assumeMemoryRoom(std::nullopt);
        const std::uint64_t room = symmatrix::memoryRoom();
        symmatrix::assumeMemoryRoom(testutil::assumedRoom);
        if (room < std::uint64_t(order) * order) QSKIP("no room for the cells");
        TStringGrid* grid = main->SGMain();
        grid->change([](StringGrid& cells) {
            cells = StringGrid::ofZeros(order, order);
            cells.setNumber(41708, order - 1, 5);
            cells.setNumber(order - 1, order - 1, 7);
        });
        fitGrid(*grid);

        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        const QModelIndex last = grid->currentIndex();
        QCOMPARE(QPoint(last.column(), last.row()), QPoint(order - 1, order - 1));
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(last)));
        QCOMPARE(grid->cellAt(grid->visualRect(last).topLeft()), last);

        QTRY_COMPARE(tooltipAt(grid, last), QStringLiteral("Строка 46341, столбец 46341: 7"));
        QTRY_COMPARE(tooltipAt(grid, grid->model()->index(order - 1, 41708)),
                     QStringLiteral("Строка 46341, столбец 41709: 5"));

        // Every row but the last reads the same both ways.
        trigger(main, "MProcBegin");
        QVERIFY(lastText().endsWith(QStringLiteral(", 46339, 46340, ")));
        QVERIFY(grid->rowTinted(order - 2));
        QVERIFY(!grid->rowTinted(order - 1));
        grid->setCurrentIndex(grid->model()->index(order - 1, 0));
        const QImage image =
            grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const auto colorOf = [&](int row) {
            const QRect cell = grid->visualRect(grid->model()->index(row, 100));
            return QColor(image.pixel(cell.topLeft()));
        };
        QCOMPARE(colorOf(order - 2), grid->tintColor());
        QVERIFY(colorOf(order - 1) != grid->tintColor());
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<HugeViewTest>(argc, argv);
}

#include "test_huge_view.moc"

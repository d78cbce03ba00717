// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The windows with the 10000 by 10000 matrix, drawn offscreen:
// opening it through the main window (the load on its own thread, the fit, the
// first paint), opening and closing the editor, against symmatrix-cli loading
// the same file in the same run; and the process's memory meanwhile. Then the
// main grid's paint, scroll steps and tooltip at 40 by 40 and up to 40000 by
// 40000, tinted as after a search too, which should cost the same; and blocks
// of a million cells copied from the main grid and pasted into the editor and
// undone there, with the keys, and the whole matrix copied as long work.
// Last, the zoom of the main grid at 40000 by 40000: every step from the
// fitted view to the largest cells and back, with the keys and with Ctrl and
// the wheel, each with the repaint of the cells and their numbers; zeros,
// numbers of every width, and a block of texts that won't save in view.
//
// usage: gui_bench SYMMATRIX_CLI MATRIX_FILE [RUNS]

#include "forms/grid_fitting.h"
#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "tools/offscreen_screen.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QProcess>
#include <QToolTip>
#include <QUndoStack>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident and peak resident memory of this process, in MiB.
std::pair<double, double> memoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                rss = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return {rss, peak};
}

template <class F> double seconds(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Paint, scroll and hover costs of the grid holding a matrix of the order,
// zeros or values spread over -999..999 (many of them drawn smaller), each the
// median of runs, in milliseconds.
// tinted: every third row, as a search over the benchmark's matrices leaves it.
void measureGrid(QApplication& app, TStringGrid& grid, int order, bool spread, int runs,
                 bool tinted = false)
{
    grid.change([order, spread](symmatrix::StringGrid& cells) {
        cells = symmatrix::StringGrid::ofZeros(order, order);
        if (!spread) return;
        std::vector<std::int32_t> row(static_cast<std::size_t>(order));
        for (int r = 0; r < order; ++r) {
            for (int c = 0; c < order; ++c)
                row[std::size_t(c)] = (r * 7919 + c * 104729) % 1999 - 999;
            cells.setRowNumbers(r, row.data());
        }
    });
    fitGrid(grid);
    if (tinted) {
        std::vector<int> rows;
        for (int r = 1; r <= order; r += 3)
            rows.push_back(r);
        grid.tintRows(rows);
    }
    app.processEvents();
    std::vector<double> paints, keySteps, wheelSteps, tips;
    QWidget* viewport = grid.viewport();
    for (int i = 0; i < runs; ++i) {
        paints.push_back(seconds([&] { viewport->repaint(); }));
        grid.setCurrentIndex(grid.model()->index(order / 2, order / 2));
        app.processEvents();
        keySteps.push_back(seconds([&] {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(&grid, &down);
            viewport->repaint();
        }));
        const QPoint at = viewport->rect().center();
        wheelSteps.push_back(seconds([&] {
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            viewport->repaint();
        }));
        tips.push_back(seconds([&] {
            QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &help);
        }));
        QToolTip::hideText();
        app.processEvents();
    }
    std::printf("grid %5d by %-5d %s paint %7.3f ms, Page Down %7.3f ms, wheel step %7.3f "
                "ms, tooltip %7.3f ms\n",
                order, order,
                tinted   ? "tinted   "
                : spread ? "-999..999"
                         : "zeros    ",
                paints.front() * 1e3, median(keySteps) * 1e3, median(wheelSteps) * 1e3,
                median(tips) * 1e3);
}

void pressKeys(QWidget& grid, QKeySequence::StandardKey key)
{
    const QKeyCombination combination = QKeySequence(key)[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(&grid, &press);
}

// A block of 1000 by 1000 cells copied with Ctrl+C from the main grid, pasted
// with Ctrl+V into the editor at another corner and undone with Ctrl+Z, each
// with the repaint that follows; then the whole matrix copied. Medians of
// runs, in seconds.
void measureBlocks(QApplication& app, TFormMain& main, TFormEdit& editor, int runs)
{
    TStringGrid& grid = *main.SGMain();
    TStringGrid& edited = *editor.SGEdit();
    constexpr int side = 1000;
    std::vector<double> copies, pastes, undos;
    for (int i = 0; i < runs; ++i) {
        grid.selectRect({100, 200, side, side});
        copies.push_back(seconds([&] {
            pressKeys(grid, QKeySequence::Copy);
            grid.viewport()->repaint();
        }));
        edited.selectRect({side + 300, side + 400, 1, 1});
        pastes.push_back(seconds([&] {
            pressKeys(edited, QKeySequence::Paste);
            edited.viewport()->repaint();
        }));
        undos.push_back(seconds([&] {
            pressKeys(edited, QKeySequence::Undo);
            edited.viewport()->repaint();
        }));
        app.processEvents();
    }
    const QString text = QGuiApplication::clipboard()->text();
    std::printf("\nblocks of %d by %d cells (%lld bytes of text), median of %d runs\n", side, side,
                static_cast<long long>(text.toUtf8().size()), runs);
    std::printf("%-38s %8.3f s  (at most 0.5 s)\n", "copy (Ctrl+C) from the main grid",
                median(copies));
    std::printf("%-38s %8.3f s  (at most 0.5 s)\n", "paste (Ctrl+V) into the editor",
                median(pastes));
    std::printf("%-38s %8.3f s\n", "undo of the paste (Ctrl+Z)", median(undos));
    grid.selectAll();
    const double all = seconds([&] { pressKeys(grid, QKeySequence::Copy); });
    std::printf("%-38s %8.3f s  (%lld bytes, as long work)\n", "copy of the whole matrix", all,
                static_cast<long long>(QGuiApplication::clipboard()->text().size()));
}

// The zoom's steps, in milliseconds: each Ctrl+Plus at the current cell from
// the fitted view to the largest cells, each Ctrl+Minus back, then as many
// Ctrl+wheel notches in and out at the middle, each with the repaint of the
// grid and its numbers; the median and the slowest of all, over runs.
void measureZoom(QApplication& app, TStringGrid& grid, int order, const char* cellsName,
                 const std::function<void(symmatrix::StringGrid&)>& fill, int runs)
{
    grid.change([&](symmatrix::StringGrid& cells) {
        cells = symmatrix::StringGrid::ofZeros(order, order);
        fill(cells);
    });
    fitGrid(grid);
    grid.setCurrentIndex(grid.model()->index(order / 2, order / 2));
    app.processEvents();
    std::vector<double> keySteps, wheelSteps;
    const auto key = [&](Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::ControlModifier);
        QApplication::sendEvent(&grid, &press);
        grid.repaint();
    };
    const auto wheel = [&](int delta) {
        const QPoint at = grid.viewport()->rect().center();
        QWheelEvent turn(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                         Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &turn);
        grid.repaint();
    };
    const int steps = grid.zoomStepCount() - 1;
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < steps; ++i)
            keySteps.push_back(seconds([&] { key(Qt::Key_Plus); }));
        for (int i = 0; i < steps; ++i)
            keySteps.push_back(seconds([&] { key(Qt::Key_Minus); }));
        for (int i = 0; i < steps; ++i)
            wheelSteps.push_back(seconds([&] { wheel(120); }));
        for (int i = 0; i < steps; ++i)
            wheelSteps.push_back(seconds([&] { wheel(-120); }));
        app.processEvents();
    }
    std::printf("zoom %5d by %-5d %-22s %2d steps: Ctrl+Plus/Minus %6.3f ms (slowest %6.3f), "
                "Ctrl+wheel %6.3f ms (slowest %6.3f)\n",
                order, order, cellsName, steps, median(keySteps) * 1e3,
                *std::max_element(keySteps.begin(), keySteps.end()) * 1e3, median(wheelSteps) * 1e3,
                *std::max_element(wheelSteps.begin(), wheelSteps.end()) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenScreen();
    Application app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: gui_bench SYMMATRIX_CLI MATRIX_FILE [RUNS]\n", stderr);
        return 2;
    }
    const QString cli = QString::fromLocal8Bit(argv[1]);
    const QString matrix = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;

    dialogs::TestHooks hooks;
    hooks.fileDialog = [&](QFileDialog&) -> std::optional<QString> { return matrix; };
    hooks.shown = [](const dialogs::Shown& shown) {
        std::fprintf(stderr, "unexpected: %s\n", qPrintable(shown.text));
    };
    dialogs::setTestHooks(&hooks);

    const ProgramWindows windows;
    TFormMain& main = *FormMain;
    TFormEdit& editor = *FormEdit;
    app.processEvents();
    const double baseline = memoryMiB().first;

    auto* open = main.findChild<QAction*>(QStringLiteral("MOpen"));
    auto* edit = main.findChild<QAction*>(QStringLiteral("MEdit"));
    std::vector<double> cliTimes, openTimes, editTimes, closeTimes;
    double afterOpen = 0, peakWithEditor = 0;
    for (int i = 0; i < runs; ++i) {
        cliTimes.push_back(seconds([&] {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(cli, {matrix});
            process.waitForFinished(-1);
        }));
        openTimes.push_back(seconds([&] {
            open->trigger();
            main.SGMain()->viewport()->repaint();
        }));
        if (i == 0) afterOpen = memoryMiB().first; // later runs hold the editor's copy too
        editTimes.push_back(seconds([&] {
            edit->trigger();
            editor.SGEdit()->viewport()->repaint();
        }));
        closeTimes.push_back(seconds([&] {
            editor.close();
            main.SGMain()->viewport()->repaint();
        }));
        peakWithEditor = std::max(peakWithEditor, memoryMiB().second);
        app.processEvents();
    }

    const double cells = double(main.SGMain()->ColCount()) * main.SGMain()->RowCount();
    const double cliLoad = median(cliTimes);
    std::printf("\nwindows, %d by %d, median of %d runs\n", main.SGMain()->ColCount(),
                main.SGMain()->RowCount(), runs);
    std::printf("%-38s %8.3f s\n", "symmatrix-cli load+search", cliLoad);
    std::printf("%-38s %8.3f s  (%.2fx the cli; at most 1.1x)\n",
                "main window open (load, fit, paint)", median(openTimes),
                median(openTimes) / cliLoad);
    std::printf("%-38s %8.3f s  (%.2fx the cli; at most 0.5x)\n", "editor open", median(editTimes),
                median(editTimes) / cliLoad);
    std::printf("%-38s %8.3f s  (%.2fx the cli; at most 0.5x)\n", "editor close",
                median(closeTimes), median(closeTimes) / cliLoad);
    std::printf("memory: %.0f MiB before, %.0f MiB with the matrix open (%.0f MiB over the "
                "window's own, %.2f bytes a cell)\n",
                baseline, afterOpen, afterOpen - baseline,
                (afterOpen - baseline) * 1048576 / cells);
    std::printf("peak with the editor open: %.0f MiB (budget: two matrices at 5 bytes a cell plus "
                "64 MiB = %.0f MiB)\n",
                peakWithEditor, 2 * 5 * cells / 1048576 + 64);

    edit->trigger();
    measureBlocks(app, main, editor, runs);
    editor.close();

    std::printf("\nthe main grid, median of %d runs (the paint: the first, after the fit)\n", runs);
    measureGrid(app, *main.SGMain(), 40, false, runs);
    measureGrid(app, *main.SGMain(), 40, true, runs);
    for (int order : {10000, 20000, 40000})
        measureGrid(app, *main.SGMain(), order, false, runs);
    measureGrid(app, *main.SGMain(), 40000, false, runs, true);

    std::printf("\nthe zoom of the main grid, over %d runs of every step in and out (at most "
                "16 ms a step)\n",
                runs);
    TStringGrid& grid = *main.SGMain();
    measureZoom(
        app, grid, 40000, "zeros", [](symmatrix::StringGrid&) {}, runs);
    // Rows of numbers from -128 to 127 around the middle (wider ones would
    // widen every cell of the grid to two bytes): texts of every length.
    measureZoom(
        app, grid, 40000, "-128..127 in view",
        [](symmatrix::StringGrid& cells) {
            std::vector<std::int32_t> row(std::size_t(cells.colCount()));
            for (int r = cells.rowCount() / 2 - 300; r < cells.rowCount() / 2 + 300; ++r) {
                for (std::size_t c = 0; c < row.size(); ++c)
                    row[c] = std::int32_t((std::size_t(r) * 7919 + c * 104729) % 256) - 128;
                cells.setRowNumbers(r, row.data());
            }
        },
        runs);
    // Texts that won't save, each drawn with its mark, over the whole view;
    // at 10000, where the cells' kinds take 100 MB rather than 1.6 GB.
    measureZoom(
        app, grid, 10000, "texts that won't save",
        [](symmatrix::StringGrid& cells) {
            for (int r = cells.rowCount() / 2 - 300; r < cells.rowCount() / 2 + 300; ++r)
                for (int c = cells.colCount() / 2 - 500; c < cells.colCount() / 2 + 500; ++c)
                    cells.setText(c, r, (r + c) % 2 ? "abc" : "99999999999");
        },
        runs);
    return 0;
}

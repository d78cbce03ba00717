// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Grabs the README's pictures from the real windows, drawn offscreen: the
// main window with the sample matrix, and the search result; then a 40 by 40
// matrix of -999..999, its wider values drawn smaller, before and after the
// search tinted its rows; a 30000 by 30000 matrix zoomed in with its row and
// column numbers, the editor zoomed in on a cell that won't save, and its
// popup.
//
// usage: screenshots MATRIX_FILE OUT_FOLDER

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "forms/ufedit.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "tools/offscreen_screen.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A matrix of the order with values in -999..999, the same every time; the
// rows numbered in symmetric (from 1) read the same from both ends.
QByteArray matrixText(int order, std::initializer_list<int> symmetric, int rows = 0)
{
    std::uint32_t state = 20250;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return int((state >> 8) % 1999) - 999;
    };
    QByteArray text = QByteArray::number(order) + "\r\n";
    for (int r = 1; r <= (rows > 0 ? rows : order); ++r) {
        std::vector<int> row(static_cast<std::size_t>(order));
        for (int& value : row)
            value = next();
        if (std::find(symmetric.begin(), symmetric.end(), r) != symmetric.end())
            for (int c = 0; c < order / 2; ++c)
                row[std::size_t(order - 1 - c)] = row[std::size_t(c)];
        for (int value : row)
            text += ' ' + QByteArray::number(value);
        text += "\r\n";
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenScreen();
    Application app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: screenshots MATRIX_FILE OUT_FOLDER\n", stderr);
        return 2;
    }
    QString matrix = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    dialogs::TestHooks hooks;
    QString result;
    hooks.fileDialog = [&](QFileDialog&) -> std::optional<QString> { return matrix; };
    hooks.shown = [&](const dialogs::Shown& shown) { result = shown.text; };
    dialogs::setTestHooks(&hooks);

    const ProgramWindows windows;
    TFormMain& main = *FormMain;

    main.findChild<QAction*>(QStringLiteral("MOpen"))->trigger();
    main.findChild<QAction*>(QStringLiteral("MProcBegin"))->trigger();
    bool ok = main.grab().save(out.filePath(QStringLiteral("main-window.png")));

    auto box = dialogs::makeBox(dialogs::Shown::Message, dialogs::applicationTitle(), result);
    box->show();
    ok = box->grab().save(out.filePath(QStringLiteral("result-message.png"))) && ok;
    box.reset();

    const QTemporaryDir scratch;
    matrix = scratch.filePath(QStringLiteral("matrix40.txt"));
    QFile file(matrix);
    ok = file.open(QIODevice::WriteOnly) && file.write(matrixText(40, {4, 13, 27})) > 0 && ok;
    file.close();
    main.findChild<QAction*>(QStringLiteral("MOpen"))->trigger();
    ok = main.grab().save(out.filePath(QStringLiteral("matrix-40.png"))) && ok;
    main.findChild<QAction*>(QStringLiteral("MProcBegin"))->trigger();
    ok = main.grab().save(out.filePath(QStringLiteral("matrix-40-result.png"))) && ok;

    // The first 40 rows of a 30000 by 30000 matrix (a file that ends early
    // leaves the rest 0), zoomed in around row 21, column 15000.
    matrix = scratch.filePath(QStringLiteral("matrix30000.txt"));
    file.setFileName(matrix);
    ok = file.open(QIODevice::WriteOnly) && file.write(matrixText(30000, {}, 40)) > 0 && ok;
    file.close();
    main.findChild<QAction*>(QStringLiteral("MOpen"))->trigger();
    TStringGrid& grid = *main.SGMain();
    grid.setCurrentIndex(grid.model()->index(20, 14999));
    grid.zoomAtCurrent(15);
    ok = main.grab().save(out.filePath(QStringLiteral("matrix-30000-zoomed.png"))) && ok;

    // The editor on the same matrix, "abc" and "99999999999" typed in.
    main.findChild<QAction*>(QStringLiteral("MEdit"))->trigger();
    TStringGrid& edited = *FormEdit->SGEdit();
    edited.model()->setData(edited.model()->index(20, 14999), QStringLiteral("abc"));
    edited.model()->setData(edited.model()->index(21, 15001), QStringLiteral("99999999999"));
    edited.setCurrentIndex(edited.model()->index(22, 15000));
    edited.zoomAtCurrent(15);
    edited.scrollTo(edited.model()->index(18, 14995), QAbstractItemView::PositionAtTop);
    ok = FormEdit->grab().save(out.filePath(QStringLiteral("editor-unsavable.png"))) && ok;

    // The editor's popup as Shift+F10 opens it, after a cut, with another
    // block selected: only "Повторить" is greyed.
    edited.selectRect({14999, 20, 2, 2});
    QKeyEvent cut(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier);
    QApplication::sendEvent(&edited, &cut);
    edited.selectRect({14996, 22, 3, 2});
    FormEdit->SGEditContextPopup(&edited, QPoint(-1, -1));
    ok = FormEdit->PMmain()->grab().save(out.filePath(QStringLiteral("editor-popup.png"))) && ok;
    FormEdit->PMmain()->hide();
    std::printf("%s\n", qPrintable(result));
    return ok ? 0 : 1;
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The process's resident memory around the editor, drawn offscreen: with a
// matrix file open through the main window, with the editor open on it, after
// it closes (without an edit, and with one, which hands its cells to the
// matrix), after a small file replaces the large one, and the same for a new
// blank matrix of order 100000, whose copy should cost nothing, and for a
// blank 3 by 3 the editor's close made zeros, then grown to that order: a
// matrix blank but for its corner.
//
// usage: editor_memory_bench MATRIX_FILE SMALL_FILE [BLANK_ORDER]

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "tools/offscreen_screen.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Resident memory of this process, in MiB, from /proc.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The resident memory once it has settled: a matrix let go goes on a thread
// of its own, so the figure is read until it stays for a tenth of a second.
double settledMiB(QApplication& app)
{
    double last = residentMiB();
    for (int still = 0, tries = 0; still < 10 && tries < 500; ++tries) {
        app.processEvents();
        QThread::msleep(10);
        const double now = residentMiB();
        still = now == last ? still + 1 : 0;
        last = now;
    }
    return last;
}

void trigger(QWidget& window, const char* name)
{
    window.findChild<QAction*>(QString::fromLatin1(name))->trigger();
}

struct Report {
    double baseline;
    double matrix = 0; // with the matrix alone

    void line(const char* what, double mib) const { std::printf("  %-44s %8.0f MiB\n", what, mib); }
    // Whether mib comes back to the matrix's own figure: within 10 % of what
    // the matrix needs, or 16 MiB.
    void back(const char* what, double mib) const
    {
        const double need = matrix - baseline;
        const double slack = std::max(need * 0.10, 16.0);
        std::printf("  %-44s %8.0f MiB  (%+.0f MiB against the matrix alone; within %.0f: %s)\n",
                    what, mib, mib - matrix, slack, mib - matrix <= slack ? "yes" : "NO");
    }
};

} // namespace

int main(int argc, char** argv)
{
    useOffscreenScreen();
    Application app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: editor_memory_bench MATRIX_FILE SMALL_FILE [BLANK_ORDER]\n", stderr);
        return 2;
    }
    const QString matrix = QString::fromLocal8Bit(argv[1]);
    const QString small = QString::fromLocal8Bit(argv[2]);
    const int blankOrder = argc > 3 ? std::atoi(argv[3]) : 100000;

    std::optional<QString> nextFile;
    dialogs::TestHooks hooks;
    hooks.fileDialog = [&](QFileDialog&) { return std::exchange(nextFile, std::nullopt); };
    hooks.shown = [](const dialogs::Shown& shown) {
        // A question is told of here too, and answered below.
        if (shown.kind != dialogs::Shown::Question)
            std::fprintf(stderr, "unexpected: %s\n", qPrintable(shown.text));
    };
    // The edits made here are for the measure only: when opening another
    // file or making a new matrix asks about them, they are not saved.
    hooks.question = [](const dialogs::Shown& shown) {
        const auto dontSave = shown.buttons.indexOf(QStringLiteral("Не сохранять"));
        if (dontSave >= 0) return int(dontSave);
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(shown.text));
        return int(shown.buttons.size()) - 1;
    };
    dialogs::setTestHooks(&hooks);

    const ProgramWindows windows;
    TFormMain& main = *FormMain;
    TFormEdit& editor = *FormEdit;
    Report report{settledMiB(app)};

    nextFile = matrix;
    trigger(main, "MOpen");
    std::printf("resident memory, %d by %d from %s\n", main.SGMain()->ColCount(),
                main.SGMain()->RowCount(), qPrintable(matrix));
    report.line("the window alone", report.baseline);
    report.matrix = settledMiB(app);
    report.line("the matrix open", report.matrix);
    trigger(main, "MEdit");
    report.line("the editor open", settledMiB(app));
    editor.close();
    report.back("the editor closed without an edit", settledMiB(app));
    trigger(main, "MEdit");
    QAbstractItemModel* cells = editor.SGEdit()->model();
    cells->setData(cells->index(0, 0), QStringLiteral("-5"));
    report.line("the editor open, one cell edited", settledMiB(app));
    editor.close();
    report.back("the editor closed, its cells in the matrix", settledMiB(app));
    nextFile = small;
    trigger(main, "MOpen");
    Report smallOne{report.baseline, report.baseline};
    smallOne.back("a small file opened instead", settledMiB(app));

    // A new blank matrix, as "Создать" makes it; with the editor opened and
    // closed while the size dialog is open, the blank 3 by 3 it grows from
    // has become zeros first.
    const auto create = [&](int order, bool editorFirst) {
        trigger(main, "MNew");
        if (editorFirst) {
            trigger(main, "MEdit");
            editor.close();
        }
        auto* size = FNewMatr->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        size->setText(QString::number(order));
        FNewMatr->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    };
    for (const bool cornerOfZeros : {false, true}) {
        if (cornerOfZeros) create(3, false);
        create(blankOrder, cornerOfZeros);
        std::printf("resident memory, a new blank %d by %d%s\n", main.SGMain()->ColCount(),
                    main.SGMain()->RowCount(),
                    cornerOfZeros ? ", grown from the zeros of a 3 by 3" : "");
        Report blank{report.baseline, settledMiB(app)};
        blank.line("the matrix", blank.matrix);
        trigger(main, "MEdit");
        blank.back("the editor open", settledMiB(app));
        editor.close();
        blank.back("the editor closed", settledMiB(app));
        if (cornerOfZeros) {
            // Every cell "0" now; a text typed in the corner: the close's fill
            // of the empty cells left around it.
            trigger(main, "MEdit");
            QAbstractItemModel* edited = editor.SGEdit()->model();
            edited->setData(edited->index(1, 1), QStringLiteral("x"));
            edited->setData(edited->index(2, 1), QString());
            blank.back("the editor open, a text and an empty cell", settledMiB(app));
            editor.close();
            blank.back("the editor closed, its cells in the matrix", settledMiB(app));
            continue;
        }
        // One number typed in the last cell: a copy, a fill and another copy
        // of a grid whose every row but the last is blank.
        trigger(main, "MEdit");
        QAbstractItemModel* edited = editor.SGEdit()->model();
        edited->setData(edited->index(blankOrder - 1, blankOrder - 1), QStringLiteral("5"));
        blank.back("the editor open, the last cell 5", settledMiB(app));
        editor.close();
        blank.back("the editor closed, its cells in the matrix", settledMiB(app));
        trigger(main, "MEdit");
        blank.back("the editor open again", settledMiB(app));
        editor.close();
        blank.back("the editor closed again", settledMiB(app));
    }
    return 0;
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Loads and saves that outlast the quiet third of a second: the progress
// dialog and its "Отмена", the windows kept from the matrix meanwhile, and the
// main window's close. Pipes and /dev/zero keep the work going until the test
// ends it; a watchdog stops any work its test left running, so a fault fails
// the test instead of hanging it. Work that ends by itself (a copy or a
// Delete of a huge block) runs with no quiet time, and the test acts on the
// dialog as it shows, so how fast the machine is decides nothing.

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/long_work.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include "errors/errors.h"
#include "forms/cell_blocks.h"
#include "matrix/umatr.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Rows = guitest::Rows;
using guitest::localPath;
using guitest::rowsOf;
using guitest::trigger;

bool isPipe(const QString& path)
{
    struct stat st {};
    return ::stat(localPath(path).c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

QString textOf(QWidget* dialog, const char* name)
{
    auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// A matrix too large for a pipe's buffer, so a save into a pipe nobody reads
// waits.
QByteArray largeMatrix()
{
    constexpr int order = 400;
    QByteArray text = QByteArray::number(order) + "\r\n";
    for (int r = 0; r < order; ++r) {
        for (int c = 0; c < order; ++c)
            text += " 1";
        text += "\r\n";
    }
    return text;
}

} // namespace

class LongWorkTest : public guitest::WindowTest {
    Q_OBJECT

    int stalledReader = -1; // holds a pipe open for reading and never reads
    QTimer poll;
    std::function<bool(QWidget*)> step;
    bool stepDone = false;
    QTimer watchdog;
    bool watchdogFired = false;

    // Runs the step as the progress dialog shows, before the work's end can
    // take it away again; the poll takes over when the step is not done yet.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && step && !stepDone &&
            watched->objectName() == QLatin1String(LongWork::dialogName)) {
            stepDone = step(static_cast<QWidget*>(watched));
            if (stepDone) poll.stop();
        }
        return false;
    }

    QWidget* progressDialog() const
    {
        auto* dialog = main->findChild<QWidget*>(QString::fromLatin1(LongWork::dialogName));
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    // Once the progress dialog shows, runs act on it each poll until it gives
    // true; the command that started the work meanwhile waits in its handler.
    void whenShown(std::function<bool(QWidget*)> act)
    {
        step = std::move(act);
        stepDone = false;
        poll.start();
    }

    // Work of a known end: the dialog shows at once, however soon it ends.
    static auto withNoQuietTime()
    {
        LongWork::setQuietTime(std::chrono::milliseconds(0));
        return qScopeGuard([] { LongWork::setQuietTime(LongWork::usualQuietTime); });
    }

    static bool pressCancel(QWidget* dialog)
    {
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("ButtonCancel"));
        if (!cancel) return false;
        QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    }

    QString makePipe(const QString& name) const
    {
        const QString path = file(name);
        return ::mkfifo(localPath(path).c_str(), 0600) == 0 ? path : QString();
    }

    // A pipe with a reader that never reads: saving into it waits once the
    // pipe's buffer is full.
    QString makeStalledPipe()
    {
        const QString path = makePipe(QStringLiteral("stalled.fifo"));
        stalledReader = ::open(localPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return stalledReader >= 0 ? path : QString();
    }

    // The program's work target: a pipe with no writer, /dev/zero, or a
    // stalled pipe.
    QString target(const QString& kind)
    {
        if (kind == "no writer") return makePipe(QStringLiteral("no-writer.fifo"));
        if (kind == "zero") return QStringLiteral("/dev/zero");
        return makeStalledPipe();
    }

private slots:
    void initTestCase()
    {
        qApp->installEventFilter(this);
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [this] {
            QWidget* dialog = progressDialog();
            if (!dialog || stepDone) return;
            stepDone = step(dialog);
            if (stepDone) poll.stop();
        });
        watchdog.setInterval(30000);
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [this] {
            watchdogFired = LongWork::running();
            LongWork::stop();
        });
    }

    void init()
    {
        startWindows();
        guitest::writeFile(file("large.txt"), largeMatrix());
        watchdogFired = false;
        watchdog.start();
    }

    void cleanup()
    {
        poll.stop();
        step = nullptr;
        watchdog.stop();
        QVERIFY2(!watchdogFired, "the work ran on until the watchdog stopped it");
        QVERIFY(!LongWork::running());
        endWindows();
        if (stalledReader >= 0) ::close(stalledReader);
        stalledReader = -1;
        for (const char* name : {"no-writer.fifo", "stalled.fifo", "no-reader.fifo"})
            QFile::remove(file(QString::fromLatin1(name)));
    }

    // "Отмена" ends the work with nothing changed and no box.
    void cancelledWorkChangesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("busy"); // how much is to come is not known
        QTest::newRow("a load from a pipe with no writer") << "MOpen"
                                                           << "no writer"
                                                           << "m3.txt"
                                                           << "Чтение файла «%1»…"
                                                           << "^Прочитано байт: 0$" << true;
        QTest::newRow("a load from /dev/zero, under way") << "MOpen"
                                                          << "zero"
                                                          << "m3.txt"
                                                          << "Чтение файла «%1»…"
                                                          << "^Прочитано байт: [1-9]" << true;
        QTest::newRow("a save as into a pipe nobody reads from")
            << "MSaveAs"
            << "stalled"
            << "large.txt"
            << "Запись файла «%1»…"
            << "^Записано строк: .* из 400$" << false;
    }
    void cancelledWorkChangesNothing()
    {
        QFETCH(QString, action);
        QFETCH(QString, kind);
        QFETCH(QString, before);
        QFETCH(QString, label);
        QFETCH(QString, count);
        QFETCH(bool, busy);
        open(file(before));
        const Rows rows = rowsOf(main->SGMain());
        const QString path = target(kind);
        QVERIFY(!path.isEmpty());

        QString seenLabel, seenCount;
        bool busyBar = false;
        whenShown([&](QWidget* dialog) {
            seenLabel = dialog->findChild<QLabel*>(QStringLiteral("LabelWhat"))->toolTip();
            seenCount = textOf(dialog, "LabelCount");
            busyBar = dialog->findChild<QProgressBar*>()->maximum() == 0;
            if (!QRegularExpression(count).match(seenCount).hasMatch()) return false;
            return pressCancel(dialog);
        });
        fileAnswers.push_back(path);
        trigger(main, qPrintable(action));

        QVERIFY(stepDone);
        QCOMPARE(seenLabel, label.arg(path));
        QCOMPARE(busyBar, busy);
        QVERIFY(!progressDialog());
        QCOMPARE(rowsOf(main->SGMain()), rows);
        QCOMPARE(main->FileName(), file(before));
        QVERIFY(shown.empty());
    }

    // Work the dialog showed for still ends as it would have without it.
    void workThatOutlastsTheQuietTimeEndsAsBefore_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("error");
        QTest::newRow("a matrix") << QByteArray("2\n1 2\n3 4\n") << Rows{{"1", "2"}, {"3", "4"}}
                                  << QString();
        QTest::newRow("a bad one")
            << QByteArray("2\n1 2\n3 x\n")
            << Rows{{"1", "2", "1"}, {"0", "5", "7"}, {"4", "4", "4"}} << "Invalid numeric input.";
    }
    void workThatOutlastsTheQuietTimeEndsAsBefore()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Rows, rows);
        QFETCH(QString, error);
        open(file("m3.txt"));
        const QString pipe = makePipe(QStringLiteral("no-writer.fifo"));
        whenShown([&](QWidget*) {
            // The load holds the pipe open for reading by now.
            const int writer = ::open(localPath(pipe).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer < 0) return false;
            const bool written =
                ::write(writer, bytes.constData(), size_t(bytes.size())) == bytes.size();
            ::close(writer);
            return written;
        });
        fileAnswers.push_back(pipe);
        trigger(main, "MOpen");

        QVERIFY(stepDone);
        QVERIFY(!progressDialog());
        QCOMPARE(rowsOf(main->SGMain()), rows);
        QCOMPARE(main->FileName(), error.isEmpty() ? pipe : file("m3.txt"));
        if (error.isEmpty()) {
            QVERIFY(shown.empty());
        } else {
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(shown[0].kind, dialogs::Shown::Error);
            QCOMPARE(shown[0].text, error);
        }
    }

    // While a save reads the matrix, nothing the user does reaches the other
    // windows: not the menus, not the editor's cells, popup or close (which
    // copies back into the matrix), not the size dialog.
    void nothingElseTakesInputMeanwhile()
    {
        open(file("large.txt"));
        trigger(main, "MNew"); // the size dialog, open for the main matrix
        const Rows rows = rowsOf(main->SGMain());
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        auto* size = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        const QString sizeText = size->text();

        bool editorClosed = true;
        QMimeData dropped;
        dropped.setUrls({QUrl::fromLocalFile(file("m3.txt"))});
        bool dropTaken = true;
        whenShown([&](QWidget* dialog) {
            dropTaken = TFormMain::droppedFile(&dropped).has_value();
            QDropEvent drop(QPointF(20, 40), Qt::CopyAction, &dropped, Qt::LeftButton, {});
            QCoreApplication::sendEvent(main, &drop);
            QTest::keyClicks(grid->viewport(),
                             QStringLiteral("77")); // would start editing the cell
            QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
            QMenuBar* menus = main->menuBar();
            QTest::mouseClick(menus, Qt::LeftButton, {},
                              menus->actionGeometry(menus->actions().value(0)).center());
            QContextMenuEvent popup(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    grid->viewport()->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(grid->viewport(), &popup);
            QTest::keyClicks(size, QStringLiteral("3"));
            QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                              Qt::LeftButton);
            editorClosed = editor->close();
            return pressCancel(dialog);
        });
        fileAnswers.push_back(makeStalledPipe());
        trigger(main, "MSaveAs");

        QVERIFY(stepDone);
        QVERIFY(!dropTaken);
        QVERIFY(!editorClosed);
        QVERIFY(editor->isVisible());
        QVERIFY(!grid->viewport()->findChild<QLineEdit*>());
        QCOMPARE(size->text(), sizeText);
        QVERIFY(sizeDialog->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!editor->PMmain()->isVisible());
        QCOMPARE(rowsOf(grid), rows);
        QCOMPARE(rowsOf(main->SGMain()), rows);
        QCOMPARE(main->FileName(), file("large.txt"));
        QVERIFY(shown.empty());
        // Once the work is over, they take input again.
        QTest::keyClicks(grid->viewport(), QStringLiteral("7"));
        QCOMPARE(QString::fromStdString(grid->gridModel()->cells().text(0, 0)),
                 QStringLiteral("7"));
    }

    // Closing the main window, as the window manager asks, stops the work and
    // closes the window once the work has stopped: nothing is taken, saved or
    // copied back from the editor. The editor's edit is asked about first,
    // once the work has stopped, and answered "Не сохранять" (a save asks
    // before it starts whether the edit goes in, "Не переносить").
    void closingTheMainWindowStopsTheWork_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::newRow("a load") << "MOpen"
                                << "no writer";
        QTest::newRow("a save as") << "MSaveAs"
                                   << "stalled";
    }
    void closingTheMainWindowStopsTheWork()
    {
        QFETCH(QString, action);
        QFETCH(QString, kind);
        open(file("large.txt"));
        const Rows rows = rowsOf(main->SGMain());
        trigger(main, "MEdit");
        QVERIFY(editor->SGEdit()->model()->setData(editor->SGEdit()->model()->index(0, 0),
                                                   QStringLiteral("9")));
        whenShown([&](QWidget*) {
            main->windowHandle()->close();
            return true;
        });
        fileAnswers.push_back(target(kind));
        // A save first asks whether the editor's edit goes into the matrix.
        const bool save = action == "MSaveAs";
        if (save) answer("Не переносить");
        answer("Не сохранять");
        trigger(main, qPrintable(action));

        QVERIFY(stepDone);
        QVERIFY(!LongWork::running());
        QTRY_VERIFY(!main->isVisible());
        QCOMPARE(rowsOf(main->SGMain()), rows);
        QCOMPARE(main->FileName(), file("large.txt"));
        QCOMPARE(shown.size(), std::size_t(save ? 2 : 1));
        QCOMPARE(shown.back().kind, dialogs::Shown::Question);
        QVERIFY(shown.back().text.startsWith(QStringLiteral("Сохранить изменения")));
        QVERIFY(answers.empty());
    }

    // A copy of a block larger than a million cells runs as long work; one
    // whose text would pass 512 MB is refused with its size, and "Отмена"
    // stops it with nothing copied and no box.
    void aHugeCopyIsLongWorkAndRefused_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("let run") << false;
        QTest::newRow("cancelled") << true;
    }
    void aHugeCopyIsLongWorkAndRefused()
    {
        QFETCH(bool, cancelled);
        constexpr int order = 16400; // two bytes a cell: 537 920 000 bytes
        TStringGrid* grid = main->SGMain();
        grid->change([](symmatrix::StringGrid& cells) {
            cells = symmatrix::StringGrid::ofZeros(order, order);
        });
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        grid->setFocus();
        grid->selectAll();
        const auto quiet = withNoQuietTime();
        whenShown([&](QWidget* dialog) { return cancelled ? pressCancel(dialog) : true; });
        QTest::keySequence(grid, QKeySequence::Copy);
        QVERIFY(stepDone);
        QVERIFY(!LongWork::running());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        if (cancelled) {
            QVERIFY(shown.empty());
            return;
        }
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Error);
        QCOMPARE(shown[0].text,
                 QString::fromStdString(symmatrix::reportText(
                     blocks::tooLargeBlockMessage(2 * std::uint64_t(order) * order))));
    }

    // Emptying and putting back a block of more than a million cells runs
    // as long work on the editor's cells, and leaves them exact.
    void aLargeBlockChangesAsLongWork()
    {
        constexpr int order = 1500;
        TStringGrid* main_ = main->SGMain();
        main_->change([](symmatrix::StringGrid& cells) {
            cells = symmatrix::StringGrid::ofZeros(order, order);
            for (int r = 0; r < order; r += 7)
                cells.setText(r, r, r % 2 ? "x" : "-5");
        });
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        const Rows before = rowsOf(grid);
        grid->setFocus();
        grid->selectAll();
        QTest::keySequence(grid, QKeySequence::Delete);
        QVERIFY(!grid->gridModel()->busy());
        QCOMPARE(grid->gridModel()->cells().text(order - 1, order - 1), std::string());
        QCOMPARE(grid->gridModel()->cells().text(7, 7), std::string());
        QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(rowsOf(grid) == before);
        QTest::keyClick(grid, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(grid->gridModel()->cells().text(7, 7), std::string());
        QVERIFY(shown.empty());
    }

    // "Отмена" stops a Delete of a large block in the editor with every cell
    // as it was and no step in the history.
    void aStoppedDeleteLeavesTheCells()
    {
        constexpr int order = 10000;
        main->SGMain()->change([](symmatrix::StringGrid& cells) {
            cells = symmatrix::StringGrid::ofZeros(order, order);
            cells.setText(order - 1, order - 1, "7");
            cells.setText(1, 0, "abc");
        });
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        grid->selectRect({1, 0, order - 1, order});
        const auto quiet = withNoQuietTime();
        whenShown([&](QWidget* dialog) { return pressCancel(dialog); });
        QTest::keySequence(grid, QKeySequence::Delete);
        QVERIFY(stepDone);
        QVERIFY(!LongWork::running());
        const symmatrix::StringGrid& cells = grid->gridModel()->cells();
        QCOMPARE(cells.text(1, 0), std::string("abc"));
        QCOMPARE(cells.text(order - 1, order - 1), std::string("7"));
        QCOMPARE(cells.text(order / 2, order / 2), std::string("0"));
        QCOMPARE(editor->history()->count(), 0);
        QVERIFY(!editor->hasEdits());
        QVERIFY(shown.empty());
    }

    void aSaveIntoAPipeNobodyReadsFailsAtOnce()
    {
        open(file("m3.txt"));
        const QString pipe = makePipe(QStringLiteral("no-reader.fifo"));
        fileAnswers.push_back(pipe);
        trigger(main, "MSaveAs");

        QVERIFY2(!watchdogFired, "the save waited for a reader");
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Error);
        std::exception_ptr failure;
        try {
            symmatrix::SaveMatrix(localPath(pipe), main->SGMain()->gridModel()->cells());
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(shown[0].text, Application::errorText(failure));
        QCOMPARE(main->FileName(), file("m3.txt"));
        QVERIFY(isPipe(pipe));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<LongWorkTest>(argc, argv);
}

#include "test_long_work.moc"

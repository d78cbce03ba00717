// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The windows as a user drives them: real windows drawn offscreen, menu
// actions triggered by name, dialogs answered through the dialog seam.
//
// This binary is linked with open() wrapped, so that a test can remove a file
// at the very moment the program opens it.

#include "forms/grid_fitting.h"
#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include "errors/errors.h"
#include "matrix/umatr.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <cstdarg>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// The file that the next open() of its name removes just before it opens.
std::mutex removalLock;
// An empty string means no removal is armed. The name is compared byte for byte with the path that
// open() receives, so it must be spelled as the program will spell it. Read and write it only
// while holding removalLock.
std::string removeOnOpen;

// Arms one removal, replacing any name armed before. The file stays in place until the matching
// open(), so an existence check made earlier still finds it.
void removeWhenOpened(const QString& path)
{
    const std::lock_guard lock(removalLock);
    removeOnOpen = guitest::localPath(path);
}

// The caption is taken by value, so removing the ampersands changes a copy and leaves the action's
// own text alone. "&Abc" and "A&bc" both come out as "Abc", wherever the access letter sits.
QString plain(QString caption)
{
    return caption.remove(u'&');
}

// Passes an expected message through symmatrix::reportText, so that a test compares what a box
// shows with the reported form of the text and not with the raw library message.
QString reported(const std::string& message)
{
    return QString::fromStdString(symmatrix::reportText(message));
}

} // namespace

extern "C" {
// With the linker's wrap option, calls to open() are bound to __wrap_open, and __real_open names
// the original function. Both need C linkage, because the linker matches the plain symbol names.
int __real_open(const char* path, int flags, ...);

// Stands in for open() and passes the call on unchanged, apart from removing the armed file first.
// The signature has to stay that of open(), since callers are compiled against the system header.
int __wrap_open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    // The third argument exists only when a file may be created, and reading it otherwise is
    // undefined. O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared: a test
    // for nonzero would take a plain directory open for one that carries a mode.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, unsigned));
        va_end(args);
    }
    {
        // The inner block releases the lock before the real open, so an open that blocks does not
        // hold up other threads. The comparison, the removal and the disarming happen under one
        // lock, so two threads can't both act on the same armed name.
        const std::lock_guard lock(removalLock);
        if (!removeOnOpen.empty() && removeOnOpen == path) {
            ::unlink(path);
            // Disarmed after one use, so a later open of the same name, for instance by a save
            // that creates it again, goes through untouched.
            removeOnOpen.clear();
        }
    }
    // The mode is passed every time. It is 0 when the caller gave none, and open() ignores it when
    // the flags create no file.
    return __real_open(path, flags, mode);
}
}

using guitest::readFile;
using guitest::rowTexts;
using guitest::trigger;
using guitest::writeFile;

// Each test function, and each data row of one, runs between init() and cleanup(), so it gets
// newly started windows and files. The tests share one pattern: queue the answers in fileAnswers,
// trigger a menu action by its object name, then read the outcome from the grids, from shown (the
// boxes told) and from fileDialogs (the file dialogs asked for). A _data function runs before
// init(), so it may build paths with file() but can't rely on the windows.
class WindowsTest : public guitest::WindowTest {
    Q_OBJECT

    void typeSize(const QString& text)
    {
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->clear();
        // The text goes in as one block, without key presses. That is how the row "4x" gets a
        // letter into a field that drops letters typed on the keyboard.
        edit->insert(text);
    }
    void pressOK()
    {
        QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
    }

private slots:
    void init()
    {
        startWindows();
        // Rows 1, 3 and 4 read the same in both directions; rows 2 and 5 do not. Tests that
        // process this file expect exactly "1, 3, 4, ". The file is written anew for each test,
        // since a test may save over it.
        writeFile(file("m5.txt"), "5\n1 2 3 2 1\n1 2 3 4 5\n0 0 0 0 0\n7 8 9 8 7\n1 1 1 1 2\n");
        writeFile(file("bad.txt"), "2\n1 2\n3 x\n");
    }

    void cleanup()
    {
        // A failed check returns from the test at once, possibly with a removal still armed.
        // Replacing the name here keeps it from reaching the next test.
        removeWhenOpened(QString());
        endWindows();
    }

    void startsAsDesigned()
    {
        QCOMPARE(main->windowTitle(), QStringLiteral("Задание 3"));
        TStringGrid* grid = main->SGMain();
        QCOMPARE(grid->size(), QSize(912, 638));
        // rowTexts joins the cells of a row with bars, so "||" is a row of three empty cells, and
        // three such rows are the blank matrix of order 3 that the program starts with.
        QCOMPARE(rowTexts(grid), QStringList({"||", "||", "||"}));
        QCOMPARE(grid->colWidth(), 302);
        QCOMPARE(grid->rowHeight(), 210);
        QCOMPARE(grid->fontSize(), 128);
        QCOMPARE(grid->font().family(), QStringLiteral("Arial"));
        QVERIFY(grid->font().bold());
        QVERIFY(grid->editTriggers() == QAbstractItemView::NoEditTriggers);
        QVERIFY(!editor->isVisible());
        QVERIFY(!sizeDialog->isVisible());
        QCOMPARE(main->FileName(), QString());
    }

    // Checks the captions in order, and that the access letters are unique within each menu and
    // along the menu bar. A letter used twice would make the key ambiguous for the user.
    void menuAsDesigned()
    {
        const QList<QPair<QString, QStringList>> expected = {
            {"Файл", {"Создать", "Открыть", "Сохранить", "Сохранить как..."}},
            {"Обработка", {"Начать обработку", "Редактирование матрицы", "Очистить матрицу"}},
            {"Помощь", {"О программе"}},
        };
        const QList<QAction*> menus = main->menuBar()->actions();
        // The counts are compared before the loop, so expected[m] stays within bounds. The count
        // of the items below guards the inner loop in the same way.
        QCOMPARE(menus.size(), expected.size());
        QSet<QChar> topLetters;
        for (int m = 0; m < menus.size(); ++m) {
            QCOMPARE(plain(menus[m]->text()), expected[m].first);
            // The access letter is the one after the ampersand. Lower case makes "A" and "a" count
            // as the same key, and a repeated letter leaves the set smaller than the number of
            // menus, which the last check catches.
            topLetters.insert(menus[m]->text().at(menus[m]->text().indexOf(u'&') + 1).toLower());
            const QList<QAction*> items = menus[m]->menu()->actions();
            QCOMPARE(items.size(), expected[m].second.size());
            QSet<QChar> letters;
            for (int i = 0; i < items.size(); ++i) {
                QCOMPARE(plain(items[i]->text()), expected[m].second[i]);
                QVERIFY(items[i]->shortcut().isEmpty());
                const int amp = items[i]->text().indexOf(u'&');
                // Without this check a caption lacking an ampersand would give -1, and its first
                // letter would be counted as if it were an access letter.
                QVERIFY2(amp >= 0, qPrintable(items[i]->text()));
                letters.insert(items[i]->text().at(amp + 1).toLower());
            }
            QCOMPARE(letters.size(), items.size());
        }
        QCOMPARE(topLetters.size(), menus.size());
    }

    // The cell sizes agree with the grid's side divided by the order in whole numbers, less 2. For
    // order 5, 912 / 5 is 182, which gives 180, and 638 / 5 is 127, which gives 125. For order
    // 10000 that would fall below zero, and the result stays at 1.
    void fittingFigures_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("font");
        QTest::newRow("3 by 3") << 3 << 302 << 210 << 128;
        QTest::newRow("5 by 5") << 5 << 180 << 125 << 76;
        QTest::newRow("1 by 1 takes the grid less 2") << 1 << 910 << 636 << 386;
        QTest::newRow("10000 by 10000 stays at 1") << 10000 << 1 << 1 << 1;
    }
    void fittingFigures()
    {
        QFETCH(int, order);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, font);
        // fitFor is called directly with the size that the main grid has at the start, so this
        // test covers the arithmetic alone and large orders cost nothing.
        const GridFit fit = fitFor(912, 638, order, order);
        QCOMPARE(fit.colWidth, width);
        QCOMPARE(fit.rowHeight, height);
        QCOMPARE(fit.fontSize, font);
    }

    void openAndProcess()
    {
        open(file("m3.txt"));
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|1", "0|5|7", "4|4|4"}));
        QCOMPARE(main->FileName(), file("m3.txt"));
        QCOMPARE(fileDialogs, QStringList{"OpenDialog"});
        trigger(main, "MProcBegin");
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Message);
        QCOMPARE(shown[0].caption, dialogs::applicationTitle());
        // Rows are numbered from 1, and the separator follows each number, the last one included.
        // Here 1 2 1 and 4 4 4 read the same both ways, while 0 5 7 does not.
        QCOMPARE(shown[0].text, QStringLiteral("Результат: 1, 3, "));
    }

    // symmatrix FILE opens FILE as a confirmed "Открыть" with that name would;
    // anything else on the command line opens nothing.
    void theCommandLineOpensOneFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("fileName");
        // An empty text means that no box may appear. The missing file and the bad file differ in
        // fileName: the missing one becomes the current name, while the bad one leaves the name
        // empty.
        QTest::addColumn<QString>("told");
        const QStringList empty{"||", "||", "||"};
        QTest::newRow("a matrix") << QStringList{file("m3.txt")}
                                  << QStringList{"1|2|1", "0|5|7", "4|4|4"} << file("m3.txt")
                                  << QString();
        QTest::newRow("after --") << QStringList{"--", file("m3.txt")}
                                  << QStringList{"1|2|1", "0|5|7", "4|4|4"} << file("m3.txt")
                                  << QString();
        QTest::newRow("a missing file")
            << QStringList{file("missing.txt")} << empty << file("missing.txt")
            << QStringLiteral("Такого файла нет!");
        QTest::newRow("a bad file") << QStringList{file("bad.txt")} << empty << QString()
                                    << QStringLiteral("Invalid numeric input.");
        QTest::newRow("two names")
            << QStringList{file("m3.txt"), file("m5.txt")} << empty << QString() << QString();
        QTest::newRow("an option") << QStringList{"--help"} << empty << QString() << QString();
    }

    void theCommandLineOpensOneFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, rows);
        QFETCH(QString, fileName);
        QFETCH(QString, told);
        openFromCommandLine(arguments);
        // The box may come only once the event loop runs, so an expected text is polled for. That
        // nothing appears can't be polled for, so the other rows give a late box 50 ms to show
        // itself before the count is checked.
        if (!told.isEmpty())
            QTRY_COMPARE(lastText(), told);
        else
            QTest::qWait(50);
        QCOMPARE(rowTexts(main->SGMain()), rows);
        QCOMPARE(main->FileName(), fileName);
        QCOMPARE(int(shown.size()), told.isEmpty() ? 0 : 1);
        // A name from the command line is opened without asking the file dialog, which
        // openAndProcess, by contrast, expects to see once.
        QVERIFY(fileDialogs.isEmpty());
    }

    // Menus in a typewriter font read badly; the build brings a proportional one.
    void theMenuFontIsProportional()
    {
        // QFontInfo describes the font that is really in use, while QFont describes the one asked
        // for. A substitute picked by the font system is therefore caught, and the failure message
        // names its family.
        QVERIFY2(!QFontInfo(main->menuBar()->font()).fixedPitch(),
                 qPrintable(QFontInfo(main->menuBar()->font()).family()));
    }

    void openFitsAndClearKeepsTheFit()
    {
        open(file("m5.txt"));
        TStringGrid* grid = main->SGMain();
        QCOMPARE(grid->ColCount(), 5);
        QCOMPARE(grid->colWidth(), 180);
        QCOMPARE(grid->rowHeight(), 125);
        QCOMPARE(grid->fontSize(), 76);
        trigger(main, "MProcBegin");
        QCOMPARE(lastText(), QStringLiteral("Результат: 1, 3, 4, "));
        trigger(main, "MClear");
        // Clearing empties the 25 cells but keeps the order, the font size and the current file
        // name, so a later save would go to the same file.
        QCOMPARE(rowTexts(grid), QStringList(5, "||||"));
        QCOMPARE(grid->fontSize(), 76);
        QCOMPARE(main->FileName(), file("m5.txt"));
    }

    void aMissingFileIsToldAndBecomesTheCurrentName()
    {
        const QString missing = file("missing.txt");
        open(missing);
        QCOMPARE(lastText(), QStringLiteral("Такого файла нет!"));
        QCOMPARE(shown.back().kind, dialogs::Shown::Message);
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"||", "||", "||"}));
        QCOMPARE(main->FileName(), missing);
        trigger(main, "MSave");
        // Saving needs no second dialog, because the missing name is already current, and it
        // creates the file. Empty cells are written as 0, each row starts with a space, and lines
        // end with a carriage return and a line feed.
        QCOMPARE(readFile(missing), QByteArray("3\r\n 0 0 0\r\n 0 0 0\r\n 0 0 0\r\n"));
        QCOMPARE(fileDialogs, QStringList{"OpenDialog"});
    }

    // Files anyone could hand a user: each is told plainly in a box, and the
    // matrix stays as it was. A name that names no file becomes the current
    // one, as a missing file's does; a failed load keeps the current file, so
    // that the next save does not write the old matrix over the file that
    // failed, which stays as it was.
    void failedOpensAreToldPlainly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");   // written to name first, unless null
        QTest::addColumn<bool>("removedOnOpen"); // between the existence check and the load
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        using symmatrix::tooLargeOrderMessage;
        // The enum values are turned into int so that they fit the "kind" column. Error stands for
        // a load that failed, Message for a name under which no file was found.
        const int error = int(dialogs::Shown::Error);
        const int message = int(dialogs::Shown::Message);
        QTest::addColumn<QString>("details");
        QTest::newRow("a bad number")
            << "bad.txt" << QByteArray("2\n1 2\n3 x\n") << false << error
            << "Invalid numeric input." << QStringLiteral("Строка 3, столбец 3 файла «bad.txt».");
        QTest::newRow("a byte order mark among the cells")
            << "mark.txt" << QByteArray("2\n 1 2\n \xEF\xBB\xBF 3 4\n") << false << error
            << "Invalid numeric input." << QStringLiteral("Строка 3, столбец 2 файла «mark.txt».");
        QTest::newRow("an order too large for memory")
            << "order-above.txt" << QByteArray::number(testutil::refusedOrder) << false << error
            << reported(tooLargeOrderMessage(testutil::refusedOrder)) << QString();
        QTest::newRow("order 2147483647")
            << "order-max.txt" << QByteArray("2147483647\n") << false << error
            << reported(tooLargeOrderMessage(2147483647)) << QString();
        QTest::newRow("a folder") << "folder" << QByteArray() << false << message
                                  << "Такого файла нет!" << QString();
        // 300 characters are more than the 255 bytes that common file systems allow for one name,
        // so no such file can exist and the name is told as a missing file.
        QTest::newRow("a name too long") << QString(300, u'n') << QByteArray() << false << message
                                         << "Такого файла нет!" << QString();
        // The existence check passes, and the file disappears at open(). The load then reports an
        // error, so unlike the missing file this one does not become the current name.
        QTest::newRow("removed between the check and the load")
            << "removed.txt" << QByteArray("1\n5\n") << true << error << "File not found."
            << QString();
    }
    void failedOpensAreToldPlainly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, removedOnOpen);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, details);
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder")));
        const QString path = file(name);
        // A null array means that nothing is written, which isNull() tells apart from an empty
        // file. The folder and the overlong name depend on this, since writing to either would
        // fail.
        if (!bytes.isNull()) writeFile(path, bytes);
        // A good file is opened first, so that there is a matrix and a current name to be kept
        // when the second open fails.
        open(file("m3.txt"));

        // Armed only now, directly before the open under test, so that no earlier step can use up
        // the removal.
        if (removedOnOpen) removeWhenOpened(path);
        open(path);
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(int(shown.back().kind), kind);
        QCOMPARE(shown.back().caption, dialogs::applicationTitle());
        QCOMPARE(lastText(), message);
        QCOMPARE(shown.back().details, details);
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|1", "0|5|7", "4|4|4"}));
        const bool nameTaken = kind == dialogs::Shown::Message;
        QCOMPARE(main->FileName(), nameTaken ? path : file("m3.txt"));
        // When the name was taken, the current file is now the folder or the overlong name, so the
        // save checked below would have nowhere to go.
        if (nameTaken) return;
        trigger(main, "MSave");
        // The save has to reach m3.txt and leave its bytes as they were. The checks after it show
        // that the failed file kept its contents and that the removed one was not created again.
        QCOMPARE(readFile(file("m3.txt")), guitest::sample3);
        QCOMPARE(QFileInfo::exists(path), !removedOnOpen);
        QCOMPARE(readFile(path), removedOnOpen ? QByteArray() : bytes);
    }

    void saveRightAfterStartAsksForANameOnce()
    {
        const QString target = file("first.txt");
        // The answer is queued before the action is triggered, because the dialog is asked and
        // answered inside that call.
        fileAnswers.push_back(target);
        trigger(main, "MSave");
        QCOMPARE(fileDialogs, QStringList{"SaveDialog"});
        // The preset name can still be read here, because the answer came through the seam and the
        // dialog itself was not operated.
        QCOMPARE(main->SaveDialog()->selectedFiles().value(0).section(u'/', -1),
                 QStringLiteral("new.txt"));
        QVERIFY(main->SaveDialog()->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(main->SaveDialog()->defaultSuffix(), QString());
        QCOMPARE(readFile(target), QByteArray("3\r\n 0 0 0\r\n 0 0 0\r\n 0 0 0\r\n"));
        QCOMPARE(main->FileName(), target);
        open(file("m3.txt"));
        QCOMPARE(main->FileName(), file("m3.txt"));
        // The second save goes to a name that already exists and asks nothing further. The MSave
        // after it adds no entry to fileDialogs, since MSaveAs made the target current.
        fileAnswers.push_back(target);
        trigger(main, "MSaveAs");
        trigger(main, "MSave");
        QCOMPARE(fileDialogs, QStringList({"SaveDialog", "OpenDialog", "SaveDialog"}));
        QCOMPARE(readFile(target), readFile(file("m3.txt")));
    }

    void cancelledDialogsChangeNothing()
    {
        open(file("m3.txt"));
        // An empty optional stands for a dialog that the user cancelled.
        fileAnswers.push_back(std::nullopt);
        trigger(main, "MOpen");
        fileAnswers.push_back(std::nullopt);
        trigger(main, "MSaveAs");
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|1", "0|5|7", "4|4|4"}));
        QCOMPARE(main->FileName(), file("m3.txt"));
        QVERIFY(shown.empty());
    }

    // A save that fails tells why, keeps the matrix and the current file, and
    // leaves no file under the name it was given.
    void failedSavesKeepTheCurrentName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed"); // into the editor's cell 2 of row 1 first, unless null
        QTest::addColumn<QString>("message");
        QTest::newRow("a missing folder") << "no-folder/x.txt" << QString() << "Invalid filename.";
        // A space separates cells in the file, so "1 2" would be read back as two cells. The
        // message takes the column first and then the row: (1, 0) is the second cell of the first
        // row.
        QTest::newRow("a cell that can't be read back")
            << "x.txt"
            << "1 2"
            << reported(symmatrix::unsavableCellMessage(1, 0, symmatrix::unwritableReason("1 2")));
    }
    void failedSavesKeepTheCurrentName()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        open(file("m3.txt"));
        if (!typed.isNull()) {
            trigger(main, "MEdit");
            QAbstractItemModel* cells = editor->SGEdit()->model();
            // A model index takes the row first and then the column, the reverse of the library's
            // order, so (0, 1) here is the cell that the message calls (1, 0).
            QVERIFY(cells->setData(cells->index(0, 1), typed));
            // Closing the editor copies its cells into the main matrix. Until then a save would
            // still write the old texts.
            editor->close();
        }
        // Taken after the edit, so that the later comparison shows the failed save kept the typed
        // text too, and not merely the loaded matrix.
        const QStringList rows = rowTexts(main->SGMain());

        fileAnswers.push_back(file(name));
        trigger(main, "MSaveAs");
        QCOMPARE(shown.size(), size_t(1));
        QCOMPARE(shown.back().kind, dialogs::Shown::Error);
        QCOMPARE(lastText(), message);
        QCOMPARE(main->FileName(), file("m3.txt"));
        QCOMPARE(rowTexts(main->SGMain()), rows);
        QVERIFY(!QFileInfo::exists(file(name)));
    }

    void aboutBox()
    {
        trigger(main, "MAbout");
        QCOMPARE(shown.back().kind, dialogs::Shown::About);
        QCOMPARE(shown.back().caption, QStringLiteral("О порграмме"));
        const QStringList lines = shown.back().text.split(u'\n');
        // Six lines are required, but the first two are not compared with any text. Only the rule
        // of 36 underscores and the three lines of the task are held to exact wording.
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[2], QString(36, u'_'));
        QCOMPARE(lines[3], QStringLiteral("Текст задания: дана целочисленная квадратная "));
        QCOMPARE(lines[4], QStringLiteral("матрица порядка n. Найти номера строк, элементы"));
        QCOMPARE(lines[5], QStringLiteral("которых образуют симметричные последовательности"));
    }

    void theRealOpenDialogAnswers()
    {
        // Without the hook the program's own QFileDialog runs, so this test covers the path that
        // the other tests replace with queued answers.
        hooks.fileDialog = nullptr;
        const QString path = file("m5.txt");
        bool answered = false;
        // Triggering MOpen blocks while the dialog is open, so the steps are queued beforehand and
        // run inside the dialog's event loop. Capturing the locals by reference is sound, because
        // the trigger returns before they go out of scope.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = main->OpenDialog();
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Открытие файла"));
            QCOMPARE(dialog->nameFilters(), QStringList{"Текстовые файлы (*.txt)"});
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(path);
            // A failed check inside the lambda leaves only the lambda. This flag tells the test
            // itself that the steps were reached, and it is set before Return closes the dialog.
            answered = true;
            QTest::keyClick(name, Qt::Key_Return);
        });
        trigger(main, "MOpen");
        QVERIFY(answered);
        QCOMPARE(main->SGMain()->ColCount(), 5);
        QCOMPARE(main->FileName(), path);
    }

    void resizingRefits()
    {
        main->resize(main->width() + 300, main->height());
        // The grid widens with the window from 912 to 1212. A third of that is 404, less 2 is 402.
        // The resize may be delivered later by the event loop, hence the polling.
        QTRY_COMPARE(main->SGMain()->colWidth(), 402);
    }

    void theModelsBehave()
    {
        // Both watch from the start, the editor's reset as it opens included.
        QAbstractItemModelTester tester(main->SGMain()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester editTester(editor->SGEdit()->model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        open(file("m5.txt"));
        trigger(main, "MClear");
        // Clearing counts as an unsaved change, so the next open asks about it. The answer has to
        // be queued before that open.
        answer("Не сохранять"); // the clear was only for the models to watch
        open(file("m3.txt"));
        trigger(main, "MEdit");
        QVERIFY(editor->SGEdit()->model()->setData(editor->SGEdit()->model()->index(1, 1),
                                                   QStringLiteral("x")));
        // Blocks pasted, emptied, undone and redone.
        editor->SGEdit()->selectRect({1, 1, 1, 1});
        // Tabs separate cells and line breaks separate rows. The block is 3 wide and starts at the
        // second column of a matrix of order 3, so it reaches past the last column.
        QGuiApplication::clipboard()->setText(QStringLiteral("1\t2\t3\n4\t5\t6\n"));
        editor->pasteBlock();
        editor->SGEdit()->selectRect({0, 0, 2, 3});
        editor->clearSelected();
        // Two undos followed by one redo make the model report changes in both directions, with
        // the tester watching each of them.
        editor->history()->undo();
        editor->history()->undo();
        editor->history()->redo();
        editor->close();
    }

    // Only the editor's cells take what is typed; each cell taken is told to
    // the views, and what is refused changes nothing.
    void onlyTheEditorTakesTyping()
    {
        QAbstractItemModel* matrix = main->SGMain()->model();
        QVERIFY(!(matrix->flags(matrix->index(1, 2)) & Qt::ItemIsEditable));
        QVERIFY(!matrix->setData(matrix->index(1, 2), QStringLiteral("7")));
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"||", "||", "||"}));

        trigger(main, "MEdit");
        QAbstractItemModel* edited = editor->SGEdit()->model();
        QVERIFY(edited->flags(edited->index(1, 2)) & Qt::ItemIsEditable);
        // The spy is attached after the editor has opened, so what the model reports while it is
        // being filled does not count.
        QSignalSpy changed(edited, &QAbstractItemModel::dataChanged);
        // Only the edit role, which is setData's default, writes a cell. The display role is
        // refused even for a cell that can be edited.
        QVERIFY(!edited->setData(edited->index(1, 2), QStringLiteral("7"), Qt::DisplayRole));
        // Row 3 lies just past the end of an order 3 matrix, so the index is invalid and must be
        // refused without a signal.
        QVERIFY(!edited->setData(edited->index(3, 0), QStringLiteral("7")));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(rowTexts(editor->SGEdit()), QStringList({"||", "||", "||"}));
        QVERIFY(edited->setData(edited->index(1, 2), QStringLiteral("7")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].value<QModelIndex>(), edited->index(1, 2));
        QCOMPARE(changed[0][1].value<QModelIndex>(), edited->index(1, 2));
        // The view paints from the display role and the cell's line edit reads the edit role. Both
        // change with the text, so both are named.
        QCOMPARE(changed[0][2].value<QList<int>>(), QList<int>({Qt::DisplayRole, Qt::EditRole}));
        QCOMPARE(rowTexts(editor->SGEdit()), QStringList({"||", "||7", "||"}));
    }

    // Each window's grid goes before the model it shows.
    void theGridsGoBeforeTheirModels()
    {
        QStringList gone;
        for (TStringGrid* grid : {main->SGMain(), editor->SGEdit()}) {
            const QString name = grid->objectName();
            // The name is copied into the lambda, because by the time destroyed is emitted the
            // grid is partly torn down and should not be asked for it. The list itself is captured
            // by reference and outlives endWindows().
            connect(grid, &QObject::destroyed, this, [&gone, name] { gone << name; });
            connect(grid->gridModel(), &QObject::destroyed, this,
                    [&gone, name] { gone << name + " model"; });
        }
        // cleanup() calls this again afterwards, so endWindows() has to bear being called twice.
        // The order expected below also fixes that the editor goes before the main window.
        endWindows();
        QCOMPARE(gone, QStringList({"SGEdit", "SGEdit model", "SGMain", "SGMain model"}));
    }

    // The size dialog.

    void sizeDialogAsDesigned()
    {
        QCOMPARE(sizeDialog->windowTitle(), QStringLiteral("Изенение размера матрицы"));
        QCOMPARE(sizeDialog->size(), QSize(380, 130));
        // Equal minimum and maximum sizes mean that the user can't resize the dialog.
        QCOMPARE(sizeDialog->minimumSize(), sizeDialog->maximumSize());
        auto* ok = sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK"));
        QCOMPARE(ok->text(), QStringLiteral("ОК"));
        // Qt presses a dialog's default button on Return. With both properties off, this button is
        // not pressed that way.
        QVERIFY(!ok->isDefault() && !ok->autoDefault());
        QCOMPARE(sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"))->text(),
                 QStringLiteral("5"));
    }

    void sizeDialogTakesOnlyDigitsAndBackspace()
    {
        trigger(main, "MNew");
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->setFocus();
        // The field starts with text in it. With all of it selected, the first digit typed
        // replaces the old text instead of joining it.
        edit->selectAll();
        // The letters, the hyphen and the space are dropped one by one, which leaves "12".
        QTest::keyClicks(edit, QStringLiteral("1a- 2b"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        // Cursor keys still work: the 9 typed after Left goes in front of the 1 and gives "91".
        QTest::keyClick(edit, Qt::Key_Left);
        QTest::keyClicks(edit, QStringLiteral("9"));
        QCOMPARE(edit->text(), QStringLiteral("91"));
    }

    // "Создать" empties the matrix at once; "ОК" gives it the order typed,
    // empty and fitted, and hides the dialog. A text that is no order is told,
    // and the dialog stays with the matrix as it was. This is the one test
    // that holds the order's message to its exact text.
    void newGivesAnEmptyMatrixOfTheOrder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("colWidth");
        QTest::addColumn<QString>("message");
        const QStringList emptied{"||", "||", "||"};
        QTest::newRow("5") << "5" << QStringList(5, "||||") << 180 << QString();
        // Order 0 is raised to 1. The list with one empty string is a single row with a single
        // empty cell, as wide as the grid less 2.
        QTest::newRow("0 gives 1 by 1") << "0" << QStringList{""} << 910 << QString();
        QTest::newRow("empty") << "" << emptied << 302 << "'' is not a valid integer value.";
        // The largest 32-bit signed integer is 2147483647. This text is one above it, so it is
        // told as no integer at all, not as an order too large.
        QTest::newRow("above int32")
            << "2147483648" << emptied << 302 << "'2147483648' is not a valid integer value.";
        QTest::newRow("pasted letters")
            << "4x" << emptied << 302 << "'4x' is not a valid integer value.";
        // 65536 squared is 4294967296 cells, which at one byte each already fills 4 GiB. Whatever
        // the matrix needs besides takes it over the limit that the tests assume.
        QTest::newRow("too large for memory")
            << "65536" << emptied << 302
            << "Порядок матрицы 65536 слишком велик: матрице нужно 4,1 ГБ памяти, а есть 4,0 ГБ.";
    }
    void newGivesAnEmptyMatrixOfTheOrder()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, rows);
        QFETCH(int, colWidth);
        QFETCH(QString, message);
        open(file("m3.txt"));
        trigger(main, "MNew");
        QVERIFY(sizeDialog->isVisible());
        // The matrix is already empty while the dialog is still waiting, and it keeps its old
        // order until OK is pressed.
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"||", "||", "||"}));
        typeSize(text);
        pressOK();
        QCOMPARE(rowTexts(main->SGMain()), rows);
        QCOMPARE(main->SGMain()->ColCount(), int(rows.size()));
        QCOMPARE(main->SGMain()->colWidth(), colWidth);
        // A new matrix keeps the current file name, so the next plain save would write over the
        // file opened before.
        QCOMPARE(main->FileName(), file("m3.txt"));
        if (message.isEmpty()) {
            QVERIFY(shown.empty());
            QVERIFY(!sizeDialog->isVisible());
        } else {
            QCOMPARE(shown.size(), size_t(1));
            QCOMPARE(shown.back().kind, dialogs::Shown::Error);
            QCOMPARE(lastText(), message);
            QVERIFY(sizeDialog->isVisible());
        }
    }

    void closingTheDialogChangesNothingElse()
    {
        open(file("m5.txt"));
        trigger(main, "MNew");
        sizeDialog->close();
        // Closing without OK does not bring the old cells back: the matrix has been emptied, and
        // only its order of 5 is kept.
        QCOMPARE(rowTexts(main->SGMain()), QStringList(5, "||||"));
    }

    void theLastOpenerIsResized()
    {
        trigger(main, "MEdit");
        trigger(editor, "MChange");
        // Both windows use the one size dialog, and TargetGrid says which grid OK will resize.
        // Each opener sets it, so the later MNew takes the dialog over from the editor, whose grid
        // keeps its order of 3.
        QCOMPARE(TargetGrid, editor->SGEdit());
        trigger(main, "MNew");
        QCOMPARE(TargetGrid, main->SGMain());
        typeSize(QStringLiteral("4"));
        pressOK();
        QCOMPARE(main->SGMain()->ColCount(), 4);
        QCOMPARE(editor->SGEdit()->ColCount(), 3);
    }

    // The editor.

    void editorCopiesInAndOutWithZeros()
    {
        trigger(main, "MEdit");
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("Редактирование матрицы"));
        QCOMPARE(rowTexts(editor->SGEdit()), QStringList({"||", "||", "||"}));
        QVERIFY(editor->SGEdit()->editTriggers() != QAbstractItemView::NoEditTriggers);
        editor->close();
        QVERIFY(!editor->isVisible());
        // Empty cells become "0" when the editor closes, even though nothing was typed in it.
        // Opening and closing the editor therefore changes a blank matrix.
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"0|0|0", "0|0|0", "0|0|0"}));
    }

    // A copy for the editor that the memory can't hold is "Out of memory":
    // the editor stays closed and the main matrix as it was.
    void anEditorWithoutRoomForItsCopyStaysClosed()
    {
        writeFile(file("zeros.txt"), "3000\n"); // 9 MB of cells, all 0
        open(file("zeros.txt"));
        QCOMPARE(main->SGMain()->ColCount(), 3000);
        // 1 MiB of assumed room is far less than the 9 MB copy needs, while the matrix already
        // loaded stays where it is.
        symmatrix::assumeMemoryRoom(std::uint64_t(1) << 20);
        trigger(main, "MEdit");
        // Restored before the checks, because a failed check returns at once and would leave the
        // small limit in force for the tests that follow.
        symmatrix::assumeMemoryRoom(testutil::assumedRoom);
        QCOMPARE(lastText(), QStringLiteral("Out of memory."));
        QVERIFY(!editor->isVisible());
        QCOMPARE(main->SGMain()->ColCount(), 3000);
        QCOMPARE(main->SGMain()->gridModel()->cells().text(2999, 2999), "0");
    }

    // The blank 3 by 3 made zeros by the editor's close, then grown by the
    // size dialog: the editor's copy and its close touch only the corner's
    // rows, however large the order; with a text typed, the close's fill
    // takes no memory either, and succeeds where there is none.
    void anEditorOnAMatrixBlankButItsCornerStaysSmall()
    {
        trigger(main, "MNew");
        trigger(main, "MEdit");
        editor->close();
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"0|0|0", "0|0|0", "0|0|0"}));
        const int n = 30000;
        auto* size = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        // Growing to 30000 leaves zeros in the 3 by 3 corner and empty cells everywhere else,
        // about 900 million of them.
        size->setText(QString::number(n));
        sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
        QCOMPARE(main->SGMain()->ColCount(), n);
        // This reference is used through the editor's closes and a clear, so the model has to keep
        // the same grid object all that time and change it in place.
        const symmatrix::StringGrid& matrix = main->SGMain()->gridModel()->cells();
        QVERIFY(matrix.isEmpty(n - 1, n - 1));

        const auto before = std::int64_t(testutil::residentMiB());
        // The resident size may also shrink. Subtracting signed values then gives a negative
        // growth, where unsigned ones would wrap to a huge number and fail the checks.
        const auto grown = [&] { return std::int64_t(testutil::residentMiB()) - before; };
        trigger(main, "MEdit");
        QVERIFY(editor->isVisible());
        // A full copy at one byte a cell would take about 858 MiB, so the bound of 64 leaves room
        // for noise and still catches a copy of the whole matrix.
        QVERIFY(grown() < 64);
        editor->close();
        QVERIFY(!editor->isVisible());
        QVERIFY(grown() < 64);
        QCOMPARE(matrix.text(n - 1, n - 1), "0");
        QCOMPARE(matrix.text(2, 2), "0");

        trigger(main, "MClear");
        QVERIFY(matrix.allEmpty());
        trigger(main, "MEdit");
        QAbstractItemModel* cells = editor->SGEdit()->model();
        QVERIFY(cells->setData(cells->index(1, 1), QStringLiteral("x")));
        // Set only around the close, after the editor has made its copy, so the limit applies to
        // filling and copying back alone.
        symmatrix::assumeMemoryRoom(std::uint64_t(1) << 20);
        editor->close();
        symmatrix::assumeMemoryRoom(testutil::assumedRoom);
        QVERIFY(!editor->isVisible());
        QCOMPARE(matrix.text(1, 1), "x");
        QCOMPARE(matrix.text(n - 1, n - 1), "0");
        // This cell shares row 1 with the typed text, so a row that holds a text gets its zeros
        // too, as the untouched last row does.
        QCOMPARE(matrix.text(0, 1), "0");
        QVERIFY(grown() < 64);
    }

    void typedTextIsKeptAsTypedEvenMidEdit()
    {
        open(file("m3.txt"));
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        auto* model = grid->model();
        model->setData(model->index(0, 2), QString()); // emptied: comes back as "0"
        model->setData(model->index(1, 0), QStringLiteral("05"));
        grid->setFocus();
        grid->setCurrentIndex(model->index(2, 1));
        QTest::keyClicks(grid->viewport(), QStringLiteral("a")); // typing starts the cell editor
        // Qt places a cell's line edit inside the viewport, so finding one there shows that the
        // key press started editing.
        auto* cellEditor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(cellEditor);
        QTest::keyClicks(cellEditor, QStringLiteral("bc"));
        editor->close(); // while the cell is still being edited
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|0", "05|5|7", "4|abc|4"}));
        trigger(main, "MProcBegin");
        // The first row is now 1 2 0 and the second 05 5 7, so neither reads the same both ways.
        // Texts that are not numbers take part in the comparison like any others.
        QCOMPARE(lastText(), QStringLiteral("Результат: 3, ")); // 4 abc 4 reads the same both ways

        // A text that would not read back refuses the save, naming its cell;
        // "05" reads back and would save as it stands.
        const QByteArray before = readFile(file("m3.txt"));
        trigger(main, "MSave");
        QCOMPARE(lastText(), reported(symmatrix::unsavableCellMessage(
                                 1, 2, symmatrix::unwritableReason("abc"))));
        QCOMPARE(readFile(file("m3.txt")), before);
    }

    // The cell's line edit behaves as any line edit, while every keystroke
    // reaches the cell at once.
    void cellEditorTypesLikeALineEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        // Builds a list of key clicks with the cursor moves first and the typed text last. Keys
        // that have to follow the typing are added to the result by the caller.
        auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> moves,
                       const QString& typed) {
            QTestEventList list;
            for (const auto& [key, modifiers] : moves)
                list.addKeyClick(key, modifiers);
            list.addKeyClicks(typed);
            return list;
        };
        QTest::newRow("typed at the start")
            << "12" << keys({{Qt::Key_Home, {}}}, "ab") << "ab12" << 2;
        QTest::newRow("typed in the middle")
            << "12" << keys({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}}, "ab") << "1ab2" << 3;
        QTest::newRow("typed at the end") << "12" << keys({{Qt::Key_End, {}}}, "ab") << "12ab" << 4;
        // From the start, Right moves past the 1, and two shifted steps select "23". The x
        // replaces both digits, giving "1x45" with the cursor behind it, at 2.
        QTest::newRow("a selection typed over") << "12345"
                                                << keys({{Qt::Key_Home, {}},
                                                         {Qt::Key_Right, {}},
                                                         {Qt::Key_Right, Qt::ShiftModifier},
                                                         {Qt::Key_Right, Qt::ShiftModifier}},
                                                        "x")
                                                << "1x45" << 2;
        // With the cursor behind the 1, Delete takes the 2 and Backspace takes the 1, so "3" is
        // left with the cursor at 0.
        QTest::newRow("deleted in the middle") << "123"
                                               << keys({{Qt::Key_Home, {}},
                                                        {Qt::Key_Right, {}},
                                                        {Qt::Key_Delete, {}},
                                                        {Qt::Key_Backspace, {}}},
                                                       "")
                                               << "3" << 0;
        QTestEventList undone = keys({{Qt::Key_Home, {}}, {Qt::Key_Right, {}}}, "ab");
        // One undo takes back both letters, since they were typed in one run, and returns the
        // cursor to where the typing began.
        undone.addKeyClick(Qt::Key_Z, Qt::ControlModifier);
        QTest::newRow("typing undone") << "12" << undone << "12" << 1;
        // Selecting all and copying puts "-7" on the clipboard. Home drops the selection, so the
        // paste inserts in front of the old text instead of replacing it.
        QTestEventList pasted = keys({{Qt::Key_A, Qt::ControlModifier},
                                      {Qt::Key_C, Qt::ControlModifier},
                                      {Qt::Key_Home, {}}},
                                     "");
        pasted.addKeyClick(Qt::Key_V, Qt::ControlModifier);
        QTest::newRow("pasted at the start") << "-7" << pasted << "-7-7" << 2;
    }
    void cellEditorTypesLikeALineEdit()
    {
        QFETCH(QString, before);
        QFETCH(QTestEventList, keys);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        trigger(main, "MEdit");
        TStringGrid* grid = editor->SGEdit();
        const QModelIndex cell = grid->model()->index(1, 2);
        QVERIFY(grid->model()->setData(cell, before));
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto* line = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(line);
        QCOMPARE(line->text(), before);
        // The keys are sent one by one and the model is read after each. Checking only at the end
        // would miss a cell that is updated just when editing finishes.
        for (QTestEvent* key : keys) {
            key->simulate(line);
            // The library's text() takes the column first, so (2, 1) is the cell that the model
            // index names as (1, 2).
            QCOMPARE(QString::fromStdString(grid->gridModel()->cells().text(2, 1)), line->text());
        }
        QCOMPARE(line->text(), after);
        QCOMPARE(line->cursorPosition(), cursor);
        editor->close();
        QCOMPARE(QString::fromStdString(main->SGMain()->gridModel()->cells().text(2, 1)), after);
    }

    void aTypedCanonicalNumberEqualsALoadedOne()
    {
        open(file("m3.txt"));
        trigger(main, "MEdit");
        auto* model = editor->SGEdit()->model();
        model->setData(model->index(1, 2), QStringLiteral("0"));
        editor->close();
        trigger(main, "MProcBegin");
        // The second row becomes 0 5 0. It counts only if the typed "0" equals the "0" that was
        // loaded from the file.
        QCOMPARE(lastText(), QStringLiteral("Результат: 1, 2, 3, "));
    }

    void orderChangeInTheEditorKeepsTexts()
    {
        open(file("m3.txt"));
        trigger(main, "MEdit");
        trigger(editor, "MChange");
        typeSize(QStringLiteral("4"));
        pressOK();
        QCOMPARE(editor->SGEdit()->ColCount(), 4);
        QCOMPARE(main->SGMain()->ColCount(), 3); // only when the editor closes
        // The expected width is computed from the editor grid's own size, so it holds whatever
        // size that grid has.
        QCOMPARE(editor->SGEdit()->colWidth(),
                 fitFor(editor->SGEdit()->width(), editor->SGEdit()->height(), 4, 4).colWidth);
        editor->close();
        // The added row and column are empty in the editor and turn to zeros in the copy made on
        // closing, while the loaded texts keep their places.
        QCOMPARE(rowTexts(main->SGMain()),
                 QStringList({"1|2|1|0", "0|5|7|0", "4|4|4|0", "0|0|0|0"}));
    }

    // Without edits of its own, the editor opened again shows the matrix as
    // it is now, and nothing is asked (what it asks with edits is in the
    // tests of the edits).
    void reopeningShowsTheMatrixAgain()
    {
        trigger(main, "MEdit");
        // The main window can open a file while the editor is still up. The editor goes on holding
        // its old copy until MEdit is triggered again.
        open(file("m3.txt"));
        trigger(main, "MEdit");
        QCOMPARE(rowTexts(editor->SGEdit()), QStringList({"1|2|1", "0|5|7", "4|4|4"}));
        QVERIFY(shown.empty());
    }

    void closingTheEditorOverwritesAnOpenInTheMainWindow()
    {
        trigger(main, "MEdit");
        open(file("m5.txt"));
        QCOMPARE(main->SGMain()->ColCount(), 5);
        editor->close();
        // The editor still holds the blank matrix of order 3 that it copied before the open.
        // Closing it puts that copy, as zeros, over the five rows just loaded.
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"0|0|0", "0|0|0", "0|0|0"}));
    }

    void popupPoint_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QPoint>("expected");
        // For the mouse, the menu goes to the window's position plus the point clicked, 15 lower:
        // (130, 135). For the keyboard the clicked point plays no part, and the menu goes to (99,
        // 94).
        QTest::newRow("mouse") << int(QContextMenuEvent::Mouse) << QPoint(100 + 30, 80 + 40 + 15);
        QTest::newRow("keyboard") << int(QContextMenuEvent::Keyboard) << QPoint(100 - 1, 80 + 14);
    }
    void popupPoint()
    {
        QFETCH(int, reason);
        QFETCH(QPoint, expected);
        trigger(main, "MEdit");
        editor->move(100, 80);
        // A window system may carry out a move later, and the expected points are reckoned from
        // this position, so the test waits for it.
        QTRY_COMPARE(editor->pos(), QPoint(100, 80));
        TStringGrid* grid = editor->SGEdit();
        QContextMenuEvent request(QContextMenuEvent::Reason(reason), QPoint(30, 40),
                                  grid->viewport()->mapToGlobal(QPoint(30, 40)));
        // A request by mouse is sent to the viewport, where the pointer would be, and one by
        // keyboard to the grid itself. Both carry the same point, which shows that the reason
        // alone decides where the menu goes.
        QCoreApplication::sendEvent(
            reason == QContextMenuEvent::Mouse ? grid->viewport() : static_cast<QWidget*>(grid),
            &request);
        QTRY_VERIFY(editor->PMmain()->isVisible());
        QCOMPARE(editor->PMmain()->pos(), expected);
        QCOMPARE(editor->PMmain()->actions().value(0)->text(),
                 QStringLiteral("Изменить размерность"));
        // Hidden before the test ends, so that the open menu is not still up when cleanup() takes
        // the windows down.
        editor->PMmain()->hide();
    }
};

// The class is defined in this source file, so the moc output has to be included below it. Without
// that include its signals, slots and test functions would have no meta-object code to link with.
int main(int argc, char** argv)
{
    return windowTestMain<WindowsTest>(argc, argv);
}

#include "test_windows.moc"

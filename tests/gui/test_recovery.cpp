// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The recovery record in the program: a child program killed with SIGKILL
// after its edits, and a new one that offers its work back at start-up.

#include "forms/work_record.h"
#include "recovery/recovery_record.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace guitest;
using symmatrix::recovery::findRecords;

namespace {

// An order-n matrix file whose cell (c, r) holds r * n + c.
QByteArray matrixFile(int n)
{
    // The order stands alone on the first line, then one CRLF-ended line for each row with a space
    // before every number. For n = 5 the second row is " 5 6 7 8 9".
    QByteArray bytes = QByteArray::number(n) + "\r\n";
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            bytes += " " + QByteArray::number(r * n + c);
        bytes += "\r\n";
    }
    return bytes;
}

// What the child's edits leave: the main matrix and the editor's copy.
symmatrix::StringGrid editedMain(int n)
{
    // Built straight in a grid, without opening a file or a window, so it can be compared with
    // what the program restores. For n = 5, cell (1, 1) goes from 6 to 9 and cell (2, 0) from 2 to
    // "abc". These edits must stay the same as the first two in editThenWait.
    symmatrix::StringGrid grid(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            grid.setNumber(c, r, r * n + c);
    grid.setText(1, 1, "9");
    grid.setText(2, 0, "abc");
    return grid;
}

Rows expectedMain(int n)
{
    return testutil::rowsOf(editedMain(n));
}

// Adds the two edits made after the editor was reopened and never taken back, so this differs from
// expectedMain in two cells: for n = 5, 0 becomes -7 and 24 becomes empty. Cell (4, 4) needs n to
// be at least 5.
Rows expectedEditor(int n)
{
    symmatrix::StringGrid grid = editedMain(n);
    grid.setText(0, 0, "-7");
    grid.setText(4, 4, "");
    return testutil::rowsOf(grid);
}

// Writes through the grid's model, with no key events. Callers give the column first, as
// StringGrid does, while the model's index takes the row first, hence the swap below.
void typeInto(TStringGrid* grid, int col, int row, const char* text)
{
    GridModel* model = grid->gridModel();
    model->setData(model->index(row, col), QString::fromUtf8(text));
}

// The child: opens file, edits in the editor, takes the edits back, edits
// again and leaves the editor open; says "ready" once the record holds it
// all, and waits to be killed.
int editThenWait(const char* folder, const char* file)
{
    // Comes before the Application is built, because Qt picks its platform while constructing it.
    useOffscreenScreen();
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
    // locals that outlast app. The child's own arguments are not passed on.
    int argc = 1;
    char name[] = "symmatrix";
    char* argv[] = {name, nullptr};
    Application app(argc, argv);
    // What earlier children left is not this one's to answer.
    dialogs::TestHooks leave;
    // Takes the Escape choice for whatever is asked, so when a test runs two children the second
    // leaves the first one's record in place.
    leave.question = [](const dialogs::Shown& question) { return question.escapeAnswer; };
    dialogs::setTestHooks(&leave);
    ProgramWindows windows;
    // True means a record was restored, which would spoil the known starting state. The child then
    // exits before printing "ready", and the parent's check for that word fails.
    if (windows.recoverThenKeepRecord(folder, std::nullopt)) return 3;
    FormMain->openChosen(QString::fromUtf8(file));
    FormMain->MEditClick(nullptr);
    typeInto(FormEdit->SGEdit(), 1, 1, "9");
    typeInto(FormEdit->SGEdit(), 2, 0, "abc");
    // Closing the editor hands the first two edits to the main matrix. The two typed after it is
    // reopened stay in the editor alone, which lets the tests tell the two states apart.
    FormEdit->close();
    FormMain->MEditClick(nullptr);
    typeInto(FormEdit->SGEdit(), 0, 0, "-7");
    typeInto(FormEdit->SGEdit(), 4, 4, "");
    // Lets work queued by the edits run before the flush, so that the record on disk holds the
    // last of them when "ready" is printed.
    QCoreApplication::processEvents();
    WorkRecord::active()->recorder().flush();
    std::fputs("ready\n", stdout);
    // Standard output is a pipe here and therefore buffered; without this the parent would not see
    // the word and would wait until its timeout.
    std::fflush(stdout);
    // Keeps the process alive with its windows open, so that it ends by the kill and not by an
    // orderly close, which would remove the record.
    return app.exec();
}

} // namespace

// Most tests here share one order: write a matrix file, let a child edit it and be killed, queue
// the answers, then call startUp in this process and compare windows, questions and remaining
// records with what is expected.
class RecoveryTest : public WindowTest {
    Q_OBJECT

    // Each test's records in a folder of their own.
    std::string folder() const
    {
        // The name is that of the running test function, so the cases looped over inside one test
        // share a folder and must leave it without records for the next case.
        return localPath(file(QStringLiteral("state-%1").arg(QTest::currentTestFunction())));
    }

    // Runs the child on path and kills it with SIGKILL once it is ready.
    void killedAfterEdits(const QString& path)
    {
        QProcess child;
        // Starts this same executable again; main sees the flag and runs editThenWait instead of
        // the tests.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--edit-then-wait"), QString::fromStdString(folder()), path});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        // Output may come in pieces, so it is gathered until the whole word is there. The 60
        // seconds limit each wait for more output, and the loop also ends if the child exits
        // early.
        while (!said.contains("ready\n") && child.waitForReadyRead(60000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("ready\n"), child.readAllStandardError().constData());
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        // Shows that the signal ended the child; a return from its main, even with code 3, would
        // count as a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    // Returns true when a record was restored and false when the program starts as usual. The
    // questions are asked inside this call, so answers have to be queued before it. The argument
    // stands for a file named at start-up.
    bool startUp(const std::optional<QString>& named = std::nullopt)
    {
        return windows->recoverThenKeepRecord(folder(), named);
    }

    // Plain messages are gathered in shown too; only questions are kept, in the order they were
    // asked.
    std::vector<dialogs::Shown> questions() const
    {
        std::vector<dialogs::Shown> asked;
        for (const dialogs::Shown& s : shown)
            if (s.kind == dialogs::Shown::Question) asked.push_back(s);
        return asked;
    }

private slots:
    // Qt Test calls init before and cleanup after each test function, so every test begins with
    // new windows.
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    void restoreGivesBackEveryCellAndTheEditor()
    {
        const QString path = file(QStringLiteral("m5.txt"));
        writeFile(path, matrixFile(5));
        killedAfterEdits(path);
        // A file named at start-up competes with the record: restoring wins, and the question has
        // to say that this file will not be opened.
        const QString named = file(QStringLiteral("other.txt"));
        writeFile(named, sample3);
        answer("Восстановить");
        QVERIFY(startUp(named));

        QCOMPARE(questions().size(), std::size_t(1));
        const QString question = questions().front().text;
        QVERIFY(question.startsWith(
            QStringLiteral("Работа программы была прервана. Восстановить несохранённую матрицу?")));
        QVERIFY2(question.contains(QStringLiteral("«m5.txt»")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Последнее изменение: ")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Файл «other.txt», названный при запуске, тогда "
                                                  "открыт не будет.")),
                 qPrintable(question));
        QCOMPARE(questions().front().buttons,
                 (QStringList{QStringLiteral("Восстановить"), QStringLiteral("Удалить")}));

        // The main matrix holds only the edits taken back before the kill; the later two are
        // looked for in the editor below.
        QCOMPARE(rowsOf(main->SGMain()), expectedMain(5));
        QCOMPARE(main->FileName(), path);
        QVERIFY(main->hasUnsavedChanges()); // the close will ask
        QVERIFY(editor->isVisible());
        QCOMPARE(rowsOf(editor->SGEdit()), expectedEditor(5));
        QVERIFY(editor->hasEdits());
        // The record goes on as this program's own: no other start offers it.
        QVERIFY(findRecords(folder()).empty());
    }

    void removeStartsAsUsual()
    {
        const QString path = file(QStringLiteral("m5.txt"));
        writeFile(path, matrixFile(5));
        killedAfterEdits(path);
        answer("Удалить");
        QVERIFY(!startUp());
        // An empty matrix of order 3 is what a usual start shows, so nothing of the order 5 file
        // came through.
        QCOMPARE(rowsOf(main->SGMain()), (Rows{{"", "", ""}, {"", "", ""}, {"", "", ""}}));
        QVERIFY(!editor->isVisible());
        QVERIFY(findRecords(folder()).empty());
        QVERIFY(!main->hasUnsavedChanges());
    }

    void escapeLeavesItForTheNextStart()
    {
        const QString path = file(QStringLiteral("m5.txt"));
        writeFile(path, matrixFile(5));
        killedAfterEdits(path);
        answer("Escape");
        QVERIFY(!startUp());
        // Order 3 is the usual start, not the 5 of the record, and the record is still there to be
        // offered again.
        QCOMPARE(main->SGMain()->ColCount(), 3);
        QCOMPARE(findRecords(folder()).size(), std::size_t(1));
    }

    void severalAreOfferedNewestFirst()
    {
        const QString older = file(QStringLiteral("older.txt"));
        const QString newer = file(QStringLiteral("newer.txt"));
        writeFile(older, matrixFile(5));
        writeFile(newer, matrixFile(6));
        // The order of these two runs decides which record is newer.
        killedAfterEdits(older);
        killedAfterEdits(newer);
        // Answers are used in the order they are queued: Escape passes over the newer record, and
        // the next question, about the older one, is answered with restore.
        answer("Escape");
        answer("Восстановить");
        QVERIFY(startUp());
        QCOMPARE(questions().size(), std::size_t(2));
        QVERIFY(questions()[0].text.contains(QStringLiteral("«newer.txt»")));
        QVERIFY(questions()[1].text.contains(QStringLiteral("«older.txt»")));
        // Order 5 belongs to older.txt; the passed-over newer.txt has order 6.
        QCOMPARE(rowsOf(main->SGMain()), expectedMain(5));
    }

    void aFileChangedSinceIsToldAndNotApplied()
    {
        const struct {
            const char* name;
            std::function<void(const QString&)> change;
            QString told;
        } cases[] = {
            {"rewritten", [](const QString& path) { writeFile(path, matrixFile(301)); },
             QStringLiteral("не восстановить: файл «m300.txt» изменился на диске с тех пор, как "
                            "матрица была открыта из него или сохранена в него, и записанные "
                            "изменения к нему не применить.")},
            {"removed", [](const QString& path) { QVERIFY(QFile::remove(path)); },
             QStringLiteral("не восстановить: файла «m300.txt» больше нет на диске, а записаны "
                            "лишь изменения к нему.")},
        };
        for (const auto& c : cases) {
            // Large enough to be kept against its file rather than as a copy.
            const QString path = file(QStringLiteral("%1/m300.txt").arg(QLatin1String(c.name)));
            // Each case has a directory of its own, so both can use the same file name and the
            // expected text can quote it.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            writeFile(path, matrixFile(300));
            killedAfterEdits(path);
            c.change(path);
            // Drops what the previous case showed, so that the count below covers this start
            // alone.
            shown.clear();
            answer("Удалить");
            QVERIFY(!startUp());
            QCOMPARE(questions().size(), std::size_t(1));
            // With the file changed or gone the recorded edits have nothing to apply to, so
            // removal is the only button offered.
            QCOMPARE(questions().front().buttons, QStringList{QStringLiteral("Удалить")});
            QVERIFY2(questions().front().text.contains(c.told),
                     qPrintable(questions().front().text));
            QVERIFY(findRecords(folder()).empty());
            // New windows for the next case, since a start-up is to be tried on windows that have
            // not been through one. The last pair is ended by cleanup.
            endWindows();
            startWindows();
        }
    }

    // A small matrix is kept whole: a file changed or gone since does not stop
    // its recovery, but the question says so, and what comes back is the
    // matrix as the program had it.
    void aFileChangedSinceIsToldAndTheProgramsMatrixComesBack()
    {
        const struct {
            const char* name;
            std::function<void(const QString&)> change;
            QString told;
        } cases[] = {
            {"rewritten", [](const QString& path) { writeFile(path, "3\n5 5 5\n5 5 5\n5 5 5\n"); },
             QStringLiteral("\n\nФайл «m5.txt» изменился на диске с тех пор, как матрица была "
                            "открыта из него или сохранена в него. «Восстановить» вернёт матрицу "
                            "такой, какой она была в программе, а не новое содержимое файла; "
                            "сохранение её в этот файл заменит его новое содержимое.")},
            {"removed", [](const QString& path) { QVERIFY(QFile::remove(path)); },
             QStringLiteral("\n\nФайла «m5.txt» больше нет на диске: он удалён или переименован "
                            "с тех пор, как матрица была открыта из него или сохранена в него. "
                            "«Восстановить» вернёт матрицу такой, какой она была в программе.")},
        };
        for (const auto& c : cases) {
            const QString path = file(QStringLiteral("%1/m5.txt").arg(QLatin1String(c.name)));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            writeFile(path, matrixFile(5));
            killedAfterEdits(path);
            c.change(path);
            shown.clear();
            answer("Восстановить");
            QVERIFY(startUp());
            QCOMPARE(questions().size(), std::size_t(1));
            const QString question = questions().front().text;
            QVERIFY2(question.contains(c.told), qPrintable(question));
            QVERIFY2(question.startsWith(QStringLiteral("Работа программы была прервана. "
                                                        "Восстановить несохранённую матрицу?")),
                     qPrintable(question));
            QCOMPARE(questions().front().buttons,
                     (QStringList{QStringLiteral("Восстановить"), QStringLiteral("Удалить")}));
            // The matrix expected is the edited one of order 5, although the file by now holds an
            // order 3 matrix of fives or does not exist.
            QCOMPARE(rowsOf(main->SGMain()), expectedMain(5));
            QCOMPARE(rowsOf(editor->SGEdit()), expectedEditor(5));
            QCOMPARE(main->FileName(), path);
            QVERIFY(main->hasUnsavedChanges());
            endWindows();
            // A restored record goes on as the running program's own and is not listed, so the
            // windows end first. Whatever is left is then removed, or the next case would be asked
            // about two records. removeRecord takes over each offer, hence the move.
            for (symmatrix::recovery::RecordOffer& left : findRecords(folder()))
                symmatrix::recovery::removeRecord(std::move(left));
            startWindows();
        }
    }

    // What the message says when the record can't be written: that no record
    // holds this run's work, or that the one on disk holds an earlier state.
    void aRecordFailureIsToldInRussian()
    {
        // The flag in each failure picks the wording: false when no record holds the work, true
        // when an earlier state is still on disk. The reason is quoted in brackets as it stands.
        const struct {
            symmatrix::recovery::RecordFailure failure;
            QString text;
        } cases[] = {
            {{"не создать папку «/home/u»: нет доступа", false},
             QStringLiteral("Несохранённую матрицу не удаётся записать для восстановления после "
                            "сбоя (не создать папку «/home/u»: нет доступа). Сохраните её в "
                            "файл.")},
            {{"не записать в папку «/s»: на диске нет места", true},
             QStringLiteral("Несохранённая матрица больше не записывается для восстановления "
                            "после сбоя (не записать в папку «/s»: на диске нет места): после "
                            "сбоя вернётся лишь её более раннее состояние. Сохраните её в "
                            "файл.")},
        };
        for (const auto& c : cases)
            QCOMPARE(WorkRecord::failureText(c.failure), c.text);
    }

    void withoutARecordTheStartAsksNothing()
    {
        QVERIFY(!startUp());
        QVERIFY(questions().empty());
        // A start with nothing to restore does not even create the records folder.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(folder())));
    }

    void aSaveRemovesTheRecord()
    {
        QVERIFY(!startUp());
        open(file(QStringLiteral("m3.txt")));
        trigger(main, "MEdit");
        typeInto(editor->SGEdit(), 0, 0, "8");
        QVERIFY(editor->close());
        QCoreApplication::processEvents();
        WorkRecord::active()->recorder().flush();
        const std::string record = WorkRecord::active()->recorder().path();
        // Without this check an empty path would let the last check pass, as no file exists under
        // an empty name.
        QVERIFY(!record.empty());
        trigger(main, "MSave");
        // The removal is waited for before the disk is looked at.
        WorkRecord::active()->recorder().flush();
        QVERIFY(!QFileInfo::exists(QString::fromStdString(record)));
    }

    void aRecordThatCantBeWrittenIsToldOnce()
    {
        const QString notAFolder = file(QStringLiteral("plain-file"));
        // A plain file in the middle of the path makes creating the folder fail for every user,
        // which withheld permissions would not do for root.
        writeFile(notAFolder, "x");
        QVERIFY(!windows->recoverThenKeepRecord(localPath(notAFolder) + "/state", std::nullopt));
        trigger(main, "MEdit");
        typeInto(editor->SGEdit(), 0, 0, "1");
        // The failure is told some time after the edit, so the check is repeated while events run.
        QTRY_VERIFY(!shown.empty());
        QCOMPARE(shown.back().kind, dialogs::Shown::Message);
        QCOMPARE(shown.back().text,
                 WorkRecord::failureText({"не создать папку «" + localPath(notAFolder) +
                                              "/state»: часть пути — не папка",
                                          false}));
        // A second edit gives the recorder another chance to fail. Events run on both sides of the
        // flush, so a second message would have arrived before the count is taken.
        typeInto(editor->SGEdit(), 1, 0, "2");
        QCoreApplication::processEvents();
        WorkRecord::active()->recorder().flush();
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), std::size_t(1));
    }

    void endingWithoutSavingRemovesTheRecord()
    {
        QVERIFY(!startUp());
        trigger(main, "MEdit");
        typeInto(editor->SGEdit(), 2, 2, "1");
        QCoreApplication::processEvents();
        WorkRecord::active()->recorder().flush();
        // The path is copied before the close, to be looked up on disk afterwards.
        const std::string record = WorkRecord::active()->recorder().path();
        QVERIFY(!record.empty());
        // Queued first because close asks about the unsaved matrix before it returns.
        answer("Не сохранять");
        QVERIFY(main->close());
        QVERIFY(!QFileInfo::exists(QString::fromStdString(record)));
    }
};

int main(int argc, char** argv)
{
    // Four arguments are the program, the flag, the records folder and the matrix file. This is
    // decided before the test main starts, because the child builds its own Application and a
    // process may hold only one.
    if (argc == 4 && std::strcmp(argv[1], "--edit-then-wait") == 0)
        return editThenWait(argv[2], argv[3]);
    return windowTestMain<RecoveryTest>(argc, argv);
}

#include "test_recovery.moc"

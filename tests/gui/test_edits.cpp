// SPDX-License-Identifier: MIT
// Nothing a person typed is lost: the question before a close with unsaved
// changes, which steps count as changes, and what the editor's keys do to
// blocks of cells.

#include "forms/startup.h"
#include "forms/tstringgrid.h"
#include "shell/dialogs.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using dialogs::SaveAnswer;
using guitest::readFile;
using guitest::rowTexts;
using guitest::trigger;
using guitest::writeFile;

Q_DECLARE_METATYPE(dialogs::SaveAnswer)

class EditsTest : public guitest::WindowTest {
    Q_OBJECT

    TStringGrid* editGrid() const { return editor->SGEdit(); }

    // Types text into the editor's cell (row, col) with real keys: the
    // first starts the cell's edit, the rest go to its line edit, which is
    // returned.
    QLineEdit* startTyping(int row, int col, const QString& text)
    {
        TStringGrid* grid = editGrid();
        grid->setCurrentIndex(grid->model()->index(row, col));
        grid->setFocus();
        QTest::keyClicks(grid, text.left(1));
        auto* line = grid->findChild<QLineEdit*>();
        if (line) QTest::keyClicks(line, text.mid(1));
        return line;
    }

    // The same, the edit ended with Enter.
    void typeIntoCell(int row, int col, const QString& text)
    {
        QLineEdit* line = startTyping(row, col, text);
        QVERIFY(line);
        QTest::keyClick(line, Qt::Key_Return);
    }

    void createOrder(int order)
    {
        trigger(main, "MNew");
        auto* edit = sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
        edit->clear();
        edit->insert(QString::number(order));
        QTest::mouseClick(sizeDialog->findChild<QPushButton*>(QStringLiteral("ButtonOK")),
                          Qt::LeftButton);
    }

    // Runs one step a user might take, by its name in the tables below.
    void step(const QString& name)
    {
        if (name == "open") {
            open(file("m3.txt"));
        } else if (name == "open missing") {
            open(file("missing.txt"));
        } else if (name == "open bad") {
            open(file("bad.txt"));
        } else if (name == "open cancelled") {
            fileAnswers.push_back(std::nullopt);
            trigger(main, "MOpen");
        } else if (name == "save as") {
            fileAnswers.push_back(file("saved.txt"));
            trigger(main, "MSaveAs");
        } else if (name == "save as cancelled") {
            fileAnswers.push_back(std::nullopt);
            trigger(main, "MSaveAs");
        } else if (name == "save as fails") {
            fileAnswers.push_back(file("no-folder/saved.txt"));
            trigger(main, "MSaveAs");
        } else if (name == "search") {
            trigger(main, "MProcBegin");
        } else if (name == "clear") {
            trigger(main, "MClear");
        } else if (name == "create 4") {
            createOrder(4);
        } else if (name == "create cancelled") {
            trigger(main, "MNew");
            sizeDialog->close();
        } else if (name == "editor opened") {
            trigger(main, "MEdit");
        } else if (name == "editor closed") {
            editor->close();
        } else if (name == "edit") {
            trigger(main, "MEdit");
            typeIntoCell(0, 0, QStringLiteral("8"));
            editor->close();
        } else if (name == "type") {
            typeIntoCell(0, 0, QStringLiteral("8"));
        } else if (name == "edit to the same") {
            trigger(main, "MEdit");
            typeIntoCell(0, 0, editGrid()->model()->index(0, 0).data().toString());
            editor->close();
        } else {
            QFAIL(qPrintable("no such step: " + name));
        }
    }

private slots:
    void init()
    {
        startWindows();
        writeFile(file("bad.txt"), "2\n1 2\n3 x\n");
    }
    void cleanup() { endWindows(); }

    // The question's three answers, with a current file and without one.
    void closeAsksBeforeLosingChanges_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<SaveAnswer>("answer");
        QTest::addColumn<bool>("closed");
        for (bool named : {true, false}) {
            const char* how = named ? "with a name: " : "without a name: ";
            QTest::addRow("%sСохранить", how) << named << SaveAnswer::Save << true;
            QTest::addRow("%sНе сохранять", how) << named << SaveAnswer::Discard << true;
            QTest::addRow("%sОтмена", how) << named << SaveAnswer::Cancel << false;
        }
    }
    void closeAsksBeforeLosingChanges()
    {
        QFETCH(bool, named);
        QFETCH(SaveAnswer, answer);
        QFETCH(bool, closed);
        if (named) step("open");
        step("edit");
        const QStringList edited = rowTexts(main->SGMain());
        saveAnswers.push_back(answer);
        const QString target = named ? file("m3.txt") : file("new.txt");
        if (!named && answer == SaveAnswer::Save) fileAnswers.push_back(target);
        const QByteArray before = readFile(target);
        fileDialogs.clear();

        QCOMPARE(main->close(), closed);
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, dialogs::Shown::Question);
        QCOMPARE(shown[0].caption, dialogs::applicationTitle());
        QCOMPARE(shown[0].text,
                 named ? QStringLiteral("Сохранить изменения в файле «m3.txt» перед выходом?")
                       : QStringLiteral("Сохранить изменения матрицы перед выходом?"));
        QCOMPARE(fileDialogs,
                 !named && answer == SaveAnswer::Save ? QStringList{"SaveDialog"} : QStringList{});
        QCOMPARE(main->isVisible(), !closed);
        QCOMPARE(rowTexts(main->SGMain()), edited);
        if (answer == SaveAnswer::Save)
            QCOMPARE(readFile(target).left(6), QByteArray("3\r\n 8 "));
        else
            QCOMPARE(readFile(target), before);
    }

    // A save that fails or is cancelled there shows its error as usual, and
    // the window stays open with the changes still asked about.
    void aFailedSaveKeepsTheWindowOpen_data()
    {
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("the save fails") << false;
        QTest::newRow("the Save dialog is cancelled") << true;
    }
    void aFailedSaveKeepsTheWindowOpen()
    {
        QFETCH(bool, cancelled);
        step("edit");
        saveAnswers.push_back(SaveAnswer::Save);
        fileAnswers.push_back(cancelled ? std::optional<QString>() : file("no-folder/saved.txt"));
        QVERIFY(!main->close());
        QVERIFY(main->isVisible());
        QCOMPARE(int(shown.size()), cancelled ? 1 : 2);
        if (!cancelled) QCOMPARE(shown[1].kind, dialogs::Shown::Error);
        QVERIFY(main->hasUnsavedChanges());
        saveAnswers.push_back(SaveAnswer::Discard);
        QVERIFY(main->close());
    }

    // Which steps leave the matrix differing from what was last loaded or
    // saved.
    void whatCountsAsAChange_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("changed");
        QTest::newRow("nothing after start") << QStringList{} << false;
        QTest::newRow("an open") << QStringList{"open"} << false;
        QTest::newRow("the search") << QStringList{"open", "search"} << false;
        QTest::newRow("the editor without an edit")
            << QStringList{"open", "editor opened", "editor closed"} << false;
        QTest::newRow("the editor on the empty start")
            << QStringList{"editor opened", "editor closed"} << false;
        QTest::newRow("an edit typed back to what it was")
            << QStringList{"open", "edit to the same"} << false;
        QTest::newRow("an edit") << QStringList{"open", "edit"} << true;
        QTest::newRow("an edit, then saved") << QStringList{"edit", "save as"} << false;
        QTest::newRow("an edit, then another file opened") << QStringList{"edit", "open"} << false;
        QTest::newRow("an edit, then a failed open") << QStringList{"edit", "open bad"} << true;
        QTest::newRow("an edit, then a missing file")
            << QStringList{"edit", "open missing"} << true;
        QTest::newRow("an edit, then a cancelled open")
            << QStringList{"edit", "open cancelled"} << true;
        QTest::newRow("an edit, then a failed save")
            << QStringList{"edit", "save as fails"} << true;
        QTest::newRow("an edit, then a cancelled save")
            << QStringList{"edit", "save as cancelled"} << true;
        QTest::newRow("a clear of a file") << QStringList{"open", "clear"} << true;
        QTest::newRow("a clear of the empty start") << QStringList{"clear"} << false;
        QTest::newRow("a new order") << QStringList{"create 4"} << true;
        QTest::newRow("create cancelled on a file")
            << QStringList{"open", "create cancelled"} << true;
        QTest::newRow("edits held in the open editor")
            << QStringList{"open", "editor opened", "type"} << true;
        QTest::newRow("edits the reopened editor dropped")
            << QStringList{"open", "editor opened", "type", "editor opened"} << false;
    }
    void whatCountsAsAChange()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, changed);
        for (const QString& name : steps)
            step(name);
        QCOMPARE(main->hasUnsavedChanges(), changed);
        if (!changed) {
            QVERIFY(main->close());
            QCOMPARE(int(std::count_if(shown.begin(), shown.end(),
                                       [](const dialogs::Shown& s) {
                                           return s.kind == dialogs::Shown::Question;
                                       })),
                     0);
        }
    }

    // Edits in an open editor are asked about; "Сохранить" closes the editor,
    // which copies them back, and saves that matrix.
    void theOpenEditorsEditsAreSaved()
    {
        step("open");
        trigger(main, "MEdit");
        QVERIFY(startTyping(1, 2, QStringLiteral("-6"))); // still being typed
        QVERIFY(main->hasUnsavedChanges());
        saveAnswers.push_back(SaveAnswer::Save);
        QVERIFY(main->close());
        QVERIFY(!editor->isVisible());
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"1|2|1", "0|5|-6", "4|4|4"}));
        QCOMPARE(readFile(file("m3.txt")), QByteArray("3\r\n 1 2 1\r\n 0 5 -6\r\n 4 4 4\r\n"));
    }

    // The same for the "Отмена" answer: the editor stays open with its edits.
    void cancelKeepsTheEditorsEdits()
    {
        step("open");
        trigger(main, "MEdit");
        typeIntoCell(0, 0, QStringLiteral("3"));
        saveAnswers.push_back(SaveAnswer::Cancel);
        QVERIFY(!main->close());
        QVERIFY(editor->isVisible());
        QCOMPARE(rowTexts(editGrid()).front(), QStringLiteral("3|2|1"));
        QCOMPARE(rowTexts(main->SGMain()).front(), QStringLiteral("1|2|1"));
    }

    // A logout that may not ask ends nothing silently with changes; one that
    // may asks the same question, and the close that follows asks no more.
    void aLogoutAsksAsTheCloseDoes()
    {
        step("edit");
        QVERIFY(!main->mayEndSession(false));
        QVERIFY(shown.empty());
        saveAnswers.push_back(SaveAnswer::Discard);
        QVERIFY(main->mayEndSession(true));
        QCOMPARE(shown.size(), std::size_t(1));
        QVERIFY(main->close());
        QCOMPARE(shown.size(), std::size_t(1));
    }
};

int main(int argc, char** argv)
{
    return windowTestMain<EditsTest>(argc, argv);
}

#include "test_edits.moc"

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// How the windows behave towards the person using them: where they open,
// which stays above which, what the keyboard does in the size dialog, how
// the boxes are drawn, and that the file dialogs speak Russian.

#include "forms/window_placement.h"
#include "support/gui_test_util.h"
#include "support/window_test_main.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

using guitest::rowTexts;
using guitest::trigger;

// Drives the program's windows with menu actions, keys and clicks, then reads back focus, texts,
// geometry, window flags and accessible roles. Windows are started and ended around every data
// row, so a test may leave them moved, open or filled in. The size dialog tests share the two
// helpers at the top. The question tests pass a number from the data function to the test
// function, where it indexes an array of questions, so both must keep the same order. Boxes are
// shown without blocking, which lets the test go on to examine and press them.
class WindowMannersTest : public guitest::WindowTest {
    Q_OBJECT

    QLineEdit* sizeEdit() const
    {
        return sizeDialog->findChild<QLineEdit*>(QStringLiteral("EditNewSize"));
    }

    // The size dialog up and active, its edit box focused with text in it
    // and the cursor after the first character.
    void focusSizeEdit(const QString& text)
    {
        // The order matters: a widget gets the keyboard focus only once its window is active, and
        // setText() moves the cursor to the end, so the cursor is placed last.
        trigger(main, "MNew");
        sizeDialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sizeDialog));
        QLineEdit* edit = sizeEdit();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->setText(text);
        edit->setCursorPosition(1);
    }

private slots:
    void init() { startWindows(); }
    void cleanup() { endWindows(); }

    // The keys carry the texts an X11 keyboard gives them.
    void sizeDialogKeysMoveAndDelete_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<char>("ascii");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("text");
        // Tab and Shift+Tab both lead from the edit box to ButtonOK, as in a ring of two stops.
        // Neither may put a tab character into the text.
        QTest::newRow("Tab") << int(Qt::Key_Tab) << '\t' << int(Qt::NoModifier) << "ButtonOK"
                             << "123";
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << '\t' << int(Qt::ShiftModifier) << "ButtonOK"
            << "123";
        // The cursor stands between 1 and 2 of "123": Delete takes the 2 and leaves "13", while
        // Backspace in the next row takes the 1 and leaves "23".
        QTest::newRow("Delete") << int(Qt::Key_Delete) << '\x7f' << int(Qt::NoModifier)
                                << "EditNewSize"
                                << "13";
        QTest::newRow("Backspace")
            << int(Qt::Key_Backspace) << '\b' << int(Qt::NoModifier) << "EditNewSize"
            << "23";
        // End carries no text of its own. It moves the cursor behind the 3, so the digit typed
        // later gives "1234"; without the move it would land after the 1.
        QTest::newRow("End then a digit")
            << int(Qt::Key_End) << '\0' << int(Qt::NoModifier) << "EditNewSize"
            << "1234";
    }
    void sizeDialogKeysMoveAndDelete()
    {
        QFETCH(int, key);
        QFETCH(char, ascii);
        QFETCH(int, modifiers);
        QFETCH(QString, focused);
        QFETCH(QString, text);
        focusSizeEdit(QStringLiteral("123"));
        QLineEdit* edit = sizeEdit();
        // sendKeyEvent takes the key's text explicitly, so the edit box receives a Delete that
        // carries '\x7f', which must not be inserted as a character. An ascii of '\0' sends an
        // empty text.
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), ascii,
                            Qt::KeyboardModifiers(modifiers));
        // Letters, the minus sign and the space must leave no trace: the expected texts hold
        // digits alone. In the End row the "x" of "x4" is refused too and the 4 is kept.
        if (focused == u"EditNewSize") QTest::keyClicks(edit, QStringLiteral("a- "));
        if (key == Qt::Key_End) QTest::keyClicks(edit, QStringLiteral("x4"));
        // The focus is compared by object name, so one column serves both the edit box and the
        // button.
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), focused);
        QCOMPARE(edit->text(), text);
        if (key == Qt::Key_Backtab) {
            // Back from the button to the edit box.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_COMPARE(QApplication::focusWidget(), edit);
        }
    }

    // Enter in the edit box still presses nothing: the dialog stays and the
    // matrix keeps its order.
    void enterDoesNotPressOK()
    {
        focusSizeEdit(QStringLiteral("7"));
        // Return is the main key and Enter the one on the keypad; Qt reports them as different
        // keys, so both are tried.
        QTest::keyClick(sizeEdit(), Qt::Key_Return);
        QTest::keyClick(sizeEdit(), Qt::Key_Enter);
        QVERIFY(sizeDialog->isVisible());
        // Had the 7 been taken as the new order, the grid would no longer have three columns.
        QCOMPARE(main->SGMain()->ColCount(), 3);
    }

    // The kept text is offered selected, so typing replaces it; Escape
    // closes the dialog as its title bar's close does.
    void sizeDialogOffersItsTextSelectedAndEscapeCloses()
    {
        trigger(main, "MNew");
        sizeDialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(sizeDialog));
        QTRY_VERIFY(sizeEdit()->hasFocus());
        // If the "5" were merely present and not selected, typing 7 would add to it instead of
        // replacing it.
        QCOMPARE(sizeEdit()->selectedText(), QStringLiteral("5"));
        QTest::keyClicks(sizeEdit(), QStringLiteral("7"));
        QCOMPARE(sizeEdit()->text(), QStringLiteral("7"));
        QTest::keyClick(sizeEdit(), Qt::Key_Escape);
        QVERIFY(!sizeDialog->isVisible());
        // Escape drops the command but not the text: the matrix still has three columns, and the
        // next opening offers the typed 7, selected again.
        QCOMPARE(main->SGMain()->ColCount(), 3);
        trigger(main, "MNew");
        QTRY_VERIFY(sizeEdit()->hasFocus());
        QCOMPARE(sizeEdit()->selectedText(), QStringLiteral("7"));
    }

    void byteCountsTakeTheirPluralForms_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("text");
        // Russian picks the form by the last digits: 1 takes one form, 2 to 4 another and the rest
        // a third, but 11 to 14 always take the third. So 21 goes with 1 and 22 with 2, while 11
        // and 12 go with 7. For 1023 the last two digits are 23, which gives the form of 2.
        QTest::newRow("0") << 0 << "0 байт";
        QTest::newRow("1") << 1 << "1 байт";
        QTest::newRow("2") << 2 << "2 байта";
        QTest::newRow("4") << 4 << "4 байта";
        QTest::newRow("7") << 7 << "7 байт";
        QTest::newRow("11") << 11 << "11 байт";
        QTest::newRow("12") << 12 << "12 байт";
        QTest::newRow("21") << 21 << "21 байт";
        QTest::newRow("22") << 22 << "22 байта";
        QTest::newRow("1023") << 1023 << "1023 байта";
    }
    void byteCountsTakeTheirPluralForms()
    {
        QFETCH(int, bytes);
        QFETCH(QString, text);
        // The number passed as the last argument both replaces %n and selects the plural form.
        // Without a loaded translation the English source text would come back and every row would
        // fail.
        QCOMPARE(QCoreApplication::translate("RussianFileList", "%n byte(s)", nullptr, bytes),
                 text);
    }

    // The editor is a window, message boxes are alerts with the focus on
    // their button, and only windows on the screen are in the tree.
    void windowsToAssistiveTechnology()
    {
        // The editor's role is Window although its window type is Qt::Dialog, which it needs to
        // stay above its owner. The size dialog, of the same window type, keeps the role Dialog.
        QCOMPARE(QAccessible::queryAccessibleInterface(editor)->role(), QAccessible::Window);
        auto box = dialogs::makeBox(dialogs::Shown::Message, QStringLiteral("symmatrix"),
                                    QStringLiteral("Такого файла нет!"));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(QAccessible::queryAccessibleInterface(box.get())->role(),
                 QAccessible::AlertMessage);
        // The cast gives null while the focus is nowhere or on something other than a push button,
        // so this waits until the box's button has it.
        QTRY_VERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->window(), box.get());

        QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
        QSet<QObject*> listed;
        for (int i = 0; i < app->childCount(); ++i) {
            QAccessibleInterface* child = app->child(i);
            QVERIFY(child);
            // Index and child must agree in both directions, since assistive technology walks the
            // tree by either; a list filtered in just one of them would fail here.
            QCOMPARE(app->indexOfChild(child), i);
            listed.insert(child->object());
        }
        QVERIFY(listed.contains(main));
        QVERIFY(listed.contains(box.get()));
        // These four exist as objects from the start but have not been opened in this test, so
        // they must be missing from the application's children.
        for (QObject* hidden :
             {static_cast<QObject*>(editor), static_cast<QObject*>(sizeDialog),
              static_cast<QObject*>(main->OpenDialog()), static_cast<QObject*>(main->SaveDialog())})
            QVERIFY(!listed.contains(hidden));
        box->hide();
    }

    // A window left partly off the screen, or too large for it, comes back
    // inside it, frame and all, whenever it is shown.
    void theSecondWindowsShowInsideTheScreen()
    {
        const QRect screen = main->screen()->availableGeometry();
        // The windows are still hidden while they are misplaced: the editor becomes 50 wider and
        // higher than the free area and hangs over its lower right corner, and the size dialog
        // starts 200 left of it. The correction is due when the menu actions show them.
        editor->resize(screen.width() + 50, screen.height() + 50);
        editor->move(screen.right() - 100, screen.bottom() - 100);
        sizeDialog->move(screen.left() - 200, screen.bottom() - 20);
        trigger(main, "MEdit");
        trigger(main, "MNew");
        for (QWidget* window : {static_cast<QWidget*>(editor), static_cast<QWidget*>(sizeDialog)}) {
            QVERIFY(window->isVisible());
            QVERIFY2(screen.contains(window->frameGeometry()), qPrintable(window->objectName()));
        }
    }

    void sizeDialogToAssistiveTechnology()
    {
        QCOMPARE(sizeDialog->windowType(), Qt::Dialog);
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sizeDialog);
        QVERIFY(dialog);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        auto* label = sizeDialog->findChild<QLabel*>(QStringLiteral("LabelAsk"));
        // The buddy ties the label to the edit box, which is how a screen reader learns what the
        // box asks for.
        QCOMPARE(label->buddy(), static_cast<QWidget*>(sizeEdit()));
        QCOMPARE(label->text(), QStringLiteral("Размер матрицы:"));
    }

    void sizeDialogLabelShowsItsWholeText()
    {
        auto* label = sizeDialog->findChild<QLabel*>(QStringLiteral("LabelAsk"));
        const int advance = QFontMetrics(label->font()).horizontalAdvance(label->text());
        // The text's advance must fit the label's inner width, or its end would be cut off. The
        // next two checks keep the label from gaining that room by running into the edit box or by
        // moving from its place.
        QVERIFY2(advance <= label->contentsRect().width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(advance).arg(label->width())));
        QVERIFY(label->geometry().right() < sizeEdit()->geometry().left());
        QCOMPARE(label->pos(), QPoint(16, 32));
    }

    // The free area of a screen, and where a window designed at a place of
    // that size opens in it, clear of what it must leave uncovered (the menu
    // of the window it is kept above) where there is one.
    void placeOnScreen_data()
    {
        // The position in "designed" is that of the frame's corner, while its size is that of the
        // client area. "placed" is the client area alone, so it starts further in by the left and
        // top margins.
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("keepClear");
        QTest::addColumn<QRect>("placed");
        const QRect wide(0, 0, 1920, 1080);
        const QMargins none;
        const QMargins titled(1, 20, 1, 1);
        const QRect nothing;
        QTest::newRow("fits: as designed")
            << QRect(315, 128, 922, 686) << wide << none << nothing << QRect(315, 128, 922, 686);
        // The frame's corner stays at 474,180; the client area begins at 474 + 1 = 475 and 180 +
        // 20 = 200, with its size unchanged.
        QTest::newRow("fits with its frame")
            << QRect(474, 180, 718, 545) << wide << titled << nothing << QRect(475, 200, 718, 545);
        // Moved just far enough: 800 - 380 = 420 across and 400 - 130 = 270 down.
        QTest::newRow("off the right and bottom: moved in")
            << QRect(550, 336, 380, 130) << QRect(0, 0, 800, 400) << none << nothing
            << QRect(420, 270, 380, 130);
        // The free area starts at 30, so the frame's top moves from 10 to 30 and the client area's
        // to 30 + 20 = 50.
        QTest::newRow("free area below a panel")
            << QRect(315, 10, 300, 200) << QRect(0, 30, 1024, 738) << titled << nothing
            << QRect(316, 50, 300, 200);
        QTest::newRow("left of a second screen")
            << QRect(100, 100, 400, 300) << QRect(1920, 0, 1280, 1024) << none << nothing
            << QRect(1920, 100, 400, 300);
        QTest::newRow("larger than the screen: shrunk to it")
            << QRect(315, 128, 922, 686) << QRect(0, 0, 800, 500) << none << nothing
            << QRect(0, 0, 800, 500);
        // The frame takes its share of the free area: 800 - 1 - 1 = 798 wide and 500 - 20 - 1 =
        // 479 high.
        QTest::newRow("shrunk inside its frame")
            << QRect(315, 128, 922, 686) << QRect(0, 0, 800, 500) << titled << nothing
            << QRect(1, 20, 798, 479);
        // The two directions are handled apart: the width of 700 fits from 315, so x and width
        // stay, while the height is cut to 600 and y becomes 0.
        QTest::newRow("only too tall") << QRect(315, 128, 700, 686) << QRect(0, 0, 1280, 600)
                                       << none << nothing << QRect(315, 0, 700, 600);

        // The main window's title and menu bars at its designed place.
        const QRect designedMenu(315, 128, 924, 50);
        QTest::newRow("below the menu as designed: left there")
            << QRect(474, 180, 718, 545) << wide << titled << designedMenu
            << QRect(475, 200, 718, 545);
        // The bars cover the rows 128 to 177, so the frame moves down from 150 to 178 and the
        // client area starts at 178 + 20 = 198. The row before has its frame at 180, already
        // clear, and is not moved.
        QTest::newRow("over the menu: moved just below it")
            << QRect(474, 150, 718, 545) << wide << titled << designedMenu
            << QRect(475, 198, 718, 545);
        // The bars end at x = 315 + 924 = 1239 and the frame starts at 1300, so sharing their rows
        // is no overlap.
        QTest::newRow("beside the menu: left there") << QRect(1300, 100, 500, 400) << wide << titled
                                                     << designedMenu << QRect(1301, 120, 500, 400);
        // A magnified small screen that the main window fills.
        QTest::newRow("small screen: below the menu, shrunk to the rest")
            << QRect(474, 180, 718, 545) << QRect(0, 0, 512, 384) << titled << QRect(0, 0, 512, 40)
            << QRect(1, 60, 510, 323);
        // Above the menu there are 500 rows and below it 768 - 540 = 228, so the window goes above
        // and is cut to 500. Across, it moves left to 1024 - 718 = 306.
        QTest::newRow("a menu low on the screen: above it, shrunk")
            << QRect(474, 180, 718, 545) << QRect(0, 0, 1024, 768) << none
            << QRect(0, 500, 1024, 40) << QRect(306, 0, 718, 500);
        // Below the owner 500 rows remain, too few for a height of 700. To its right 1280 - 500 =
        // 780 columns of full height take the window whole, so it moves to x = 500 and keeps its y
        // and size.
        QTest::newRow("a narrow owner: beside it where that leaves more")
            << QRect(100, 100, 600, 700) << QRect(0, 0, 1280, 800) << none << QRect(0, 0, 500, 300)
            << QRect(500, 100, 600, 700);
    }
    void placeOnScreen()
    {
        QFETCH(QRect, designed);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, keepClear);
        QFETCH(QRect, placed);
        // The leading :: is needed: inside the class the plain name finds this test slot, not the
        // function under test.
        const QRect got = ::placeOnScreen(designed, available, frame, keepClear);
        QCOMPARE(got, placed);
        QVERIFY(available.contains(got.marginsAdded(frame)));
        // For rows without anything to keep clear the rectangle is null, and intersects() is false
        // for a null rectangle.
        QVERIFY(!got.marginsAdded(frame).intersects(keepClear));
    }

    // The test's screen is smaller than the designed places.
    void theSecondWindowsOpenOnTheScreen()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        trigger(main, "MEdit");
        trigger(main, "MNew");
        for (QWidget* window : {static_cast<QWidget*>(editor), static_cast<QWidget*>(sizeDialog)})
            QVERIFY2(available.contains(window->frameGeometry()), qPrintable(window->objectName()));
        // Both windows fit this screen, so they may be moved but not shrunk: the designed sizes
        // must survive.
        QCOMPARE(editor->size(), QSize(718, 545));
        QCOMPARE(sizeDialog->size(), QSize(380, 130));
    }

    // The editor stays above the main window, and the size dialog above the
    // window it was opened from, so that a click on that window never buries it.
    void theSecondWindowsStayAboveTheirOpeners()
    {
        trigger(main, "MEdit");
        trigger(editor, "MChange");
        for (QWidget* window : {static_cast<QWidget*>(editor), static_cast<QWidget*>(sizeDialog)}) {
            // X11 ties only dialogs to their owner.
            QCOMPARE(window->windowType(), Qt::Dialog);
            QVERIFY(window->isVisible());
            QCOMPARE(window->windowModality(), Qt::NonModal);
            // The native window handle exists only once the window has been created on the
            // platform; without it the transient parents below could not be read.
            QVERIFY(window->windowHandle());
        }
        // The transient parent tells the window manager which window to keep this one above. Here
        // it forms a chain: size dialog over editor over main window.
        QCOMPARE(editor->windowHandle()->transientParent(), main->windowHandle());
        QCOMPARE(sizeDialog->windowHandle()->transientParent(), editor->windowHandle());
        // Modeless: the main window still takes commands.
        trigger(main, "MClear");
        // Three rows of three empty cells, shown as two separators each: the main window carried
        // out the command with both other windows open.
        QCOMPARE(rowTexts(main->SGMain()), QStringList({"||", "||", "||"}));

        // Opened again from the main window, still open: above that one now.
        trigger(main, "MNew");
        QVERIFY(sizeDialog->isVisible());
        // The owner follows the latest opener even though the dialog was never closed in between.
        // After a close, opening it from the editor ties it to the editor again.
        QCOMPARE(sizeDialog->windowHandle()->transientParent(), main->windowHandle());
        sizeDialog->close();
        trigger(editor, "MChange");
        QCOMPARE(sizeDialog->windowHandle()->transientParent(), editor->windowHandle());
    }

    void aboutBoxKeepsItsLines()
    {
        const QString text = TFormMain::aboutText();
        auto box = dialogs::makeBox(dialogs::Shown::About, QStringLiteral("О порграмме"), text);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        auto* label = box->findChild<QLabel*>(QStringLiteral("MessageText"));
        QVERIFY(label);
        // With word wrap off, lines break only at the text's own line ends, so the label must be
        // as wide as the widest of them, measured below in the label's font.
        QVERIFY(!label->wordWrap());
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : text.split(u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        QVERIFY2(label->contentsRect().width() >= widest,
                 qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(widest)));
        QVERIFY(label->height() >= 6 * metrics.lineSpacing());
    }

    void boxesAreFixedWithTitleAndCloseOnly_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("message") << int(dialogs::Shown::Message) << "Такого файла нет!";
        // Two thousand letters without a space offer no place to break between words; the box must
        // still come out at a fixed size.
        QTest::newRow("error") << int(dialogs::Shown::Error) << QString(2000, u'ы');
        QTest::newRow("about") << int(dialogs::Shown::About) << TFormMain::aboutText();
        QTest::newRow("question") << int(dialogs::Shown::Question)
                                  << "Сохранить изменения матрицы перед выходом?";
    }
    void boxesAreFixedWithTitleAndCloseOnly()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        auto box = dialogs::makeBox(dialogs::Shown::Kind(kind), QStringLiteral("symmatrix"), text);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        const Qt::WindowFlags flags = box->windowFlags();
        QCOMPARE(box->windowType(), Qt::Dialog);
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are what makes a window fixed, and the next check makes
        // sure it is shown at that size.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QCOMPARE(box->size(), box->minimumSize());
    }

    // A question reads as a question box does: its box wide enough that a
    // short paragraph takes one line and a long one no more lines than a
    // width of 400 would give, and inside the screen.
    void questionsReadOnALineOrTwo_data()
    {
        QTest::addColumn<QString>("text");
        // An index into the array at the top of the test function, in this order: save, transfer,
        // replace, recovery, unrecoverable. A question added to one place needs the same position
        // in the other.
        QTest::addColumn<int>("question");
        QTest::newRow("close") << "Сохранить изменения в файле «sample3.txt» перед выходом?" << 0;
        QTest::newRow("close, no file") << "Сохранить изменения матрицы перед выходом?" << 0;
        QTest::newRow("transfer")
            << "Перенести изменения из окна редактирования в матрицу перед сохранением?" << 1;
        QTest::newRow("replace")
            << "Заменить изменения в окне редактирования матрицей из главного окна?" << 2;
        QTest::newRow("recovery")
            << "Работа программы была прервана. Восстановить несохранённую матрицу?\n\n"
               "Файл: «sample3.txt»\nПоследнее изменение: 03.01.2027 00:58:12\n"
               "В окне редактирования были несохранённые изменения.\n\n"
               "Файл «other.txt», названный при запуске, тогда открыт не будет."
            << 3;
        QTest::newRow("unrecoverable")
            << "Работа программы была прервана, но несохранённую матрицу не восстановить: "
               "файл «sample3.txt» изменился на диске после её последнего изменения, и "
               "записанные изменения к нему не применить.\n\n"
               "Файл: «sample3.txt»\nПоследнее изменение: 03.01.2027 00:58:12"
            << 4;
    }
    void questionsReadOnALineOrTwo()
    {
        QFETCH(QString, text);
        QFETCH(int, question);
        const dialogs::Question* questions[] = {
            &dialogs::saveQuestion, &dialogs::transferQuestion, &dialogs::replaceQuestion,
            &dialogs::recoveryQuestion, &dialogs::unrecoverableQuestion};
        auto box =
            dialogs::makeQuestionBox(QStringLiteral("symmatrix"), text, *questions[question]);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        auto* label = box->findChild<QLabel*>(QStringLiteral("MessageText"));
        QVERIFY(label);
        const QFontMetrics metrics(label->font());
        const int width = label->contentsRect().width();
        int lines = 0;
        for (const QString& paragraph : text.split(u'\n')) {
            const int wanted = metrics.horizontalAdvance(paragraph);
            // The width divided by 400 and rounded up: 400 gives 799 / 400 = 1 line and 401 gives
            // 800 / 400 = 2. An empty paragraph would give 0, but a blank line still takes one,
            // hence the max().
            const int needed = std::max(1, (wanted + 399) / 400);
            // The paragraph is laid out at the label's real width, in a rectangle high enough for
            // any of these texts, and its height is turned into a number of lines.
            const int taken =
                metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, paragraph)
                    .height() /
                metrics.lineSpacing();
            QVERIFY2(
                std::max(1, taken) <= needed,
                qPrintable(
                    QStringLiteral("«%1»: %2 lines in %3").arg(paragraph).arg(taken).arg(width)));
            lines += std::max(1, taken);
        }
        // Its lines are all there is: no taller text than they need.
        QVERIFY(label->heightForWidth(label->width()) <= (lines + 1) * metrics.lineSpacing());
        QVERIFY(box->screen()->availableGeometry().contains(box->frameGeometry()));
    }

    // Each question's buttons, Escape and the title bar's close give their
    // answers, and its default button has the focus and takes Enter.
    void theQuestionsButtonsAnswer_data()
    {
        QTest::addColumn<int>("question");
        QTest::addColumn<QString>("press"); // a button's text, or a key
        QTest::addColumn<int>("answer");
        const std::pair<const char*, const dialogs::Question*> questions[] = {
            {"save", &dialogs::saveQuestion},
            {"transfer", &dialogs::transferQuestion},
            {"replace", &dialogs::replaceQuestion},
        };
        // A question with three buttons gives six rows: one for each button, answering with its
        // index, two for Escape and the title bar's close, answering with the last index, and one
        // for Enter, answering with the default button's. The last button is therefore the one
        // that must mean backing out.
        for (int q = 0; q < 3; ++q) {
            const auto& [name, question] = questions[q];
            const int last = int(question->buttons.size()) - 1;
            for (int i = 0; i <= last; ++i)
                QTest::addRow("%s: %s", name, qPrintable(question->buttons[i]))
                    << q << question->buttons[i] << i;
            QTest::addRow("%s: Escape", name) << q << "Escape" << last;
            QTest::addRow("%s: the title bar's close", name) << q << "close" << last;
            QTest::addRow("%s: Enter", name) << q << "Enter" << question->defaultButton;
        }
    }
    void theQuestionsButtonsAnswer()
    {
        QFETCH(int, question);
        QFETCH(QString, press);
        QFETCH(int, answer);
        const dialogs::Question* questions[] = {&dialogs::saveQuestion, &dialogs::transferQuestion,
                                                &dialogs::replaceQuestion};
        const dialogs::Question& asked = *questions[question];
        auto box =
            dialogs::makeQuestionBox(QStringLiteral("symmatrix"), QStringLiteral("Вопрос?"), asked);
        // open() returns at once, where exec() would block until an answer came and leave the test
        // no chance to press anything.
        box->open();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTRY_VERIFY(QApplication::focusWidget());
        QCOMPARE(qobject_cast<QPushButton*>(QApplication::focusWidget())->text(),
                 asked.buttons[asked.defaultButton]);
        // Escape, Enter and close are tried before the button texts, so a button labelled with one
        // of these words would never be clicked by its row.
        if (press == "Escape") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (press == "Enter") {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (press == "close") {
            box->close();
        } else {
            QPushButton* button = nullptr;
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == press) button = b;
            // A button whose text differs from the one in the question's list ends the test here,
            // before a click on null.
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(!box->isVisible());
        // The result is the index of the button in the question's list, not one of QDialog's
        // Accepted or Rejected codes.
        QCOMPARE(box->result(), answer);
    }

    void openDialogTakesItsCompletionAlong()
    {
        QFileDialog* dialog = main->OpenDialog();
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name && name->completer());
        QAbstractItemView* popup = name->completer()->popup();
        // The completion list is a window of its own, so closing the dialog does not by itself
        // show that the list has gone. It is opened directly here, without typing, and must
        // disappear after reject().
        popup->show();
        QTRY_VERIFY(popup->isVisible());
        dialog->reject();
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_VERIFY(!popup->isVisible());
    }

    // Under any LANG (ctest's is usually C).
    void theOpenDialogsListReadsRussian()
    {
        QFileDialog* dialog = main->OpenDialog();
        dialog->setDirectory(dir.path());
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(list);
        QAbstractItemModel* model = list->model();
        QModelIndex sample;
        // The list fills in the background; the search is repeated until the row of the sample
        // file turns up.
        QTRY_VERIFY((sample = model
                                  ->match(model->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                          QStringLiteral("m3.txt"))
                                  .value(0))
                        .isValid());
        const QString size = model->index(sample.row(), 1, sample.parent()).data().toString();
        const QString date = model->index(sample.row(), 3, sample.parent()).data().toString();
        // The texts are already copied, so the dialog is closed before they are compared: a
        // failing comparison returns from the test at once and would leave it open.
        dialog->reject();
        // The sample file has 27 bytes, and 27 takes the same plural form as 7.
        QCOMPARE(size, QStringLiteral("27 байт"));
        const QDateTime modified = QFileInfo(file(QStringLiteral("m3.txt"))).lastModified();
        // Only the day, month and year are compared; how the time after them is written is left
        // open.
        QVERIFY2(date.startsWith(modified.toString(QStringLiteral("dd.MM.yyyy"))),
                 qPrintable(date));
    }

    void fileDialogsSpeakRussian()
    {
        // A default-constructed QLocale is the program's default locale, which need not be the
        // system's, so this holds whatever LANG says.
        QCOMPARE(QLocale().language(), QLocale::Russian);
        const QFileIconProvider provider;
        QCOMPARE(provider.type(QFileInfo(dir.path())), QStringLiteral("Папка"));
        // And what qtbase_ru has itself.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
    }
};

int main(int argc, char** argv)
{
    // No screen set-up is passed here, unlike in the small screen test, so these tests run on the
    // usual test screen.
    return windowTestMain<WindowMannersTest>(argc, argv);
}

#include "test_window_manners.moc"

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Blocks of cells as clipboard text and back, without any window.

#include "forms/cell_blocks.h"
#include "support/test_util.h"

#include <QTest>

using blocks::CellRect;
using symmatrix::StringGrid;
using testutil::Rows;

// Lets the test tables below hold these types in their columns: QTest keeps each value as a
// QVariant, which needs the type known as a metatype. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(CellRect)

namespace {

// The length is passed along, so a zero byte inside the text doesn't cut it short, and a failed
// comparison prints both sides as byte arrays.
QByteArray bytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

} // namespace

// QTest runs each private slot as a test. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once for each row; the names and types in QFETCH must
// match the columns added there.
class CellBlocksTest : public QObject {
    Q_OBJECT

private slots:
    void aBlocksTextIsTabsAndLineFeeds_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<CellRect>("rect");
        QTest::addColumn<QByteArray>("text");
        // A CellRect reads column, row, columns, rows, counted from zero: {1, 0, 1, 1} is the
        // second cell of the first row, "-20". The cells mix numbers with texts such as "05",
        // whose leading zero must come through.
        const Rows grid = {{"1", "-20", "abc"}, {"", "05", "2147483647"}, {"$F", "", ""}};
        QTest::newRow("one cell") << grid << CellRect{1, 0, 1, 1} << QByteArray("-20\n");
        QTest::newRow("all, texts as they stand")
            << grid << CellRect{0, 0, 3, 3}
            << QByteArray("1\t-20\tabc\n\t05\t2147483647\n$F\t\t\n");
        QTest::newRow("an inner block")
            << grid << CellRect{1, 1, 2, 2} << QByteArray("05\t2147483647\n\t\n");
        QTest::newRow("a column of empties") << grid << CellRect{2, 2, 1, 1} << QByteArray("\n");
        // Lengths from one character to eleven, with and without a sign. The cells take 11 + 10 +
        // 9 + 2 + 2 + 1 + 7 = 42 bytes, and six tabs and a line feed bring the text to 49.
        QTest::newRow("numbers at every width")
            << Rows{{"-2147483648", "1000000000", "999999999", "-9", "10", "0", "-100000"}}
            << CellRect{0, 0, 7, 1}
            << QByteArray("-2147483648\t1000000000\t999999999\t-9\t10\t0\t-100000\n");
    }
    void aBlocksTextIsTabsAndLineFeeds()
    {
        QFETCH(Rows, rows);
        QFETCH(CellRect, rect);
        QFETCH(QByteArray, text);
        const StringGrid grid = testutil::gridOf(rows);
        QCOMPARE(bytes(blocks::blockText(grid, rect)), text);
        // The size is worked out from the grid by a separate call, so it must agree to the byte
        // with the text made, separators included.
        QCOMPARE(blocks::blockTextSize(grid, rect), std::uint64_t(text.size()));
    }

    // How the lines split is decided once for the whole text.
    void pastedTextSplitsAsASpreadsheetsOrAFilesLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fromSpreadsheet");
        QTest::addColumn<Rows>("cells");
        QTest::newRow("tabs and line feeds")
            << QByteArray("1\t2\t3\n4\t5\t6\n") << false << Rows{{"1", "2", "3"}, {"4", "5", "6"}};
        QTest::newRow("CR LF, and no line end at the last")
            << QByteArray("1\t2\r\n3\t4") << false << Rows{{"1", "2"}, {"3", "4"}};
        // Two tabs make three cells, so the empty ones at both ends count.
        QTest::newRow("empty cells between tabs")
            << QByteArray("\t7\t\n") << false << Rows{{"", "7", ""}};
        // With no tab in the text, a run of spaces is one separator, and spaces at either end of a
        // line make no cells.
        QTest::newRow("spaces as a matrix file's line")
            << QByteArray(" 1 2  1\r\n  05   -7 $F \n") << false
            << Rows{{"1", "2", "1"}, {"05", "-7", "$F"}};
        QTest::newRow("a line with a tab keeps its spaces")
            << QByteArray("a b\t c\n") << false << Rows{{"a b", " c"}};
        // The tab in the first line settles it for the second too: "4 5" stays one cell, and an
        // empty one fills its row to the width of two.
        QTest::newRow("one tab anywhere: no line splits at spaces")
            << QByteArray("1 2\t3\n4 5\n") << false << Rows{{"1 2", "3"}, {"4 5", ""}};
        // The last line feed ends the third line and doesn't begin a fourth; the blank line before
        // it is a row of its own.
        QTest::newRow("a shorter line's cells are empty")
            << QByteArray("1\t2\t3\n4\n\n") << false
            << Rows{{"1", "2", "3"}, {"4", "", ""}, {"", "", ""}};
        QTest::newRow("a CR not before a LF stays")
            << QByteArray("1\r2\t3\r\n") << false << Rows{{"1\r2", "3"}};
        QTest::newRow("text with no tab and no space")
            << QByteArray("abc") << false << Rows{{"abc"}};
        // The same bytes go through both sources. From a spreadsheet they are four rows of one
        // cell; as plain text, "a b" splits in two and so widens every row to two columns.
        const QByteArray column("1\na b\n\n4\n");
        QTest::newRow("a spreadsheet's column stays one column")
            << column << true << Rows{{"1"}, {"a b"}, {""}, {"4"}};
        QTest::newRow("the same text from elsewhere splits at spaces")
            << column << false << Rows{{"1", ""}, {"a", "b"}, {"", ""}, {"4", ""}};
        QTest::newRow("a spreadsheet's cell with a space is one text")
            << QByteArray("1 234\n") << true << Rows{{"1 234"}};
        QTest::newRow("a spreadsheet's rows split at tabs")
            << QByteArray("1\t 2\n3\n") << true << Rows{{"1", " 2"}, {"3", ""}};
    }
    void pastedTextSplitsAsASpreadsheetsOrAFilesLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fromSpreadsheet);
        QFETCH(Rows, cells);
        const auto block = blocks::splitBlockText(text.toStdString(),
                                                  fromSpreadsheet ? blocks::PasteSource::Spreadsheet
                                                                  : blocks::PasteSource::Text);
        // A failed QVERIFY leaves the test here, so the next line never dereferences a missing
        // block.
        QVERIFY(block);
        QCOMPARE(testutil::rowsOf(*block), cells);
    }

    // A cell's text as the RTF table writes it: RTF's marks escaped, the
    // rest as UTF-16 code units, whatever bytes the cell holds.
    void rtfCellsKeepTheirText_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QByteArray>("rtf");
        QTest::newRow("a number") << QByteArray("-2147483648") << QByteArray("-2147483648");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("RTF's own marks") << QByteArray("a{b}\\c") << QByteArray("a\\{b\\}\\\\c");
        QTest::newRow("Cyrillic") << QByteArray("тек") << QByteArray("\\u1090?\\u1077?\\u1082?");
        // RTF takes the number as signed 16 bits, so units from 32768 up are written less 65536:
        // 0xD83D is 55357, giving -10179, and 0xDE00 is 56832, giving -8704.
        QTest::newRow("past the 16 bits: a surrogate pair")
            << QByteArray("\xf0\x9f\x98\x80") << QByteArray("\\u-10179?\\u-8704?");
        QTest::newRow("a control byte") << QByteArray("1\r2") << QByteArray("1\\'0d2");
        // Each byte that can't be decoded becomes its own U+FFFD, 65533 - 65536 = -3, the two
        // bytes of the unfinished sequence at the end included.
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("\xff\xc0\xafx\xe2\x82") << QByteArray("\\u-3?\\u-3?\\u-3?x\\u-3?\\u-3?");
        QTest::newRow("an encoded surrogate")
            << QByteArray("\xed\xa0\x80") << QByteArray("\\u-3?\\u-3?\\u-3?");
    }
    void rtfCellsKeepTheirText()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QByteArray, rtf);
        // Two columns and one row. The "z" beside the tested cell shows that its text ends where
        // its own cell does.
        StringGrid grid(2, 1);
        grid.setText(0, 0, cell.toStdString());
        grid.setText(1, 0, "z");
        QCOMPARE(bytes(blocks::blockRtf(grid, {0, 0, 2, 1})),
                 "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\n"
                 "\\trowd\\cellx1440\\cellx2880\n"
                 "\\intbl " +
                     rtf +
                     "\\cell\n"
                     "\\intbl z\\cell\n"
                     "\\row\n}\n");
    }

    void emptyTextIsNoBlock() { QVERIFY(!blocks::splitBlockText("")); }

    // What goes out comes back in, cell for cell.
    void aCopiedBlockPastesAsItWas()
    {
        // "x y" comes back as one cell because the text has tabs, and the last row, all empty,
        // survives as a line of two tabs.
        const StringGrid grid =
            testutil::gridOf({{"1", "", "x y"}, {"-2147483648", "007", ""}, {"", "", ""}});
        const CellRect all{0, 0, 3, 3};
        const auto back = blocks::splitBlockText(blocks::blockText(grid, all));
        QVERIFY(back);
        QCOMPARE(testutil::rowsOf(*back), testutil::rowsOf(grid));
    }

    void blocksMoveInAndOut()
    {
        StringGrid grid = testutil::gridOf({{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
        // The block is a copy: the grid keeps its cells, and clearing part of the grid later
        // doesn't touch the block.
        const StringGrid block = blocks::takeBlock(grid, {1, 1, 2, 2});
        QCOMPARE(testutil::rowsOf(block), (Rows{{"5", "6"}, {"8", "9"}}));
        blocks::clearBlock(grid, {0, 0, 2, 1});
        QCOMPARE(testutil::rowsOf(grid), (Rows{{"", "", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
        // The rectangle, not the block, sets how much is written: of the two rows in the block
        // only "5", "6" go in, and the grid's second row stays.
        blocks::putBlock(grid, {0, 0, 2, 1}, block);
        QCOMPARE(testutil::rowsOf(grid), (Rows{{"5", "6", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}));
        blocks::clearBlock(grid, {0, 0, 3, 3});
        QCOMPARE(testutil::rowsOf(grid), (Rows(3, {"", "", ""})));
    }

    // A change of a block either happens whole or leaves the grid as it was:
    // stopped before it starts, or failing partway (here, a block one row
    // short), it puts back what it had changed.
    void aBlockChangesWholeOrNotAtAll()
    {
        const Rows rows = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}};
        StringGrid grid = testutil::gridOf(rows);
        const CellRect rect{1, 0, 2, 3};
        // The cells as they stand before the change, which changeBlock needs to put them back.
        const StringGrid before = blocks::takeBlock(grid, rect);
        // Two rows for a rectangle of three, so reading the third throws std::out_of_range.
        const StringGrid shortBlock = testutil::gridOf({{"a", "b"}, {"c", "d"}});
        symmatrix::Progress progress;
        QVERIFY_THROWS_EXCEPTION(std::out_of_range,
                                 blocks::changeBlock(grid, rect, &shortBlock, before, progress));
        QCOMPARE(testutil::rowsOf(grid), rows);
        progress.requestStop();
        QVERIFY_THROWS_EXCEPTION(symmatrix::Cancelled,
                                 blocks::changeBlock(grid, rect, nullptr, before, progress));
        QCOMPARE(testutil::rowsOf(grid), rows);
        // The other Progress has already been asked to stop, so the call that is to succeed gets a
        // fresh one.
        symmatrix::Progress going;
        // With nullptr for the block the rectangle is emptied: columns 1 and 2 in all three rows,
        // while column 0 keeps its texts.
        blocks::changeBlock(grid, rect, nullptr, before, going);
        QCOMPARE(testutil::rowsOf(grid), (Rows{{"1", "", ""}, {"4", "", ""}, {"7", "", ""}}));
    }

    void clipping_data()
    {
        QTest::addColumn<CellRect>("placed"); // where the block would go, and its size
        QTest::addColumn<CellRect>("kept");
        QTest::newRow("inside") << CellRect{1, 1, 2, 2} << CellRect{1, 1, 2, 2};
        QTest::newRow("past the right") << CellRect{2, 0, 3, 1} << CellRect{2, 0, 1, 1};
        // In a grid of 3 by 3, starting at column 1 and row 2 leaves 3 - 1 = 2 columns and 3 - 2 =
        // 1 row; the corner stays where it was.
        QTest::newRow("past both") << CellRect{1, 2, 5, 4} << CellRect{1, 2, 2, 1};
    }
    void clipping()
    {
        QFETCH(CellRect, placed);
        QFETCH(CellRect, kept);
        QCOMPARE(blocks::clipped(placed.col, placed.row, placed.cols, placed.rows, 3, 3), kept);
    }

    void messagesReadLetterForLetter()
    {
        // The rectangle is what was pasted, 1 column by 2 rows; the numbers after it are the whole
        // block's columns and rows. So 4 - 2 = 2 rows and 3 - 1 = 2 columns were left out.
        QCOMPARE(QString::fromStdString(blocks::clippedPasteMessage({2, 0, 1, 2}, 3, 4)),
                 QStringLiteral("Вставлено строк: 2, столбцов: 1. Не поместились в матрицу "
                                "строк: 2, столбцов: 2."));
        // One byte over the limit reads as 513, as sizes round up; rounded down, the message would
        // say that 512 is more than 512.
        QCOMPARE(QString::fromStdString(blocks::tooLargeBlockMessage(blocks::maxTextBytes + 1)),
                 QStringLiteral("Ячейки не скопированы: их текст занял бы 513 МБ, а в буфер "
                                "обмена копируется не больше 512 МБ"));
        QCOMPARE(QString::fromStdString(blocks::tooLargePasteMessage(std::uint64_t(600) << 20)),
                 QStringLiteral("Текст не вставлен: в буфере обмена 600 МБ, а вставляется не "
                                "больше 512 МБ"));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed, and nothing tested here may
// rely on widgets or the real clipboard.
QTEST_GUILESS_MAIN(CellBlocksTest)

#include "test_cell_blocks.moc"

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/cell_blocks.h"

#include "cells/int_text.h"

#include <algorithm>

using symmatrix::Progress;
using symmatrix::StringGrid;

namespace blocks {

namespace {

// How often long work looks at its stop request and tells its progress.
constexpr std::size_t reportEveryBytes = std::size_t(1) << 20;

// The cast matters where char is signed: a UTF-8 byte of 0x80 or more would be negative there,
// pass as a separator and tear words in other scripts apart.
bool separates(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// Calls piece(text) for each cell of one line (its LF and a CR before it
// already taken off), split at tabs or else at runs of separators; returns
// how many there were.
template <class F> int forEachPiece(std::string_view line, bool atTabs, F&& piece)
{
    // The two ways differ on gaps. At tabs, "a\t\tb" gives "a", "" and "b", and an empty line
    // still gives one empty piece. At separators, "  1  2 " gives just "1" and "2", and a blank
    // line gives none.
    int count = 0;
    if (atTabs) {
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // After the last tab, tab is npos and the length wraps to a huge number, which substr
            // cuts to what is left. A line ending in a tab leaves start at its size, which substr
            // allows, and yields a last empty piece.
            piece(line.substr(start, tab - start));
            ++count;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        return count;
    }
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && separates(line[i]))
            ++i;
        // Trailing separators must not produce an empty piece.
        if (i == line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !separates(line[i]))
            ++i;
        piece(line.substr(start, i - start));
        ++count;
    }
    return count;
}

// Calls f(line) for each line of text, without its line end; returns how
// many there were. A last line with no LF counts when it holds anything.
template <class F> int forEachLine(std::string_view text, Progress* progress, F&& f)
{
    // "a\r\n\nb" gives the lines "a", "" and "b". A final LF ends its line and starts no further
    // one, so "a\n" is one line.
    int lines = 0;
    std::size_t start = 0;
    std::size_t reported = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const bool ended = lf != std::string_view::npos;
        const std::size_t end = ended ? lf : text.size();
        const std::size_t next = ended ? lf + 1 : text.size();
        std::string_view line = text.substr(start, end - start);
        // A CR goes only as part of a CR LF pair; one at the end of an unfinished last line stays
        // in its text.
        if (ended && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(lines, line);
        ++lines;
        start = next;
        // Looked at between lines, so a stop never lands inside a call of f, and one very long
        // line delays it. Only the bytes since the last report are added.
        if (progress && start - reported >= reportEveryBytes) {
            progress->throwIfStopping();
            progress->advance(start - reported);
            reported = start;
        }
    }
    // The rest under the reporting step is added here, so one whole pass advances by exactly
    // text.size().
    if (progress) progress->advance(text.size() - reported);
    return lines;
}

// Counts the characters formatInt writes for number. blockText sizes its buffer from this count,
// so the two must agree for every value, the sign included: -120 takes 4.
std::size_t numberTextSize(std::int32_t number)
{
    // Negated as unsigned, since the lowest int32 has no positive counterpart: -2147483648 becomes
    // 2147483648 here without overflow.
    const std::uint32_t magnitude = number < 0 ? 0u - std::uint32_t(number) : std::uint32_t(number);
    std::size_t digits = 1;
    // The digits < 10 test comes first because bound overflows 32 bits after 1000000000; by then
    // the count is 10, the most a 32-bit number has.
    for (std::uint32_t bound = 10; digits < 10 && magnitude >= bound; bound *= 10)
        ++digits;
    return digits + (number < 0 ? 1 : 0);
}

// Joins several lambdas into one visitor, so that the type of a visited cell (number, EmptyCell or
// text) picks the lambda at compile time.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
template <class... F> Overloaded(F...) -> Overloaded<F...>;

// Calls visit for each cell of row r inside rect, from its first column on,
// as StringGrid::visitRow does. A block at least half as wide as the grid
// is read a whole row at a time, which is far quicker than cell by cell.
template <class Visitor>
void forEachCellOfRow(const StringGrid& grid, CellRect rect, int r, Visitor&& visit)
{
    // Doubled in 64 bits, as twice the column count may not fit an int.
    if (2 * std::int64_t(rect.cols) >= grid.colCount()) {
        int c = 0;
        const int first = rect.col;
        const int end = rect.col + rect.cols;
        // The visitor gets no column number, so c counts the cells passed. For col 2 and cols 3 in
        // a grid 6 wide, cells 2, 3 and 4 go on to visit; c must also count those left out.
        grid.visitRow(r, [&](auto cell) {
            if (c >= first && c < end) visit(cell);
            ++c;
        });
        return;
    }
    for (int c = rect.col; c < rect.col + rect.cols; ++c) {
        const StringGrid::Cell cell = grid.at(c, r);
        switch (cell.kind) {
        case StringGrid::Kind::Number:
            visit(cell.number);
            break;
        case StringGrid::Kind::Text:
            visit(cell.text);
            break;
        case StringGrid::Kind::Empty:
            // Empty cells are visited too: the callers write a tab or a table cell for each, and
            // skipping one would shift the rest of the row left.
            visit(StringGrid::EmptyCell{});
            break;
        }
    }
}

// Asks for a stop before counting the row; throwIfStopping leaves by exception, so callers must
// hold nothing that needs undoing by hand.
void reportRow(Progress* progress)
{
    if (!progress) return;
    progress->throwIfStopping();
    progress->advance(1);
}

// Copies by kind, so a number moves as a number with no trip through text. An empty source cell
// empties the target.
void copyCell(const StringGrid& from, int fromCol, int fromRow, StringGrid& to, int toCol,
              int toRow)
{
    const StringGrid::Cell cell = from.at(fromCol, fromRow);
    switch (cell.kind) {
    case StringGrid::Kind::Number:
        to.setNumber(toCol, toRow, cell.number);
        return;
    case StringGrid::Kind::Text:
        to.setText(toCol, toRow, cell.text);
        return;
    case StringGrid::Kind::Empty:
        break;
    }
    // The target is written only if it holds something, which spares needless writes when an empty
    // area is copied onto an empty one.
    if (!to.isEmpty(toCol, toRow)) to.setText(toCol, toRow, {});
}

// Whole megabytes, rounded up, so a refused size never reads as the limit.
std::string megabytes(std::uint64_t bytes)
{
    const std::uint64_t mb = std::uint64_t(1) << 20;
    // One byte over 512 MB reads as 513, not 512.
    return std::to_string((bytes + mb - 1) / mb) + " МБ";
}

// Appends text to rtf as the body of a cell: RTF's own marks escaped,
// control bytes in hex, and every other character as \uN? with N its UTF-16
// code units as signed 16-bit numbers.
void appendRtfText(std::string& rtf, std::string_view text)
{
    const auto unit = [&](std::uint32_t u) {
        rtf += "\\u";
        rtf += std::to_string(std::int16_t(std::uint16_t(u)));
        rtf += '?';
    };
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            // Unescaped, these three would open or close a group or start a control word, and
            // break the table around the cell.
            if (lead == '\\' || lead == '{' || lead == '}') {
                rtf += '\\';
                rtf += char(lead);
            } else if (lead < 0x20 || lead == 0x7f) {
                static const char hex[] = "0123456789abcdef";
                rtf += "\\'";
                rtf += hex[lead >> 4];
                rtf += hex[lead & 15];
            } else {
                rtf += char(lead);
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, its code point
        // checked for overlong forms, surrogates and the range's end.
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
        // Keeps the lead byte's payload bits: 3 for a sequence of four bytes, 4 for three, 5 for
        // two. A stray continuation byte has length 0 and fails the next check.
        std::uint32_t point = length == 4 ? lead & 7u : length == 3 ? lead & 15u : lead & 31u;
        // The length check comes before the loop reads on, so a sequence cut off at the end of
        // text is never read past it.
        bool valid = length > 0 && lead < 0xf5 && i + std::size_t(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = byteAt(i + std::size_t(k));
            valid = (next & 0xc0) == 0x80;
            // Each continuation byte adds six bits: for C3 A9, 3 shifted by 6 joined with 0x29
            // gives 0xE9.
            point = (point << 6) | (next & 0x3fu);
        }
        // Indexed by sequence length: the least code point that needs so many bytes. C0 80 decodes
        // to 0, below 0x80, and is refused as overlong.
        static const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && point >= smallest[length] && point <= 0x10ffff &&
                (point < 0xd800 || point > 0xdfff);
        if (!valid) {
            unit(0xfffd);
            // Only one byte is skipped, so a good character right after a broken one is still
            // read. The cut-off pair E2 82 thus gives two replacement characters.
            ++i;
            continue;
        }
        if (point >= 0x10000) {
            unit(0xd800 + ((point - 0x10000) >> 10));
            unit(0xdc00 + ((point - 0x10000) & 0x3ff));
        } else {
            unit(point);
        }
        i += std::size_t(length);
    }
}

} // namespace

std::string tooLargeBlockMessage(std::uint64_t bytes)
{
    return "Ячейки не скопированы: их текст занял бы " + megabytes(bytes) +
           ", а в буфер обмена копируется не больше " + megabytes(maxTextBytes);
}

std::string tooLargePasteMessage(std::uint64_t bytes)
{
    return "Текст не вставлен: в буфере обмена " + megabytes(bytes) + ", а вставляется не больше " +
           megabytes(maxTextBytes);
}

// cols and rows are the whole block's size and pasted the part that fitted, so the differences are
// what was left out: 5 rows with 3 pasted reports 2.
std::string clippedPasteMessage(CellRect pasted, int cols, int rows)
{
    return "Вставлено строк: " + std::to_string(pasted.rows) +
           ", столбцов: " + std::to_string(pasted.cols) +
           ". Не поместились в матрицу строк: " + std::to_string(rows - pasted.rows) +
           ", столбцов: " + std::to_string(cols - pasted.cols) + ".";
}

// Adds up cell texts and separators without building anything, so a caller can compare the result
// with a limit before the memory is taken. A row of 1 and -2 over a row of an empty cell and "ab"
// gives 4 separators and 5 characters, 9 bytes.
std::uint64_t blockTextSize(const StringGrid& grid, CellRect rect, Progress* progress)
{
    // A tab after every cell but a row's last, which has its LF.
    std::uint64_t size = rect.cellCount();
    if (progress) progress->start(Progress::Unit::Rows, std::uint64_t(rect.rows));
    for (int r = rect.row; r < rect.row + rect.rows; ++r) {
        forEachCellOfRow(grid, rect, r,
                         Overloaded{[&](std::int32_t number) { size += numberTextSize(number); },
                                    [](StringGrid::EmptyCell) {},
                                    [&](std::string_view text) { size += text.size(); }});
        reportRow(progress);
    }
    return size;
}

// Fills a buffer of the exact final size through a bare pointer, with no bounds check on the way.
// A size passed in must therefore come from blockTextSize for this same rect, with the grid
// unchanged since.
std::string blockText(const StringGrid& grid, CellRect rect, Progress* progress, std::uint64_t size)
{
    // When the size has to be counted here, progress runs through the rows twice, and is started
    // anew for the second pass.
    std::string text(std::size_t(size ? size : blockTextSize(grid, rect, progress)), '\0');
    char* out = text.data();
    if (progress) progress->start(Progress::Unit::Rows, std::uint64_t(rect.rows));
    for (int r = rect.row; r < rect.row + rect.rows; ++r) {
        forEachCellOfRow(grid, rect, r,
                         Overloaded{[&](std::int32_t number) {
                                        // formatInt writes straight into the buffer and returns
                                        // how many characters it wrote.
                                        out += symmatrix::formatInt(number, out);
                                        *out++ = '\t';
                                    },
                                    [&](StringGrid::EmptyCell) { *out++ = '\t'; },
                                    [&](std::string_view cell) {
                                        out = std::copy(cell.begin(), cell.end(), out);
                                        *out++ = '\t';
                                    }});
        // Each cell left a tab behind it, so the row's last tab becomes its LF.
        out[-1] = '\n';
        reportRow(progress);
    }
    return text;
}

// Goes over the text twice with the same splitting rule: first to find the grid's size, then to
// fill it. "1 2\n3\n" from a plain source gives 2 columns and 2 rows, with the second row's last
// cell left empty.
std::optional<StringGrid> splitBlockText(std::string_view text, PasteSource source,
                                         Progress* progress)
{
    // Twice the size, as each of the two passes advances by the whole text.
    if (progress) progress->start(Progress::Unit::Bytes, 2 * std::uint64_t(text.size()));
    // Decided for all lines at once: a line of a spreadsheet's block that
    // happens to hold no tab (a single column, or a row with one cell) is
    // still one cell a line, spaces and all.
    const bool atTabs =
        source == PasteSource::Spreadsheet || text.find('\t') != std::string_view::npos;
    // Starts at 1 because a text of blank lines yields no pieces at separators, yet its grid needs
    // a column.
    int widest = 1;
    const int lines = forEachLine(text, progress, [&](int, std::string_view line) {
        widest = std::max(widest, forEachPiece(line, atTabs, [](std::string_view) {}));
    });
    // Only the empty text gets here; a lone LF already makes one line.
    if (lines == 0) return std::nullopt;
    StringGrid block(widest, lines);
    forEachLine(text, progress, [&](int row, std::string_view line) {
        int col = 0;
        forEachPiece(line, atTabs,
                     [&](std::string_view piece) { block.setText(col++, row, piece); });
    });
    return block;
}

std::string blockHtml(const StringGrid& grid, CellRect rect)
{
    std::string html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                       "charset=utf-8\"></head><body><table>\n";
    // "<td></td>" about each cell and a digit or two in it, "<tr></tr>\n"
    // about each row.
    html.reserve(html.size() + 11 * std::size_t(rect.cellCount()) + 10 * std::size_t(rect.rows) +
                 32);
    char number[symmatrix::maxIntTextLength];
    // Going byte by byte is right for UTF-8: the bytes of a longer character are all 0x80 or more
    // and can't be mistaken for one of these marks.
    const auto escaped = [&](std::string_view text) {
        for (const char c : text) {
            switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            default:
                html += c;
            }
        }
    };
    for (int r = rect.row; r < rect.row + rect.rows; ++r) {
        html += "<tr>";
        forEachCellOfRow(grid, rect, r,
                         Overloaded{[&](std::int32_t value) {
                                        html += "<td>";
                                        // Digits and a minus sign need no escaping. number is
                                        // scratch space without a closing zero, hence the explicit
                                        // length.
                                        html.append(number, symmatrix::formatInt(value, number));
                                        html += "</td>";
                                    },
                                    [&](StringGrid::EmptyCell) { html += "<td></td>"; },
                                    [&](std::string_view text) {
                                        html += "<td>";
                                        escaped(text);
                                        html += "</td>";
                                    }});
        html += "</tr>\n";
    }
    html += "</table></body></html>\n";
    return html;
}

// The row definition is the same for the whole table, so it is built once and repeated before each
// row's cells.
std::string blockRtf(const StringGrid& grid, CellRect rect)
{
    // Every column an inch wide: the spreadsheet keeps its own widths.
    std::string row = "\\trowd";
    // \cellx gives a column's right edge from the table's left, not its width, so the values add
    // up: 1440, 2880, 4320. They are computed in 64 bits, since a very wide block would overflow
    // an int.
    for (int c = 1; c <= rect.cols; ++c)
        row += "\\cellx" + std::to_string(1440 * std::int64_t(c));
    row += '\n';
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20\n";
    rtf.reserve(rtf.size() + std::size_t(rect.rows) * (row.size() + 8) +
                16 * std::size_t(rect.cellCount()) + 2);
    char number[symmatrix::maxIntTextLength];
    for (int r = rect.row; r < rect.row + rect.rows; ++r) {
        rtf += row;
        forEachCellOfRow(grid, rect, r,
                         Overloaded{[&](std::int32_t value) {
                                        rtf += "\\intbl ";
                                        rtf.append(number, symmatrix::formatInt(value, number));
                                        rtf += "\\cell\n";
                                    },
                                    [&](StringGrid::EmptyCell) { rtf += "\\intbl \\cell\n"; },
                                    [&](std::string_view text) {
                                        // The space ends the control word and is not shown;
                                        // without it a text starting with a letter would be read
                                        // as part of the word's name.
                                        rtf += "\\intbl ";
                                        appendRtfText(rtf, text);
                                        rtf += "\\cell\n";
                                    }});
        rtf += "\\row\n";
    }
    rtf += "}\n";
    return rtf;
}

// Goes row by row and ends at the first cell that holds something; a rect with no cells gives
// false.
bool mayHoldText(const StringGrid& grid, CellRect rect)
{
    std::uint64_t looked = 0;
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
        for (int c = rect.col; c < rect.col + rect.cols; ++c) {
            if (!grid.isEmpty(c, r)) return true;
            // At the limit the answer depends on whether cells remain: a block of exactly 1000000
            // empty cells was seen whole and gives false, one with a single cell more gives true.
            if (++looked == quickCells) return looked < rect.cellCount();
        }
    return false;
}

// For the whole grid progress is neither started nor asked, so that copy can't be stopped midway.
StringGrid takeBlock(const StringGrid& grid, CellRect rect, Progress* progress)
{
    // The whole grid: its own copy is made on several threads at once.
    if (rect == CellRect{0, 0, grid.colCount(), grid.rowCount()}) return grid;
    StringGrid block(rect.cols, rect.rows);
    if (progress) progress->start(Progress::Unit::Rows, std::uint64_t(rect.rows));
    for (int r = 0; r < rect.rows; ++r) {
        for (int c = 0; c < rect.cols; ++c)
            copyCell(grid, rect.col + c, rect.row + r, block, c, r);
        if (progress) {
            progress->throwIfStopping();
            progress->advance(1);
        }
    }
    return block;
}

// Source cells count from block's own top left, target cells from rect's.
void putBlock(StringGrid& grid, CellRect rect, const StringGrid& block)
{
    // The block's size is checked too, since it may be larger than rect: assigning it would then
    // change the size of grid itself.
    if (rect == CellRect{0, 0, grid.colCount(), grid.rowCount()} && block.colCount() == rect.cols &&
        block.rowCount() == rect.rows) {
        grid = block;
        return;
    }
    for (int r = 0; r < rect.rows; ++r)
        for (int c = 0; c < rect.cols; ++c)
            copyCell(block, c, r, grid, rect.col + c, rect.row + r);
}

// A rect over the whole grid is emptied in one call; otherwise only cells that hold something are
// written.
void clearBlock(StringGrid& grid, CellRect rect)
{
    if (rect.col == 0 && rect.row == 0 && rect.cols == grid.colCount() &&
        rect.rows == grid.rowCount()) {
        grid.clear();
        return;
    }
    for (int r = rect.row; r < rect.row + rect.rows; ++r)
        for (int c = rect.col; c < rect.col + rect.cols; ++c)
            if (!grid.isEmpty(c, r)) grid.setText(c, r, {});
}

// Works a row at a time and keeps count, so that a failure can be undone from before. That makes
// before a precondition: it must hold rect's cells as they were when the call began.
void changeBlock(StringGrid& grid, CellRect rect, const StringGrid* block, const StringGrid& before,
                 Progress& progress)
{
    // Serves both ways, applying block and restoring before. first and end count from rect's top;
    // without a source the rows are emptied.
    const auto putRows = [&](int first, int end, const StringGrid* from) {
        const CellRect rows{rect.col, rect.row + first, rect.cols, end - first};
        if (!from) return clearBlock(grid, rows);
        for (int r = first; r < end; ++r)
            for (int c = 0; c < rect.cols; ++c)
                copyCell(*from, c, r, grid, rect.col + c, rect.row + r);
    };
    if (rect == CellRect{0, 0, grid.colCount(), grid.rowCount()}) {
        // As one copy, or emptied at once: too quick to be worth stopping.
        if (block)
            putBlock(grid, rect, *block);
        else
            grid.clear();
        return;
    }
    progress.start(Progress::Unit::Rows, std::uint64_t(rect.rows));
    // Declared outside the try so that the handler knows how far the work got.
    int r = 0;
    try {
        for (; r < rect.rows; ++r) {
            progress.throwIfStopping();
            putRows(r, r + 1, block);
            progress.advance(1);
        }
    } catch (...) {
        // The row being put may be partly changed too.
        putRows(0, std::min(r + 1, rect.rows), &before);
        throw;
    }
}

// In a grid 10 wide, 5 columns put at column 8 keep 2, and put at column 12 keep 0, not -2. cols
// and rows must not be negative, as clamp needs its bounds in order.
CellRect clipped(int col, int row, int cols, int rows, int gridCols, int gridRows)
{
    return {col, row, std::clamp(gridCols - col, 0, cols), std::clamp(gridRows - row, 0, rows)};
}

} // namespace blocks

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "recovery/record_cells.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace symmatrix::recovery {

namespace {

// These numbers are written into the record, so changing one would make stored cells decode as
// something else. A new tag needs a case in Reader::cell and a branch in numberBytesOf, which
// stops at a tag it does not know.
enum Tag : unsigned char { EmptyTag = 0, NumberTag = 1, TextTag = 2 };

// Seven bits to a byte, lowest first, with the high bit set on each byte but the last: 300 becomes
// 0xAC 0x02, and 0 still takes one byte.
void putVarint(std::string& out, std::uint64_t v)
{
    char bytes[10];
    int n = 0;
    while (v >= 0x80) {
        bytes[n++] = char((v & 0x7f) | 0x80);
        v >>= 7;
    }
    bytes[n++] = char(v);
    out.append(bytes, std::size_t(n));
}

// Folds the sign into the lowest bit, so small numbers of either sign get short varints: -3
// becomes 5 and 3 becomes 6, while -3 merely cast to unsigned would need five bytes.
std::uint32_t zigzag(std::int32_t v)
{
    return (std::uint32_t(v) << 1) ^ std::uint32_t(v >> 31);
}

std::int32_t unzigzag(std::uint32_t v)
{
    return std::int32_t((v >> 1) ^ (0u - (v & 1u)));
}

// Reader::text refuses a length of 0, so text has to hold at least one byte; a cell without text
// goes out as EmptyTag instead.
void putText(std::string& out, std::string_view text)
{
    out.push_back(char(TextTag));
    putVarint(out, text.size());
    out.append(text);
}

// Reads what the encoders wrote, refusing anything they would not have.
class Reader {
public:
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool atEnd() const { return p_ == end_; }

    unsigned char byte()
    {
        if (p_ == end_) damaged();
        return static_cast<unsigned char>(*p_++);
    }

    std::uint64_t varint()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const unsigned char b = byte();
            v |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        damaged();
    }

    // The view points into the bytes given to the constructor, so it must be used or copied before
    // they go.
    std::string_view text()
    {
        const std::uint64_t n = varint();
        // n is compared with the bytes left before p_ moves, so a huge length can't carry the
        // pointer past the end.
        if (n == 0 || n > std::uint64_t(end_ - p_)) damaged();
        const std::string_view t(p_, std::size_t(n));
        p_ += n;
        return t;
    }

    // Sets one cell from its tag and what follows.
    void cell(StringGrid& grid, int col, int row)
    {
        switch (byte()) {
        case EmptyTag:
            grid.setText(col, row, {});
            break;
        case NumberTag: {
            const std::uint64_t v = varint();
            // zigzag gives 32 bits, so a larger value is damage; the cast below would drop its
            // upper half and yield some other number.
            if (v > 0xffffffffu) damaged();
            grid.setNumber(col, row, unzigzag(std::uint32_t(v)));
            break;
        }
        case TextTag:
            grid.setText(col, row, text());
            break;
        default:
            damaged();
        }
    }

    [[noreturn]] static void damaged() { throw RecordDamaged("ячейки не читаются"); }

private:
    const char* p_;
    const char* end_;
};

bool insideGrid(const StringGrid& grid, int col, int row, int cols, int rows)
{
    // Subtracting keeps the arithmetic within int, where col + cols could overflow on large stored
    // values. In a grid of 10 columns, col 7 allows cols up to 3, and a col past the edge makes
    // the right side negative.
    return col >= 0 && row >= 0 && cols >= 0 && rows >= 0 && cols <= grid.colCount() - col &&
           rows <= grid.rowCount() - row;
}

} // namespace

std::string encodeCells(const StringGrid& grid, int col, int row, int cols, int rows)
{
    if (!insideGrid(grid, col, row, cols, rows)) throw std::out_of_range("cells outside the grid");
    std::string out;
    out.reserve(std::size_t(cols) * std::size_t(rows) * 2);
    const auto number = [&](std::int32_t v) {
        out.push_back(char(NumberTag));
        putVarint(out, zigzag(v));
    };
    // Both ways below must write the same bytes for the same cells, since decodeCells isn't told
    // which one ran.
    const bool wholeRows = col == 0 && cols == grid.colCount();
    for (int r = row; r < row + rows; ++r) {
        if (wholeRows) {
            grid.visitRow(r, [&](auto cell) {
                using T = decltype(cell);
                if constexpr (std::is_same_v<T, std::int32_t>)
                    number(cell);
                else if constexpr (std::is_same_v<T, StringGrid::EmptyCell>)
                    out.push_back(char(EmptyTag));
                else
                    putText(out, cell);
            });
            continue;
        }
        for (int c = col; c < col + cols; ++c) {
            const StringGrid::Cell cell = grid.at(c, r);
            switch (cell.kind) {
            case StringGrid::Kind::Number:
                number(cell.number);
                break;
            case StringGrid::Kind::Empty:
                out.push_back(char(EmptyTag));
                break;
            case StringGrid::Kind::Text:
                putText(out, cell.text);
                break;
            }
        }
    }
    return out;
}

void decodeCells(std::string_view bytes, StringGrid& grid, int col, int row, int cols, int rows)
{
    if (!insideGrid(grid, col, row, cols, rows)) throw RecordDamaged("ячейки вне матрицы");
    Reader in(bytes);
    for (int r = row; r < row + rows; ++r)
        for (int c = col; c < col + cols; ++c)
            in.cell(grid, c, r);
    if (!in.atEnd()) Reader::damaged();
}

int numberBytesOf(std::string_view bytes)
{
    // Or-ing the magnitudes keeps the highest bit of the widest number, and that bit decides the
    // width. -128 has zigzag 255 and magnitude bits 127, so one byte; 128 has zigzag 256 and
    // magnitude bits 128, so two.
    std::uint32_t magnitudes = 0;
    try {
        Reader in(bytes);
        while (!in.atEnd()) {
            const unsigned char tag = in.byte();
            if (tag == NumberTag) {
                const std::uint64_t v = in.varint();
                // The zigzag form of v is v's magnitude bits shifted by one.
                magnitudes |= std::uint32_t(v >> 1);
            } else if (tag == TextTag) {
                in.text();
            } else if (tag != EmptyTag) {
                break;
            }
        }
    } catch (const RecordDamaged&) {
        // Told when the cells are decoded.
    }
    return magnitudes < 0x80u ? 1 : magnitudes < 0x8000u ? 2 : 4;
}

std::string encodeNonNumbers(const StringGrid& grid)
{
    const auto cells = std::uint64_t(grid.colCount()) * std::uint64_t(grid.rowCount());
    std::string out;
    // The store counts its empty cells, so the two common cases need no look
    // at every cell: a blank grid is one run, and a grid without an empty
    // cell (a loaded one) holds only its texts beside its numbers.
    if (grid.allEmpty()) {
        // No numbers to skip, then one run of the whole grid, which decodeNonNumbers turns into a
        // single clear().
        putVarint(out, 0);
        out.push_back(char(EmptyTag));
        putVarint(out, cells);
        return out;
    }
    if (!grid.someEmpty()) {
        std::vector<std::pair<std::uint64_t, std::string_view>> texts;
        grid.forEachText([&](int col, int row, std::string_view text) {
            texts.emplace_back(std::uint64_t(row) * std::uint64_t(grid.colCount()) + col, text);
        });
        // The gaps below need rising indexes. Texts at cells 3 and 7 give skips of 3 and 3, as
        // next is 4 after the first.
        std::sort(texts.begin(), texts.end());
        std::uint64_t next = 0;
        for (const auto& [i, text] : texts) {
            putVarint(out, i - next);
            putText(out, text);
            next = i + 1;
        }
        return out;
    }
    std::uint64_t skipped = 0; // number cells since the last entry
    std::uint64_t emptyRun = 0;
    // Called when a number or a text ends a run. skipped still holds the numbers before the run,
    // as it doesn't grow while empties are counted: number, number, empty, empty, number, text
    // gives skip 2, a run of 2, skip 1, the text.
    const auto endRun = [&] {
        if (!emptyRun) return;
        putVarint(out, skipped);
        out.push_back(char(EmptyTag));
        putVarint(out, emptyRun);
        skipped = 0;
        emptyRun = 0;
    };
    for (int r = 0; r < grid.rowCount(); ++r) {
        grid.visitRow(r, [&](auto cell) {
            using T = decltype(cell);
            if constexpr (std::is_same_v<T, std::int32_t>) {
                endRun();
                ++skipped;
            } else if constexpr (std::is_same_v<T, StringGrid::EmptyCell>) {
                ++emptyRun;
            } else {
                endRun();
                putVarint(out, skipped);
                putText(out, cell);
                skipped = 0;
            }
        });
    }
    // A run that reaches the last cell has nothing after it to close it; numbers at the end need
    // no entry.
    endRun();
    return out;
}

void decodeNonNumbers(std::string_view bytes, StringGrid& grid)
{
    const auto cols = std::uint64_t(grid.colCount());
    const std::uint64_t cells = cols * std::uint64_t(grid.rowCount());
    const auto cellAt = [&](std::uint64_t i, auto&& set) { set(int(i % cols), int(i / cols)); };
    Reader in(bytes);
    std::uint64_t i = 0;
    while (!in.atEnd()) {
        const std::uint64_t skip = in.varint();
        // i stays at most cells throughout, so cells - i can't wrap below zero.
        if (skip > cells - i) Reader::damaged();
        i += skip;
        const unsigned char tag = in.byte();
        if (tag == EmptyTag) {
            const std::uint64_t run = in.varint();
            if (run == 0 || run > cells - i) Reader::damaged();
            if (i == 0 && run == cells) {
                grid.clear();
                i = cells;
            } else {
                for (const std::uint64_t end = i + run; i < end; ++i)
                    cellAt(i, [&](int c, int r) { grid.setText(c, r, {}); });
            }
        } else if (tag == TextTag) {
            if (i == cells) Reader::damaged();
            const std::string_view text = in.text();
            cellAt(i++, [&](int c, int r) { grid.setText(c, r, text); });
        } else {
            Reader::damaged();
        }
    }
}

std::uint64_t checksum(std::string_view bytes, std::uint64_t seed)
{
    // Eight bytes a step, each mixed with a multiply and a rotate: cheap beside
    // the writing, and any damaged byte changes the result.
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ull;
    // The length goes in because the tail is padded with zeros: without it, one byte and the same
    // byte followed by a zero would give the same sum.
    std::uint64_t h = seed ^ (bytes.size() * k);
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        // Words are taken in the machine's byte order, so sums agree only between machines that
        // share it.
        std::memcpy(&w, bytes.data() + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    std::uint64_t tail = 0;
    if (i < bytes.size()) std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    h = (h ^ tail) * k;
    h ^= h >> 32;
    return h;
}

} // namespace symmatrix::recovery

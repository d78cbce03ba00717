// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The cell store of a string grid: ColCount by RowCount text cells, addressed
// (column, row) from 0.
//
// A cell holds any text. A text that is the canonical decimal form of an int32
// is kept as the number itself, in as few bytes as the grid's widest number
// needs (one for -128..127, two, or four), plus one byte a cell for the kinds
// once the cells are of more than one kind (empty, number, other text); other
// texts live in a side table. So a matrix of integers costs at most five bytes
// a cell, and one of small numbers one byte. Two cells are equal exactly when
// their texts are equal byte for byte.
//
// A large grid's buffers are mappings whose pages cost no memory until
// written. Blank cells and zeros are zero bytes, so a grid that is mostly
// blank or zeros, such as a new one or one grown from a few cells, holds
// little memory, and its copies, resizes and fills write no page that would
// only hold zeros.

#include "threads/worker_threads.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace symmatrix {

namespace detail {
// Frees a cell buffer: a mapping for large buffers, else malloc'd.
struct BufferDeleter {
    std::size_t mappedBytes = 0;
    void operator()(void* p) const;
};
} // namespace detail

class StringGrid {
public:
    enum class Kind : std::uint8_t { Empty, Number, Text };

    // What a cell holds, without copying its text.
    struct Cell {
        Kind kind;
        std::int32_t number;   // when kind is Number
        std::string_view text; // when kind is Text
    };

    // What visitRow hands over for an empty cell.
    struct EmptyCell {};

    // A count of this or more is refused with std::length_error.
    static constexpr int maxCount = 134217726;

    // All cells empty; counts below 1 become 1.
    explicit StringGrid(int colCount = 1, int rowCount = 1);
    // All cells the number 0.
    static StringGrid ofZeros(int colCount, int rowCount);

    // A copy on the calling thread; a failed one throws and leaves the
    // target of an assignment as it was.
    StringGrid(const StringGrid& other);
    StringGrid& operator=(const StringGrid& other);
    // The same copy, its cells copied on up to workers.threads threads when
    // the grid is large (the editor's copies of a whole matrix).
    static StringGrid copyOf(const StringGrid& other, const Workers& workers);
    // A moved-from grid may only be assigned to or destroyed.
    StringGrid(StringGrid&& other) noexcept;
    StringGrid& operator=(StringGrid&& other) noexcept;
    ~StringGrid() = default;

    int colCount() const { return cols_; }
    int rowCount() const { return rows_; }

    // A count below 1 becomes 1. Cells that stay inside keep their text; cells
    // that fall outside are dropped and come back empty. A count of maxCount or
    // more throws std::length_error and changes nothing.
    void setColCount(int count);
    void setRowCount(int count);
    // Both counts at once, as the two calls above would set them, but all or
    // nothing: on failure (std::length_error, std::bad_alloc) neither changes.
    void setSize(int colCount, int rowCount);

    // Cell access; a cell outside the size throws std::out_of_range.
    Cell at(int col, int row) const;
    std::string text(int col, int row) const;
    bool isEmpty(int col, int row) const { return kindAt(index(col, row)) == Kind::Empty; }
    void setText(int col, int row, std::string_view text);
    void setNumber(int col, int row, std::int32_t value)
    {
        const std::size_t i = index(col, row);
        symmetricRows_.reset();
        setKind(i, Kind::Number);
        storeNumber(i, value);
    }

    // Sets the numbers of a whole row of a grid whose cells are all numbers
    // (see ofZeros) from ColCount values; throws std::logic_error on any other grid.
    void setRowNumbers(int row, const std::int32_t* values);
    // The same, told the OR over the values of v ^ (v >> 31) (or any bits more),
    // which is all their width needs.
    void setRowNumbers(int row, const std::int32_t* values, std::uint32_t magnitudeBits);

    // Sets whole rows of numbers of a grid of numbers (see ofZeros) from
    // several threads at once, each row from one thread. While a filler
    // lives, its grid must not be used in any other way; once it is gone,
    // the grid holds every row set, and zeros elsewhere.
    //
    // Each row is tested as it is stored, while its values are at hand, for
    // whether it reads the same from both ends: when the filler set every
    // row that held anything but zeros before, the grid knows the answer of
    // the search once the filler is gone (see knownSymmetricRows).
    class RowFiller {
    public:
        // Throws std::logic_error unless every cell of grid is a number.
        explicit RowFiller(StringGrid& grid);
        ~RowFiller();
        RowFiller(const RowFiller&) = delete;
        RowFiller& operator=(const RowFiller&) = delete;

        // As StringGrid::setRowNumbers, safe beside calls for other rows.
        void setRowNumbers(int row, const std::int32_t* values, std::uint32_t magnitudeBits);

    private:
        void widen(int width);

        // What the filler knows of a row. Every row but the unset ones has
        // numbers to keep in a widening; an unset one holds zeros.
        enum RowState : std::uint8_t { unset, setBefore, setUnlike, setMirrored };

        StringGrid& grid_;
        // Shared while a row is stored, exclusive while the numbers widen.
        std::shared_mutex lock_;
        std::unique_ptr<std::atomic<RowState>[]> rows_;
        std::atomic<std::size_t> numbersEnd_;
    };

    // True when the texts of the two cells are equal byte for byte, as the
    // search compares them (see rowReadsSameBothWays).
    bool equal(int col1, int row1, int col2, int row2) const;

    // True when the row reads the same from both ends: for j from 0 to
    // ColCount div 2, cell j equals cell ColCount-1-j as equal() compares them;
    // the first unequal pair ends the test.
    bool rowReadsSameBothWays(int row) const;

    // The numbers, counted from 1 and ascending, of the rows that read the
    // same from both ends as rowReadsSameBothWays tells, when they are known
    // without a look at the rows: a RowFiller learned them as it stored
    // every row. Null otherwise. Any change to the cells or the counts
    // forgets them; a copy keeps them.
    const std::vector<int>* knownSymmetricRows() const
    {
        return symmetricRows_ ? &*symmetricRows_ : nullptr;
    }

    // Calls visit once for each cell of the row, from the first column on:
    // visit(std::int32_t) for a number, visit(EmptyCell{}) for an empty cell,
    // visit(std::string_view) for any other text (valid until the grid changes).
    template <class Visitor> void visitRow(int row, Visitor&& visit) const
    {
        const std::size_t first = index(0, row);
        const int n = cols_;
        withNumbers([&](const auto* numbers) {
            const auto* values = numbers + first;
            if (!kinds_ && uniform_ == Kind::Number) {
                for (int c = 0; c < n; ++c)
                    visit(std::int32_t(values[c]));
                return;
            }
            if (!kinds_ && uniform_ == Kind::Empty) {
                for (int c = 0; c < n; ++c)
                    visit(EmptyCell{});
                return;
            }
            for (int c = 0; c < n; ++c) {
                switch (kindAt(first + std::size_t(c))) {
                case Kind::Number:
                    visit(std::int32_t(values[c]));
                    break;
                case Kind::Empty:
                    visit(EmptyCell{});
                    break;
                case Kind::Text:
                    visit(std::string_view(texts_.at(first + std::size_t(c))));
                    break;
                }
            }
        });
    }

    // When every cell of the grid is a number, calls f(values) with the row's
    // ColCount numbers as they are stored (std::int8_t, std::int16_t or
    // std::int32_t, valid until the grid changes) and returns true; else
    // returns false and calls nothing. For loops that take a row at a time.
    template <class F> bool visitRowNumbers(int row, F&& f) const
    {
        const std::size_t first = index(0, row);
        if (kinds_ || uniform_ != Kind::Number) return false;
        withNumbers([&](const auto* numbers) { f(numbers + first); });
        return true;
    }

    // Whether every cell is empty, and whether some cell is. Both are kept
    // as the cells change, so asking costs nothing at any size.
    bool allEmpty() const { return emptyCells() == cellCount(); }
    bool someEmpty() const { return emptyCells() != 0; }

    // Makes room for numbers of up to bytes (1, 2 or 4) bytes a cell at once,
    // keeping every number: numbers set later that fit it need no widening.
    void reserveNumberBytes(int bytes) { widen(bytes <= 1 ? 1 : bytes <= 2 ? 2 : 4); }

    // Every cell inside the size becomes empty; the counts stay.
    void clear();

    // Every empty cell inside the size becomes the number 0. It takes no
    // memory, and costs only the cells ever set, however large the grid.
    void fillEmptyWithZero();

    // How many cells hold a text that is neither empty nor a canonical number.
    std::size_t textCount() const { return texts_.size(); }

    // Calls f(col, row, text) for each cell whose text is neither empty nor a
    // canonical number, in no particular order.
    template <class F> void forEachText(F&& f) const
    {
        const auto cols = std::size_t(cols_);
        for (const auto& [i, text] : texts_)
            f(int(i % cols), int(i / cols), std::string_view(text));
    }

private:
    StringGrid(const StringGrid& other, const Workers& workers);

    template <class T> using Buffer = std::unique_ptr<T[], detail::BufferDeleter>;
    template <class T> static Buffer<T> allocateZeroed(std::size_t n);

    // The one place that knows how numbers are packed: calls f with the
    // bytes at p seen as numbers of that width (int8_t, int16_t or int32_t),
    // const when the bytes are.
    template <class Byte, class T>
    using NumbersOf = std::conditional_t<std::is_const_v<Byte>, const T, T>*;
    template <class Byte, class F> static decltype(auto) numbersAs(Byte* p, int width, F&& f)
    {
        static_assert(std::is_same_v<std::remove_const_t<Byte>, std::byte>);
        switch (width) {
        case 1:
            return f(reinterpret_cast<NumbersOf<Byte, std::int8_t>>(p));
        case 2:
            return f(reinterpret_cast<NumbersOf<Byte, std::int16_t>>(p));
        default:
            return f(reinterpret_cast<NumbersOf<Byte, std::int32_t>>(p));
        }
    }
    template <class F> decltype(auto) withNumbers(F&& f) const
    {
        return numbersAs(static_cast<const std::byte*>(values_.get()), width_, std::forward<F>(f));
    }
    template <class F> decltype(auto) withNumbers(F&& f)
    {
        return numbersAs(values_.get(), width_, std::forward<F>(f));
    }

    static int widthForMagnitude(std::uint32_t bits)
    {
        if (bits < 0x80u) return 1;
        if (bits < 0x8000u) return 2;
        return 4;
    }
    static int widthFor(std::int32_t value)
    {
        if (value >= -128 && value <= 127) return 1;
        if (value >= -32768 && value <= 32767) return 2;
        return 4;
    }

    // The one comparison of two cells, by index, given the grid's kinds_
    // and numbers: their texts are equal when their kinds are, and their
    // numbers or texts. The kinds come as a value, which a loop can see stays;
    // without them (or for cells past kindsEnd_), every cell is of kind all.
    template <class Number>
    bool sameText(const Kind* kinds, Kind all, const Number* numbers, std::size_t a,
                  std::size_t b) const
    {
        if (!kinds) return all == Kind::Empty || numbers[a] == numbers[b];
        const Kind kind = kinds[a];
        if (kind != kinds[b]) return false;
        if (kind == Kind::Number) [[likely]]
            return numbers[a] == numbers[b];
        return kind == Kind::Empty || texts_.at(a) == texts_.at(b);
    }

    std::size_t index(int col, int row) const
    {
        if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
            throw std::out_of_range("cell outside the grid");
        return std::size_t(row) * std::size_t(cols_) + std::size_t(col);
    }
    std::size_t cellCount() const { return std::size_t(cols_) * std::size_t(rows_); }
    std::size_t emptyCells() const
    {
        if (kinds_) return emptyCount_;
        return uniform_ == Kind::Empty ? cellCount() : 0;
    }
    Kind kindAt(std::size_t i) const
    {
        if (!kinds_) return uniform_;
        return i < kindsEnd_ ? kinds_[i] : tail_;
    }
    std::int32_t numberAt(std::size_t i) const
    {
        return withNumbers([i](const auto* numbers) { return std::int32_t(numbers[i]); });
    }
    void storeNumber(std::size_t i, std::int32_t value)
    {
        if (widthFor(value) > width_) widen(widthFor(value));
        if (i >= numbersEnd_) numbersEnd_ = i + 1;
        withNumbers([&](auto* numbers) {
            numbers[i] = static_cast<std::remove_pointer_t<decltype(numbers)>>(value);
        });
    }
    void widen(int width);
    void setKind(std::size_t i, Kind kind)
    {
        if (!kinds_) {
            if (kind == uniform_) return;
            materializeKinds();
        }
        if (i >= kindsEnd_) {
            if (kind == tail_) return;
            storeKinds(i + 1);
        }
        const Kind was = kinds_[i];
        if (was == Kind::Text && kind != Kind::Text) texts_.erase(i);
        emptyCount_ += std::size_t(kind == Kind::Empty) - std::size_t(was == Kind::Empty);
        kinds_[i] = kind;
    }
    void materializeKinds();
    void storeKinds(std::size_t end);
    void resize(int cols, int rows);

    int cols_ = 1;
    int rows_ = 1;
    int width_ = 1;              // bytes a number in values_
    Buffer<std::byte> values_;   // cellCount() numbers of width_ bytes
    std::size_t numbersEnd_ = 0; // values_ from this cell on are all 0
    Buffer<Kind> kinds_;         // per cell; null while every cell is of kind uniform_
    std::size_t kindsEnd_ = 0;   // kinds_ holds the kinds of the cells before this one
    Kind tail_ = Kind::Empty;    // the kind of every cell from kindsEnd_ on (Empty or Number),
                                 // whose bytes in kinds_ are still 0
    Kind uniform_ = Kind::Empty; // meaningful while kinds_ is null
    std::size_t emptyCount_ = 0; // cells of Kind::Empty, while kinds_ is not null
    std::unordered_map<std::size_t, std::string> texts_; // by cell index, for Kind::Text
    std::optional<std::vector<int>> symmetricRows_;      // see knownSymmetricRows
};

} // namespace symmatrix

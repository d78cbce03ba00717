#pragma once
// The cell store of a string grid: ColCount by RowCount text cells, addressed
// (column, row) from 0.
//
// A cell holds any text. A text that is the canonical decimal form of an int32
// is kept as the number itself, so a matrix of integers costs five bytes a cell
// (the value and a one-byte kind); any other text lives in a side table. Two
// cells are equal exactly when their texts are equal byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace symmatrix {

class StringGrid {
public:
    enum class Kind : std::uint8_t { Empty, Number, Text };

    // What a cell holds, without copying its text.
    struct Cell {
        Kind kind;
        std::int32_t number;   // when kind is Number
        std::string_view text; // when kind is Text
    };

    // A count of this or more is refused, as the grid component of the
    // platform refuses it.
    static constexpr int maxCount = 134217726;

    // All cells empty; counts below 1 become 1.
    explicit StringGrid(int colCount = 1, int rowCount = 1);
    StringGrid(const StringGrid& other);
    StringGrid& operator=(const StringGrid& other);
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

    // Cell access; a cell outside the size throws std::out_of_range.
    Cell at(int col, int row) const;
    std::string text(int col, int row) const;
    bool isEmpty(int col, int row) const { return kinds_[index(col, row)] == Kind::Empty; }
    void setText(int col, int row, std::string_view text);
    void setNumber(int col, int row, std::int32_t value)
    {
        const std::size_t i = index(col, row);
        if (kinds_[i] == Kind::Text) texts_.erase(i);
        kinds_[i] = Kind::Number;
        values_[i] = value;
    }

    // True when the texts of the two cells are equal byte for byte.
    bool equal(int col1, int row1, int col2, int row2) const
    {
        const std::size_t a = index(col1, row1);
        const std::size_t b = index(col2, row2);
        if (kinds_[a] != kinds_[b]) return false;
        switch (kinds_[a]) {
        case Kind::Empty:
            return true;
        case Kind::Number:
            return values_[a] == values_[b];
        case Kind::Text:
            return texts_.at(a) == texts_.at(b);
        }
        return false;
    }

    // Every cell inside the size becomes empty; the counts stay.
    void clear();

    // Every empty cell inside the size becomes the number 0.
    void fillEmptyWithZero();

    // Calls f(col, row, text) for each cell whose text is neither empty nor a
    // canonical number, in no particular order.
    template <class F> void forEachText(F&& f) const
    {
        const auto cols = std::size_t(cols_);
        for (const auto& [i, text] : texts_) f(int(i % cols), int(i / cols), std::string_view(text));
    }

private:
    template <class T> struct FreeDeleter {
        void operator()(T* p) const { std::free(p); }
    };
    template <class T> using Buffer = std::unique_ptr<T[], FreeDeleter<T>>;

    std::size_t index(int col, int row) const
    {
        if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
            throw std::out_of_range("cell outside the grid");
        return std::size_t(row) * std::size_t(cols_) + std::size_t(col);
    }
    std::size_t cellCount() const { return std::size_t(cols_) * std::size_t(rows_); }
    void resize(int cols, int rows);
    static Buffer<std::int32_t> allocateValues(std::size_t n);
    static Buffer<Kind> allocateKinds(std::size_t n);

    int cols_ = 1;
    int rows_ = 1;
    Buffer<std::int32_t> values_;
    Buffer<Kind> kinds_;
    std::unordered_map<std::size_t, std::string> texts_; // by cell index, for Kind::Text
};

} // namespace symmatrix

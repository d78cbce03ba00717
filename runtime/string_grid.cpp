/*
 * Keeps a grid of text cells in two flat arrays in row order, one of int32 values and one of
 * kinds, plus a hash map by cell index for texts that are not canonical numbers. The kind decides
 * which store counts: values_ is read only under Kind::Number, and a Kind::Text cell must have its
 * entry in texts_. An index depends on the column count, so changing that moves cells and rekeys
 * the map, while changing the row count leaves the indexes as they are.
 */
#include "string_grid.h"

#include "int_text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace symmatrix {

namespace {

int atLeastOne(int count) { return count < 1 ? 1 : count; }

void checkCount(int count)
{
    // The largest count accepted is 134217725, below 2^27, so the product of two counts stays
    // below 2^54 and fits a 64-bit size_t.
    if (count >= StringGrid::maxCount) throw std::length_error("Grid too large for operation");
}

} // namespace

// Both buffers come zeroed from calloc: Kind::Empty is 0, and a large calloc
// maps fresh zero pages, so a new grid costs no memory until its cells are set.
StringGrid::Buffer<std::int32_t> StringGrid::allocateValues(std::size_t n)
{
    auto* p = static_cast<std::int32_t*>(std::calloc(n, sizeof(std::int32_t)));
    if (p == nullptr) throw std::bad_alloc();
    return Buffer<std::int32_t>(p);
}

StringGrid::Buffer<StringGrid::Kind> StringGrid::allocateKinds(std::size_t n)
{
    static_assert(static_cast<int>(Kind::Empty) == 0);
    auto* p = static_cast<Kind*>(std::calloc(n, sizeof(Kind)));
    if (p == nullptr) throw std::bad_alloc();
    return Buffer<Kind>(p);
}

StringGrid::StringGrid(int colCount, int rowCount)
    : cols_(atLeastOne(colCount)), rows_(atLeastOne(rowCount))
{
    checkCount(cols_);
    checkCount(rows_);
    values_ = allocateValues(cellCount());
    kinds_ = allocateKinds(cellCount());
}

// Starts from a valid 1 by 1 grid because the assignment reads this grid's own counts and buffers.
StringGrid::StringGrid(const StringGrid& other) : StringGrid(1, 1) { *this = other; }

StringGrid& StringGrid::operator=(const StringGrid& other)
{
    if (this == &other) return *this;
    const std::size_t n = other.cellCount();
    // An equal number of cells reuses the buffers even when the shape differs: 3 by 4 and 4 by 3
    // both hold 12.
    if (n != cellCount()) {
        // Let go of the old cells first, so a copy of a large grid never
        // holds three grids' worth of memory.
        values_.reset();
        kinds_.reset();
        texts_.clear();
        try {
            values_ = allocateValues(n);
            kinds_ = allocateKinds(n);
        } catch (...) {
            *this = StringGrid(1, 1); // stay a valid grid
            throw;
        }
    }
    cols_ = other.cols_;
    rows_ = other.rows_;
    std::memcpy(values_.get(), other.values_.get(), n * sizeof(std::int32_t));
    std::memcpy(kinds_.get(), other.kinds_.get(), n * sizeof(Kind));
    texts_ = other.texts_;
    return *this;
}

StringGrid::StringGrid(StringGrid&& other) noexcept
    : cols_(other.cols_), rows_(other.rows_), values_(std::move(other.values_)),
      kinds_(std::move(other.kinds_)), texts_(std::move(other.texts_))
{
    // With counts of 0, index refuses every cell of the moved-from grid, whose buffers are now
    // null.
    other.cols_ = other.rows_ = 0;
}

StringGrid& StringGrid::operator=(StringGrid&& other) noexcept
{
    cols_ = std::exchange(other.cols_, 0);
    rows_ = std::exchange(other.rows_, 0);
    values_ = std::move(other.values_);
    kinds_ = std::move(other.kinds_);
    texts_ = std::move(other.texts_);
    return *this;
}

void StringGrid::setColCount(int count)
{
    count = atLeastOne(count);
    checkCount(count);
    if (count != cols_) resize(count, rows_);
}

void StringGrid::setRowCount(int count)
{
    count = atLeastOne(count);
    checkCount(count);
    if (count != rows_) resize(cols_, count);
}

void StringGrid::resize(int cols, int rows)
{
    const std::size_t n = std::size_t(cols) * std::size_t(rows);
    if (cols == cols_) {
        // Same stride: the rows that stay keep their place.
        const std::size_t keep = std::min(n, cellCount());
        // Both buffers are obtained before anything changes, so a failed allocation leaves the
        // grid as it was.
        auto values = allocateValues(n);
        auto kinds = allocateKinds(n);
        std::memcpy(values.get(), values_.get(), keep * sizeof(std::int32_t));
        std::memcpy(kinds.get(), kinds_.get(), keep * sizeof(Kind));
        // With 3 columns cut from 4 rows to 2, keep is 6: texts at index 6 and above go, the
        // others keep their keys.
        std::erase_if(texts_, [keep](const auto& entry) { return entry.first >= keep; });
        values_ = std::move(values);
        kinds_ = std::move(kinds);
        rows_ = rows;
        return;
    }
    auto values = allocateValues(n);
    auto kinds = allocateKinds(n);
    const int keepCols = std::min(cols, cols_);
    const int keepRows = std::min(rows, rows_);
    for (int r = 0; r < keepRows; ++r) {
        const std::size_t from = std::size_t(r) * std::size_t(cols_);
        const std::size_t to = std::size_t(r) * std::size_t(cols);
        std::memcpy(values.get() + to, values_.get() + from, std::size_t(keepCols) * sizeof(std::int32_t));
        std::memcpy(kinds.get() + to, kinds_.get() + from, std::size_t(keepCols) * sizeof(Kind));
    }
    std::unordered_map<std::size_t, std::string> texts;
    // Keys are split by the old column count and rebuilt with the new one: going from 3 to 5
    // columns, key 7 is column 1, row 2, and becomes 2 * 5 + 1 = 11.
    for (auto& [i, text] : texts_) {
        const int c = int(i % std::size_t(cols_));
        const int r = int(i / std::size_t(cols_));
        if (c < keepCols && r < keepRows) texts.emplace(std::size_t(r) * std::size_t(cols) + std::size_t(c), std::move(text));
    }
    values_ = std::move(values);
    kinds_ = std::move(kinds);
    texts_ = std::move(texts);
    cols_ = cols;
    rows_ = rows;
}

StringGrid::Cell StringGrid::at(int col, int row) const
{
    const std::size_t i = index(col, row);
    switch (kinds_[i]) {
    case Kind::Number:
        return {Kind::Number, values_[i], {}};
    case Kind::Text:
        // The view points into texts_, so it lasts only until that text is changed or removed.
        return {Kind::Text, 0, texts_.at(i)};
    case Kind::Empty:
        break;
    }
    return {Kind::Empty, 0, {}};
}

std::string StringGrid::text(int col, int row) const
{
    const Cell cell = at(col, row);
    switch (cell.kind) {
    case Kind::Number:
        return IntToStr(cell.number);
    case Kind::Text:
        return std::string(cell.text);
    case Kind::Empty:
        break;
    }
    return {};
}

void StringGrid::setText(int col, int row, std::string_view text)
{
    const std::size_t i = index(col, row);
    if (text.empty()) {
        if (kinds_[i] == Kind::Text) texts_.erase(i);
        kinds_[i] = Kind::Empty;
    } else if (const auto number = parseCanonicalInt(text)) {
        setNumber(col, row, *number);
    } else {
        // The map is filled before the kind changes, so an insertion that throws leaves no cell
        // marked Text without an entry.
        texts_.insert_or_assign(i, std::string(text));
        kinds_[i] = Kind::Text;
    }
}

void StringGrid::clear()
{
    // Zero bytes are Kind::Empty. Old numbers stay in values_, unread while the kind is not
    // Number.
    std::memset(kinds_.get(), 0, cellCount() * sizeof(Kind));
    texts_.clear();
}

void StringGrid::fillEmptyWithZero()
{
    const std::size_t n = cellCount();
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds_[i] == Kind::Empty) {
            kinds_[i] = Kind::Number;
            // The value must be written too, since a cell emptied by clear or setText still holds
            // its old number.
            values_[i] = 0;
        }
    }
}

} // namespace symmatrix

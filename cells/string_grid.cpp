// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "cells/string_grid.h"

#include "cells/int_text.h"
#include "cells/memory_room.h"
#include "threads/worker_threads.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace symmatrix {

namespace {

int atLeastOne(int count)
{
    return count < 1 ? 1 : count;
}

void checkCount(int count)
{
    if (count >= StringGrid::maxCount) throw std::length_error("Grid too large for operation");
}

} // namespace

void detail::BufferDeleter::operator()(void* p) const
{
    if (mappedBytes != 0)
        ::munmap(p, mappedBytes);
    else
        std::free(p);
}

namespace {

bool allZero(const std::byte* p, std::size_t bytes)
{
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        std::uint64_t w[8];
        std::memcpy(w, p + i, sizeof w);
        if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0) return false;
    }
    for (; i < bytes; ++i)
        if (p[i] != std::byte{0}) return false;
    return true;
}

// Copies bytes into a buffer that holds zeros there already, a page at a
// time, leaving out the pages that would only be zeros again: pages of the
// buffer never written stay unwritten and so cost no memory, however large
// the stretch of zeros (or of memory never touched) the copy is from. A page
// of cells other than zero ends the look at its first bytes.
void copyIntoZeros(std::byte* to, const std::byte* from, std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    for (std::size_t at = 0; at < bytes; at += page) {
        const std::size_t n = std::min(page, bytes - at);
        if (!allZero(from + at, n)) std::memcpy(to + at, from + at, n);
    }
}

// Copies a large buffer into a fresh one on several threads, each in whole
// huge pages of its own, so that the first touch of the new memory, most of
// the cost, is spread too.
void copyCells(void* to, const void* from, std::size_t bytes, unsigned mostThreads)
{
    constexpr std::size_t bytesForThread = std::size_t(8) << 20;
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    const unsigned threads =
        unsigned(std::min<std::size_t>({mostThreads, bytes / bytesForThread, 16}));
    auto* const out = static_cast<std::byte*>(to);
    const auto* const in = static_cast<const std::byte*>(from);
    if (threads <= 1) {
        copyIntoZeros(out, in, bytes);
        return;
    }
    // Piece edges at huge-page boundaries of the new buffer.
    const std::size_t lead =
        (hugePage - reinterpret_cast<std::uintptr_t>(out) % hugePage) % hugePage;
    const auto edge = [&](unsigned k) {
        if (k == 0) return std::size_t(0);
        if (k == threads) return bytes;
        const std::size_t at = lead + (bytes - lead) / threads * k / hugePage * hugePage;
        return std::min(at, bytes);
    };
    runOnThreads(threads, [&](unsigned k) {
        const std::size_t begin = edge(k);
        const std::size_t end = edge(k + 1);
        if (end > begin) copyIntoZeros(out + begin, in + begin, end - begin);
    });
}

} // namespace

// Buffers come zeroed (Kind::Empty is 0) and cost no memory until their cells
// are set: a large one is a fresh mapping, asked to use huge pages so that
// filling it takes few page faults.
template <class T> StringGrid::Buffer<T> StringGrid::allocateZeroed(std::size_t n)
{
    static_assert(static_cast<int>(Kind::Empty) == 0);
    constexpr std::size_t mapFrom = std::size_t(4) << 20;
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= mapFrom) {
        // The mapping would be granted beyond what can be touched.
        checkMemoryRoom(bytes);
        void* p =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        ::madvise(p, bytes, MADV_HUGEPAGE);
        return Buffer<T>(static_cast<T*>(p), detail::BufferDeleter{bytes});
    }
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return Buffer<T>(static_cast<T*>(p), detail::BufferDeleter{});
}

StringGrid::StringGrid(int colCount, int rowCount)
    : cols_(atLeastOne(colCount)), rows_(atLeastOne(rowCount))
{
    checkCount(cols_);
    checkCount(rows_);
    values_ = allocateZeroed<std::byte>(cellCount());
}

StringGrid StringGrid::ofZeros(int colCount, int rowCount)
{
    StringGrid grid(colCount, rowCount);
    grid.uniform_ = Kind::Number;
    return grid;
}

// Every buffer is taken before any cell is copied, and the members hold
// them as they come, so a failure at any step frees what was taken.
StringGrid::StringGrid(const StringGrid& other) : StringGrid(other, Workers{1}) {}

StringGrid::StringGrid(const StringGrid& other, const Workers& workers)
    : cols_(other.cols_), rows_(other.rows_), width_(other.width_),
      values_(allocateZeroed<std::byte>(other.cellCount() * std::size_t(other.width_))),
      numbersEnd_(other.numbersEnd_),
      kinds_(other.kinds_ ? allocateZeroed<Kind>(other.cellCount()) : Buffer<Kind>()),
      kindsEnd_(other.kindsEnd_), tail_(other.tail_), uniform_(other.uniform_),
      emptyCount_(other.emptyCount_), texts_(other.texts_), symmetricRows_(other.symmetricRows_)
{
    const std::size_t n = cellCount();
    // The numbers past numbersEnd_ are zeros, and the kinds past kindsEnd_
    // empty, which the fresh buffers hold already without having touched
    // their memory: a matrix read from a file that ends early copies only
    // what the file held, and a blank one grown from a few numbers in its
    // corner only the rows of those.
    const std::size_t numbers = std::min(numbersEnd_, n);
    copyCells(values_.get(), other.values_.get(), numbers * std::size_t(width_), workers.threads);
    if (kinds_)
        copyCells(kinds_.get(), other.kinds_.get(), std::min(kindsEnd_, n) * sizeof(Kind),
                  workers.threads);
}

StringGrid StringGrid::copyOf(const StringGrid& other, const Workers& workers)
{
    return StringGrid(other, workers);
}

// The copy is built aside and taken only once it is whole: a failure leaves
// this grid as it was. For a while that holds both this grid's cells and the
// copy's, which is the price of never being left half old and half new.
StringGrid& StringGrid::operator=(const StringGrid& other)
{
    if (this != &other) *this = StringGrid(other);
    return *this;
}

StringGrid::StringGrid(StringGrid&& other) noexcept
    : cols_(std::exchange(other.cols_, 0)), rows_(std::exchange(other.rows_, 0)),
      width_(other.width_), values_(std::move(other.values_)),
      numbersEnd_(std::exchange(other.numbersEnd_, 0)), kinds_(std::move(other.kinds_)),
      kindsEnd_(std::exchange(other.kindsEnd_, 0)), tail_(other.tail_), uniform_(other.uniform_),
      emptyCount_(other.emptyCount_), texts_(std::move(other.texts_)),
      symmetricRows_(std::exchange(other.symmetricRows_, std::nullopt))
{
}

StringGrid& StringGrid::operator=(StringGrid&& other) noexcept
{
    cols_ = std::exchange(other.cols_, 0);
    rows_ = std::exchange(other.rows_, 0);
    width_ = other.width_;
    values_ = std::move(other.values_);
    numbersEnd_ = std::exchange(other.numbersEnd_, 0);
    kinds_ = std::move(other.kinds_);
    kindsEnd_ = std::exchange(other.kindsEnd_, 0);
    tail_ = other.tail_;
    uniform_ = other.uniform_;
    emptyCount_ = other.emptyCount_;
    texts_ = std::move(other.texts_);
    symmetricRows_ = std::exchange(other.symmetricRows_, std::nullopt);
    return *this;
}

// The kinds start as a tail of the one kind every cell had: none of them is
// written until a cell of another kind is set, and then only up to it.
void StringGrid::materializeKinds()
{
    const std::size_t n = cellCount();
    kinds_ = allocateZeroed<Kind>(n);
    kindsEnd_ = 0;
    tail_ = uniform_;
    emptyCount_ = uniform_ == Kind::Empty ? n : 0;
}

// Writes the kinds of the cells from kindsEnd_ to end, which are all tail_:
// for a tail of numbers, memory touched for the first time, and asked for
// first when it is much.
void StringGrid::storeKinds(std::size_t end)
{
    if (end <= kindsEnd_) return;
    if (tail_ != Kind::Empty) {
        const std::size_t bytes = end - kindsEnd_;
        if (bytes >= (std::size_t(4) << 20)) checkMemoryRoom(bytes);
        std::memset(kinds_.get() + kindsEnd_, static_cast<int>(tail_), bytes);
    }
    kindsEnd_ = end;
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

void StringGrid::setSize(int colCount, int rowCount)
{
    colCount = atLeastOne(colCount);
    rowCount = atLeastOne(rowCount);
    checkCount(colCount);
    checkCount(rowCount);
    if (colCount != cols_ || rowCount != rows_) resize(colCount, rowCount);
}

// Builds the new cells beside the old ones and takes them only when all is
// built, so a failure leaves the grid as it was.
void StringGrid::resize(int cols, int rows)
{
    // New cells are empty: a grid of numbers that grows needs its kinds, and
    // the cells it keeps from a tail of numbers theirs written out.
    const bool grows = cols > cols_ || rows > rows_;
    if (!kinds_ && uniform_ != Kind::Empty && grows) materializeKinds();

    const std::size_t n = std::size_t(cols) * std::size_t(rows);
    const auto w = std::size_t(width_);
    auto values = allocateZeroed<std::byte>(n * w);
    auto kinds = kinds_ ? allocateZeroed<Kind>(n) : Buffer<Kind>();
    const int keepCols = std::min(cols, cols_);
    const int keepRows = std::min(rows, rows_);
    // Rows past the old numbersEnd_ hold only zeros, and rows past kindsEnd_
    // only empty cells, which the new buffers have already: a blank grid that
    // grows touches none of its memory, nor one grown again from a few
    // numbers in its corner more than the rows of those.
    const std::size_t oldCols = std::size_t(cols_);
    const auto rowsUpTo = [&](std::size_t end) {
        return int(std::min<std::size_t>(std::size_t(keepRows),
                                         (std::min(end, cellCount()) + oldCols - 1) / oldCols));
    };
    const int numberRows = rowsUpTo(numbersEnd_);
    const int kindRows = !kinds                          ? 0
                         : grows && tail_ != Kind::Empty ? keepRows
                                                         : rowsUpTo(kindsEnd_);
    // The rows kept past kindRows are all of the tail's kind, which a
    // shrink keeps as the new tail.
    std::size_t keptNonEmpty = tail_ == Kind::Empty || !kinds
                                   ? 0
                                   : std::size_t(keepRows - kindRows) * std::size_t(keepCols);
    for (int r = 0; r < std::max(numberRows, kindRows); ++r) {
        const std::size_t from = std::size_t(r) * oldCols;
        const std::size_t to = std::size_t(r) * std::size_t(cols);
        if (r < numberRows)
            copyIntoZeros(values.get() + to * w, values_.get() + from * w,
                          std::size_t(keepCols) * w);
        if (r < kindRows) {
            const std::size_t stored =
                kindsEnd_ > from ? std::min(kindsEnd_ - from, std::size_t(keepCols)) : 0;
            copyIntoZeros(reinterpret_cast<std::byte*>(kinds.get() + to),
                          reinterpret_cast<const std::byte*>(kinds_.get() + from),
                          stored * sizeof(Kind));
            if (tail_ != Kind::Empty)
                std::memset(kinds.get() + to + stored, static_cast<int>(tail_),
                            std::size_t(keepCols) - stored);
            keptNonEmpty +=
                std::size_t(keepCols) -
                std::size_t(std::count(kinds.get() + to, kinds.get() + to + keepCols, Kind::Empty));
        }
    }
    std::unordered_map<std::size_t, std::string> texts;
    for (auto& [i, text] : texts_) {
        const int c = int(i % std::size_t(cols_));
        const int r = int(i / std::size_t(cols_));
        if (c < keepCols && r < keepRows)
            texts.emplace(std::size_t(r) * std::size_t(cols) + std::size_t(c), std::move(text));
    }
    values_ = std::move(values);
    numbersEnd_ = numberRows == 0 ? 0 : std::size_t(numberRows) * std::size_t(cols);
    kinds_ = std::move(kinds);
    kindsEnd_ = std::size_t(kindRows) * std::size_t(cols);
    if (grows) tail_ = Kind::Empty;
    emptyCount_ = n - keptNonEmpty;
    texts_ = std::move(texts);
    cols_ = cols;
    rows_ = rows;
    symmetricRows_.reset();
}

StringGrid::Cell StringGrid::at(int col, int row) const
{
    const std::size_t i = index(col, row);
    switch (kindAt(i)) {
    case Kind::Number:
        return {Kind::Number, numberAt(i), {}};
    case Kind::Text:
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
        return intToStr(cell.number);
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
    symmetricRows_.reset();
    if (text.empty()) {
        setKind(i, Kind::Empty);
    } else if (const auto number = parseCanonicalInt(text)) {
        setNumber(col, row, *number);
    } else {
        setKind(i, Kind::Text);
        texts_.insert_or_assign(i, std::string(text));
    }
}

void StringGrid::setRowNumbers(int row, const std::int32_t* values)
{
    // Checked before the values are looked at: a wrong grid's count of them
    // need not be the caller's.
    if (kinds_ || uniform_ != Kind::Number) throw std::logic_error("not a grid of numbers");
    std::uint32_t bits = 0;
    for (int c = 0; c < cols_; ++c)
        bits |= static_cast<std::uint32_t>(values[c] ^ (values[c] >> 31));
    setRowNumbers(row, values, bits);
}

void StringGrid::setRowNumbers(int row, const std::int32_t* values, std::uint32_t magnitudeBits)
{
    const std::size_t first = index(0, row);
    if (kinds_ || uniform_ != Kind::Number) throw std::logic_error("not a grid of numbers");
    const int n = cols_;
    widen(widthForMagnitude(magnitudeBits));
    symmetricRows_.reset();
    numbersEnd_ = std::max(numbersEnd_, first + std::size_t(n));
    withNumbers([&](auto* numbers) {
        using Number = std::remove_pointer_t<decltype(numbers)>;
        Number* out = numbers + first;
        for (int c = 0; c < n; ++c)
            out[c] = static_cast<Number>(values[c]);
    });
}

// Makes room for numbers of the given width, keeping every number. Only the
// cells before numbersEnd_ are converted: the fresh buffer is zero already.
void StringGrid::widen(int width)
{
    if (width <= width_) return;
    const std::size_t n = cellCount();
    const std::size_t used = std::min(numbersEnd_, n);
    auto values = allocateZeroed<std::byte>(n * std::size_t(width));
    // A large grid widens on several threads, each in a run of cells of its
    // own: the first touch of the new memory is most of the cost, and a cell
    // typed into a loaded matrix of a billion cells should not wait for one.
    constexpr std::size_t cellsForThread = std::size_t(8) << 20;
    const auto threads =
        unsigned(std::min<std::size_t>({processorCount(), used / cellsForThread, 16}));
    withNumbers([&](const auto* from) {
        numbersAs(values.get(), width, [&](auto* to) {
            using Number = std::remove_pointer_t<decltype(to)>;
            const auto convert = [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i)
                    to[i] = static_cast<Number>(from[i]);
            };
            if (threads <= 1) {
                convert(0, used);
                return;
            }
            runOnThreads(threads, [&](unsigned k) {
                convert(used / threads * k, k + 1 == threads ? used : used / threads * (k + 1));
            });
        });
    });
    values_ = std::move(values);
    width_ = width;
}

StringGrid::RowFiller::RowFiller(StringGrid& grid)
    : grid_(grid), rows_(new std::atomic<RowState>[std::size_t(grid.rows_)]()),
      numbersEnd_(grid.numbersEnd_)
{
    if (grid.kinds_ || grid.uniform_ != Kind::Number)
        throw std::logic_error("not a grid of numbers");
    grid.symmetricRows_.reset();
    // Rows that already hold numbers are kept like the ones set here.
    const std::size_t cols = std::size_t(grid.cols_);
    for (std::size_t r = 0; r * cols < grid.numbersEnd_; ++r)
        rows_[r].store(setBefore, std::memory_order_relaxed);
}

StringGrid::RowFiller::~RowFiller()
{
    grid_.numbersEnd_ = std::max(grid_.numbersEnd_, numbersEnd_.load());
    const auto rows = std::size_t(grid_.rows_);
    for (std::size_t r = 0; r < rows; ++r)
        if (rows_[r].load(std::memory_order_relaxed) == setBefore) return;
    // A row of zeros reads the same both ways. Without room for the answer
    // the search looks at the rows, as it would have anyway.
    try {
        std::vector<int> mirrored;
        for (std::size_t r = 0; r < rows; ++r) {
            const RowState state = rows_[r].load(std::memory_order_relaxed);
            if (state == setMirrored || state == unset) mirrored.push_back(int(r) + 1);
        }
        grid_.symmetricRows_ = std::move(mirrored);
    } catch (const std::bad_alloc&) {
    }
}

void StringGrid::RowFiller::setRowNumbers(int row, const std::int32_t* values,
                                          std::uint32_t magnitudeBits)
{
    const std::size_t first = grid_.index(0, row);
    const int width = widthForMagnitude(magnitudeBits);
    const int n = grid_.cols_;
    // The cells are all numbers, whose texts are equal exactly when the
    // numbers are; most rows differ in their first pair.
    bool same = true;
    for (int a = 0, b = n - 1; a < b && same; ++a, --b)
        same = values[a] == values[b];
    const RowState state = same ? setMirrored : setUnlike;
    for (;;) {
        {
            std::shared_lock shared(lock_);
            if (width <= grid_.width_) {
                grid_.withNumbers([&](auto* numbers) {
                    using Number = std::remove_pointer_t<decltype(numbers)>;
                    Number* out = numbers + first;
                    for (int c = 0; c < n; ++c)
                        out[c] = static_cast<Number>(values[c]);
                });
                rows_[std::size_t(row)].store(state, std::memory_order_relaxed);
                const std::size_t end = first + std::size_t(n);
                std::size_t seen = numbersEnd_.load(std::memory_order_relaxed);
                while (seen < end && !numbersEnd_.compare_exchange_weak(seen, end)) {
                }
                return;
            }
        }
        std::unique_lock exclusive(lock_);
        widen(width);
    }
}

// The grid's own widening converts every cell up to the last one set, which
// here may be near the end while few rows are in; only the rows set are
// converted, so the first wide row costs no more than what came before it.
void StringGrid::RowFiller::widen(int width)
{
    if (width <= grid_.width_) return;
    const std::size_t cols = std::size_t(grid_.cols_);
    auto values = allocateZeroed<std::byte>(grid_.cellCount() * std::size_t(width));
    grid_.withNumbers([&](const auto* from) {
        numbersAs(values.get(), width, [&](auto* to) {
            using Number = std::remove_pointer_t<decltype(to)>;
            for (std::size_t r = 0; r < std::size_t(grid_.rows_); ++r) {
                if (rows_[r].load(std::memory_order_relaxed) == unset) continue;
                for (std::size_t i = r * cols; i < (r + 1) * cols; ++i)
                    to[i] = static_cast<Number>(from[i]);
            }
        });
    });
    grid_.values_ = std::move(values);
    grid_.width_ = width;
}

bool StringGrid::equal(int col1, int row1, int col2, int row2) const
{
    const std::size_t a = index(col1, row1);
    const std::size_t b = index(col2, row2);
    const Kind kind = kindAt(a);
    if (kind != kindAt(b)) return false;
    if (kind == Kind::Number) return numberAt(a) == numberAt(b);
    return kind == Kind::Empty || texts_.at(a) == texts_.at(b);
}

bool StringGrid::rowReadsSameBothWays(int row) const
{
    const std::size_t first = index(0, row);
    const std::size_t last = first + std::size_t(cols_) - 1;
    // A row of empty cells reads the same both ways without a look.
    if (!kinds_ && uniform_ == Kind::Empty) return true;
    if (kinds_ && first >= kindsEnd_ && tail_ == Kind::Empty) return true;
    // A row the kinds end in, the one such row: a look at each cell.
    if (kinds_ && first < kindsEnd_ && last >= kindsEnd_) {
        for (std::size_t a = first, b = last; a < b; ++a, --b)
            if (!equal(int(a - first), row, int(b - first), row)) return false;
        return true;
    }
    return withNumbers([&](const auto* numbers) {
        // Pairs from the ends inwards; the middle cell of an odd row, which
        // is its own mirror, needs no look.
        const auto mirrored = [&](const Kind* kinds, Kind all) {
            for (std::size_t a = first, b = last; a < b; ++a, --b)
                if (!sameText(kinds, all, numbers, a, b)) return false;
            return true;
        };
        // A loop of its own for a row without kinds, which compares the
        // numbers alone.
        if (!kinds_) return mirrored(nullptr, uniform_);
        return first >= kindsEnd_ ? mirrored(nullptr, tail_) : mirrored(kinds_.get(), tail_);
    });
}

void StringGrid::clear()
{
    // No numbers are left: give their memory back. A mapping is emptied in
    // place, so the clear needs no memory of its own, however little is left;
    // it then holds numbers of one byte, in room enough for its old width.
    if (const std::size_t mapped = values_.get_deleter().mappedBytes; mapped != 0) {
        if (::madvise(values_.get(), mapped, MADV_DONTNEED) != 0)
            std::memset(values_.get(), 0, std::min(mapped, std::size_t(width_) * numbersEnd_));
    } else {
        values_ = allocateZeroed<std::byte>(cellCount());
    }
    width_ = 1;
    numbersEnd_ = 0;
    symmetricRows_.reset();
    kinds_.reset();
    kindsEnd_ = 0;
    tail_ = Kind::Empty;
    uniform_ = Kind::Empty;
    texts_.clear();
}

void StringGrid::fillEmptyWithZero()
{
    if (!someEmpty()) return;
    symmetricRows_.reset();
    if (!kinds_) {
        // The numbers of a grid of empty cells are all 0 already, and a large
        // buffer's pages that were never touched stay untouched.
        if (uniform_ == Kind::Empty) uniform_ = Kind::Number;
        return;
    }
    const std::size_t n = cellCount();
    const std::size_t stored = std::min(kindsEnd_, n);
    // An emptied cell may still hold the number it had; past numbersEnd_
    // every number is 0 already. Only those are written, so that pages of
    // zeros never touched stay so.
    const std::size_t numbers = std::min(numbersEnd_, n);
    withNumbers([&](auto* values) {
        const std::size_t end = std::min(numbers, stored);
        for (std::size_t i = 0; i < end; ++i)
            if (kinds_[i] == Kind::Empty && values[i] != 0) values[i] = 0;
        if (tail_ == Kind::Empty)
            for (std::size_t i = stored; i < numbers; ++i)
                if (values[i] != 0) values[i] = 0;
    });
    // The cells past kindsEnd_ become a tail of numbers, and without texts
    // every cell is a number and the kinds can go: either way the fill costs
    // no more than the cells ever set, however large the grid.
    if (texts_.empty()) {
        kinds_.reset();
        kindsEnd_ = 0;
        tail_ = Kind::Empty;
        uniform_ = Kind::Number;
        return;
    }
    std::replace(kinds_.get(), kinds_.get() + stored, Kind::Empty, Kind::Number);
    tail_ = Kind::Number;
    emptyCount_ = 0;
}

} // namespace symmatrix

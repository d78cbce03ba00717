// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/matrix_writer.h"

#include "cells/int_text.h"
#include "matrix/number_cells.h"
#include "matrix/text_reader.h"
#include "threads/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

namespace symmatrix {

namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 20;
// Room for the widest cell a save lets through (" " and a 32-byte text) and a
// line end; a longer text asks for its own length.
constexpr std::size_t cellRoom = 1 + TextReader::maxTokenLength + 2;

// A row visitor made of one function for each kind of cell.
template <class... F> struct CellVisitor : F... {
    using F::operator()...;
};
template <class... F> CellVisitor(F...) -> CellVisitor<F...>;

// Writes the order line at out, which has room for it.
char* writeOrderLine(int n, char* out)
{
    out += formatInt(n, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

// A row of numbers goes in runs of this many cells, room made once a run.
constexpr int numberRun = 1024;
constexpr std::size_t numberRunRoom = numberRun * widestNumberCell<std::int32_t> + numberCellsSpill;

// Writes rows from to to (not included) at out. Before each cell, run of
// cells and line end, room(need) makes sure need bytes fit at out, and may
// move out to do so; rowDone(r) follows each row r.
template <class Room, class RowDone>
void writeRows(const StringGrid& grid, int from, int to, char*& out, Room&& room, RowDone&& rowDone)
{
    const CellVisitor writeCell{
        [&](std::int32_t v) {
            room(widestNumberCell<std::int32_t> + numberCellsSpill);
            out = writeNumberCell(v, out);
        },
        [&](StringGrid::EmptyCell) {
            room(cellRoom);
            *out++ = ' ';
            *out++ = '0';
        },
        [&](std::string_view text) {
            room(std::max(cellRoom, 1 + text.size()));
            *out++ = ' ';
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        },
    };
    const int n = grid.colCount();
    const InstructionSet set = bestInstructionSet();
    for (int r = from; r < to; ++r) {
        const bool numbers = grid.visitRowNumbers(r, [&](const auto* values) {
            using Number = std::remove_const_t<std::remove_pointer_t<decltype(values)>>;
            for (int c = 0; c < n; c += numberRun) {
                const int count = std::min(numberRun, n - c);
                room(std::size_t(count) * widestNumberCell<Number> + numberCellsSpill);
                out = writeNumberCells(set, values + c, values + c + count, out);
            }
        });
        if (!numbers) grid.visitRow(r, writeCell);
        room(2);
        *out++ = '\r';
        *out++ = '\n';
        rowDone(r);
    }
}

void writeSerially(const StringGrid& grid, const ByteSink& sink, Progress* progress)
{
    const int n = grid.colCount();
    std::size_t size = chunkSize;
    auto chunk = std::make_unique_for_overwrite<char[]>(size);
    char* begin = chunk.get();
    char* out = writeOrderLine(n, begin);
    auto room = [&](std::size_t need) {
        if (std::size_t(begin + size - out) >= need) return;
        sink(std::string_view(begin, std::size_t(out - begin)));
        if (need > size) {
            // A text longer than the chunk, which only matrixText is given
            // (a save refuses any cell of more than 32 bytes first).
            chunk = std::make_unique_for_overwrite<char[]>(need);
            size = need;
            begin = chunk.get();
        }
        out = begin;
    };
    writeRows(grid, 0, n, out, room, [&](int r) {
        if (progress) progress->set(std::uint64_t(r) + 1);
    });
    sink(std::string_view(begin, std::size_t(out - begin)));
}

// The bytes of row r in the file, its line end included. A number is counted
// without a branch, so that a row of numbers is counted in vector code.
std::uint64_t rowSize(const StringGrid& grid, int r)
{
    std::uint64_t size = 2;
    const CellVisitor countCell{
        [&](std::int32_t v) {
            size += 2u + unsigned(v < 0) + unsigned(v > 9 || v < -9) + unsigned(v > 99 || v < -99) +
                    unsigned(v > 999 || v < -999) + unsigned(v > 9999 || v < -9999) +
                    unsigned(v > 99999 || v < -99999) + unsigned(v > 999999 || v < -999999) +
                    unsigned(v > 9999999 || v < -9999999) +
                    unsigned(v > 99999999 || v < -99999999) +
                    unsigned(v > 999999999 || v < -999999999);
        },
        [&](StringGrid::EmptyCell) { size += 2; },
        [&](std::string_view text) { size += 1 + text.size(); },
    };
    grid.visitRow(r, countCell);
    return size;
}

// The widest of a few rows spread over the grid, in bytes of output.
std::uint64_t widestSampledRow(const StringGrid& grid)
{
    const int n = grid.colCount();
    constexpr int samples = 16;
    std::uint64_t widest = 1;
    for (int s = 0; s < samples; ++s)
        widest = std::max(widest, rowSize(grid, int(std::int64_t(n - 1) * s / (samples - 1))));
    return widest;
}

// Whether the grid is large enough for threads to share it.
bool largeEnough(const StringGrid& grid, unsigned threads, const SaveSplit& split)
{
    const int n = grid.colCount();
    return threads > 1 && n > 1 && std::uint64_t(n) * std::uint64_t(n) >= split.minParallelCells;
}

bool worthThreads(const StringGrid& grid, unsigned threads, const SaveSplit& split)
{
    const int n = grid.colCount();
    if (!largeEnough(grid, threads, split)) return false;
    // Cells of one digit format on one thread faster than a disk takes
    // them; with only two processors, a second formatting thread takes the
    // time the kernel needs to copy and write the bytes back, and the save
    // comes out slower. As numbers alone, they go in vector code many times
    // faster still, and a thread more would only wait.
    if (widestSampledRow(grid) > 3 * std::uint64_t(n)) return true;
    const bool numbers = grid.visitRowNumbers(0, [](const auto*) {});
    return threads > 2 && !numbers;
}

// Rows per batch, so that a batch is about batchBytes of output: sized by the
// widest of a few rows spread over the grid, so that a grid whose first rows
// are narrow does not make batches many times too large.
int rowsPerBatch(const StringGrid& grid, std::size_t batchBytes)
{
    const int n = grid.colCount();
    return int(std::clamp<std::uint64_t>(batchBytes / widestSampledRow(grid), 1, std::uint64_t(n)));
}

// The rows of a large grid formatted on several threads in batches, and
// handed to the sink in order by the calling thread.
//
// Batch b is formatted into slot b % slots, once that slot's previous batch
// is written. A thread takes the next batch nobody has taken only when its
// slot is free, and formats it at once. The calling thread writes the
// batches in order; while the next one to write is not formatted yet, it
// formats the next one nobody has taken, that one itself when nobody has, so
// it never waits on a thread that could not be started, nor idles while
// there is a batch it could format. Whatever fails stops them all before the
// next batch.
class BatchWriter {
public:
    BatchWriter(const StringGrid& grid, const ByteSink& sink, Progress* progress, unsigned threads,
                std::size_t batchBytes)
        : grid_(grid), sink_(sink), progress_(progress), order_(grid.colCount()),
          rowsPerBatch_(rowsPerBatch(grid, batchBytes)),
          batches_((std::size_t(order_) + std::size_t(rowsPerBatch_) - 1) /
                   std::size_t(rowsPerBatch_)),
          // No more threads than batches: one more would only wait.
          threads_(unsigned(std::min<std::size_t>(threads, batches_))),
          slots_(2 * std::size_t(threads_))
    {
        // The whole ring now, before a byte is written, so that a ring that
        // does not fit (std::bad_alloc) can still leave the save to one thread.
        for (Slot& slot : slots_)
            grow(slot, 0, batchBytes + std::max(cellRoom, numberRunRoom));
    }

    void run()
    {
        runOnThreads(threads_, [&](unsigned k) {
            if (k == 0)
                writeAll();
            else
                formatWhileNeeded();
        });
    }

private:
    struct Slot {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t used = 0;
        std::size_t holds = 0; // 1 + the batch formatted in it, 0 for none
    };

    int firstRow(std::size_t batch) const
    {
        return int(std::min(batch * std::size_t(rowsPerBatch_), std::size_t(order_)));
    }
    Slot& slotOf(std::size_t batch) { return slots_[batch % slots_.size()]; }

    void format(std::size_t batch)
    {
        Slot& slot = slotOf(batch);
        char* out = slot.bytes.get();
        if (batch == 0) out = writeOrderLine(order_, out);
        auto room = [&](std::size_t need) {
            const std::size_t used = std::size_t(out - slot.bytes.get());
            if (slot.capacity - used < need) {
                grow(slot, used, std::max(2 * slot.capacity, used + need));
                out = slot.bytes.get() + used;
            }
        };
        writeRows(grid_, firstRow(batch), firstRow(batch + 1), out, room, [](int) {});
        slot.used = std::size_t(out - slot.bytes.get());
    }

    // Gives the slot room for capacity bytes, keeping the first used ones.
    static void grow(Slot& slot, std::size_t used, std::size_t capacity)
    {
        if (slot.capacity >= capacity) return;
        auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
        if (used > 0) std::memcpy(bytes.get(), slot.bytes.get(), used);
        slot.bytes = std::move(bytes);
        slot.capacity = capacity;
    }

    void writeAll()
    {
        try {
            for (std::size_t b = 0; b < batches_; ++b) {
                formatUntilReady(b);
                const Slot& slot = slotOf(b);
                sink_(std::string_view(slot.bytes.get(), slot.used));
                if (progress_) progress_->set(std::uint64_t(firstRow(b + 1)));
                {
                    std::lock_guard lock(mutex_);
                    written_ = b + 1;
                }
                freed_.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                stop_ = true;
            }
            freed_.notify_all();
            throw;
        }
    }

    // Returns once batch b is formatted, formatting batches while it is not.
    void formatUntilReady(std::size_t b)
    {
        for (;;) {
            std::size_t mine = 0;
            {
                std::unique_lock lock(mutex_);
                if (failure_) std::rethrow_exception(failure_);
                if (slotOf(b).holds == b + 1) return;
                if (!mayTakeNext()) {
                    formatted_.wait(lock, [&] { return failure_ || slotOf(b).holds == b + 1; });
                    continue;
                }
                mine = nextBatch_++;
            }
            format(mine);
            std::lock_guard lock(mutex_);
            slotOf(mine).holds = mine + 1;
        }
    }

    // Whether a batch is left to take and its slot is free; under mutex_.
    bool mayTakeNext() const
    {
        return nextBatch_ < batches_ && written_ + slots_.size() > nextBatch_;
    }

    void formatWhileNeeded()
    {
        for (;;) {
            std::size_t b = 0;
            {
                std::unique_lock lock(mutex_);
                freed_.wait(lock, [&] { return stop_ || nextBatch_ >= batches_ || mayTakeNext(); });
                if (stop_ || nextBatch_ >= batches_) return;
                b = nextBatch_++;
            }
            try {
                format(b);
            } catch (...) {
                {
                    std::lock_guard lock(mutex_);
                    if (!failure_) failure_ = std::current_exception();
                    stop_ = true;
                }
                formatted_.notify_all();
                freed_.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex_);
                slotOf(b).holds = b + 1;
            }
            formatted_.notify_all();
        }
    }

    const StringGrid& grid_;
    const ByteSink& sink_;
    Progress* const progress_;
    const int order_;
    const int rowsPerBatch_;
    const std::size_t batches_;
    const unsigned threads_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable formatted_; // a batch is ready, or a thread failed
    std::condition_variable freed_;     // a batch was written, or all must stop
    std::size_t nextBatch_ = 0;         // the first batch nobody has taken
    std::size_t written_ = 0;           // how many batches the sink has had
    bool stop_ = false;
    std::exception_ptr failure_; // the first failure of a formatting thread
};

} // namespace

void writeMatrixText(const StringGrid& grid, const ByteSink& sink, Progress* progress,
                     unsigned threads, const SaveSplit& split)
{
    threads = std::min(threads, std::max(split.maxThreads, 1u));
    if (!worthThreads(grid, threads, split)) return writeSerially(grid, sink, progress);
    std::optional<BatchWriter> batches;
    try {
        batches.emplace(grid, sink, progress, threads, std::max<std::size_t>(split.batchBytes, 1));
    } catch (const std::bad_alloc&) {
        return writeSerially(grid, sink, progress);
    }
    batches->run();
}

std::uint64_t matrixTextSize(const StringGrid& grid, unsigned threads, const SaveSplit& split)
{
    const int n = grid.colCount();
    char order[maxIntTextLength];
    const std::uint64_t orderLine = formatInt(n, order) + 2;
    if (!largeEnough(grid, threads, split)) {
        std::uint64_t size = orderLine;
        for (int r = 0; r < n; ++r)
            size += rowSize(grid, r);
        return size;
    }
    // In bands of rows, one for each thread.
    threads = std::min(threads, unsigned(n));
    std::vector<std::uint64_t> bands(threads, 0);
    runOnThreads(threads, [&](unsigned k) {
        const int from = int(std::int64_t(n) * k / threads);
        const int to = int(std::int64_t(n) * (k + 1) / threads);
        std::uint64_t size = 0;
        for (int r = from; r < to; ++r)
            size += rowSize(grid, r);
        bands[k] = size;
    });
    std::uint64_t size = orderLine;
    for (const std::uint64_t band : bands)
        size += band;
    return size;
}

} // namespace symmatrix

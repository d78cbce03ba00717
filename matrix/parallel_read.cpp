// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/parallel_read.h"

#include "cells/memory_room.h"
#include "errors/errors.h"
#include "matrix/file_window.h"
#include "matrix/matrix_lines.h"
#include "matrix/page_buffer.h"
#include "matrix/text_reader.h"
#include "matrix/token_bytes.h"
#include "threads/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace symmatrix {

namespace {

// With more threads than this, the chunks are copied out of the file
// instead of read through windows on it: each window's end makes the system
// stop every thread of the process for a moment, to forget its pages, and
// on many threads that costs more than the copies save.
constexpr unsigned mostThreadsOnWindows = 2;

// Below this a single thread is done before the others have started.
constexpr std::uint64_t bytesForThreads = std::uint64_t(8) << 20;
// More threads than this gain nothing once memory is the bottleneck, and each
// costs its buffer (bufferBytes) and its stack.
constexpr unsigned mostThreads = 16;

// A thread's buffer: a chunk, and the rest of the chunk's last line, which
// may run on as far as the longest line taken whole.
std::size_t bufferBytes(const ParallelReading& how)
{
    return how.chunkBytes + how.maxLineBytes + 2 * PageBuffer::pageSize;
}

// What the kernel keeps for a thread (its own stack, its task), the thread's
// local storage and its cache in the allocator.
constexpr std::uint64_t threadKeep = std::uint64_t(128) << 10;
// The part of a reading thread's stack it touches, at most: no recursion and
// no large arrays (the control group files are read through 16 KiB).
constexpr std::uint64_t stackTouched = std::uint64_t(128) << 10;
// Where memory is short, the longest line a thread takes whole may shrink to
// a few times a line's average, never below this.
constexpr std::size_t leastMaxLineBytes = std::size_t(64) << 10;

// The line ends a thread notes of each chunk, in the look that counts them,
// so that its rows need no look of their own for where their lines end. A
// matrix's lines are long (a chunk holds some tens of them); a chunk of more
// finds those past the first ones as before.
constexpr std::size_t lineEndsKept = 4096;

// The LFs among the n bytes from p: how many, and where the first of them
// stand, as offsets from p, as many as fit in ends; and whether a Ctrl-Z is
// among the bytes, which the same look tells, so that the lines need no look
// for one of their own.
struct LineEnds {
    std::size_t count = 0;
    std::size_t kept = 0;
    bool endOfText = false;
};
LineEnds findLineEnds(const char* p, std::size_t n, std::span<std::uint32_t> ends)
{
    LineEnds found;
    const auto note = [&](std::size_t at) {
        if (found.kept < ends.size()) ends[found.kept++] = std::uint32_t(at);
    };
    std::size_t i = 0;
#ifdef __SSE2__
    // 64 bytes at a time; most hold neither byte, which one test tells.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i eot = _mm_set1_epi8(endOfText);
    __m128i stops = _mm_setzero_si128();
    const auto lineFeeds = [&](std::size_t at) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(x, eot));
        return _mm_cmpeq_epi8(x, lf);
    };
    for (; n - i >= 64; i += 64) {
        const __m128i a = lineFeeds(i), b = lineFeeds(i + 16), c = lineFeeds(i + 32),
                      d = lineFeeds(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) continue;
        const auto bits = [](__m128i x) { return std::uint64_t(unsigned(_mm_movemask_epi8(x))); };
        std::uint64_t mask = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
        found.count += std::size_t(std::popcount(mask));
        for (; mask != 0 && found.kept < ends.size(); mask &= mask - 1)
            note(i + std::size_t(std::countr_zero(mask)));
    }
    found.endOfText = _mm_movemask_epi8(stops) != 0;
#endif
    for (; i < n; ++i) {
        if (p[i] == '\n') {
            note(i);
            ++found.count;
        }
        found.endOfText = found.endOfText || p[i] == endOfText;
    }
    return found;
}

// Gives the n bytes from p, fresh pages of a mapping, their memory now. Only
// a speed-up: a system that can't leaves them to come as they are touched.
void prefault(char* p, std::size_t n)
{
#ifdef MADV_POPULATE_WRITE
    if (n > 0) ::madvise(p, n, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}

// Where the chunks of the bytes from first to end start, each of at most
// most bytes, and where the last ends. Read through windows (few threads),
// chunks of whole pages shrink as the end comes near, down to an eighth:
// threads that finish their last chunks at different times then wait little
// for each other, and the chunks before them are few, each costing the
// mapping of a window. Copied chunks (many threads) keep their size: the
// more chunks a load has, the more often its many threads meet at the one
// counter of chunks and at the publishing of line counts.
std::vector<std::uint64_t> chunkStarts(std::uint64_t first, std::uint64_t end, std::size_t most,
                                       unsigned threads, bool windows)
{
    constexpr std::uint64_t page = PageBuffer::pageSize;
    const bool pages = most % page == 0;
    const std::uint64_t least =
        pages && windows ? std::max<std::uint64_t>(most / 8 / page * page, page) : most;
    std::vector<std::uint64_t> starts{first};
    for (std::uint64_t at = first; at < end;) {
        const std::uint64_t share = (end - at) / (2 * std::uint64_t(std::max(threads, 1u)));
        const std::uint64_t size =
            pages ? std::clamp(share / page * page, least, std::uint64_t(most)) : most;
        at = std::min(end, at + size);
        starts.push_back(at);
    }
    return starts;
}

// Reads n bytes at offset into to; false when the file ends before them.
bool readAt(int fd, char* to, std::size_t n, std::uint64_t offset)
{
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, off_t(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw IoError::system(errno);
        }
        if (got == 0) return false;
        to += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

void lowerTo(std::atomic<std::size_t>& value, std::size_t to)
{
    std::size_t seen = value.load();
    while (to < seen && !value.compare_exchange_weak(seen, to)) {
    }
}

// What the threads share while they read the rows.
class RowReading {
public:
    RowReading(int fd, int order, std::uint64_t dataStart, std::uint64_t fileEnd,
               const ParallelReading& how, unsigned threads, StringGrid& grid, Progress* progress)
        : fd_(fd), order_(order), dataStart_(dataStart), fileEnd_(fileEnd), how_(how),
          windows_(threads <= mostThreadsOnWindows),
          chunkStarts_(chunkStarts(how.chunkBytes % PageBuffer::pageSize == 0
                                       ? dataStart / PageBuffer::pageSize * PageBuffer::pageSize
                                       : dataStart,
                                   fileEnd, how.chunkBytes, threads,
                                   threads <= mostThreadsOnWindows)),
          chunks_(chunkStarts_.size() - 1),
          linesBefore_(new std::atomic<std::int64_t>[chunks_ + 1]), stopChunk_(chunks_),
          rowRead_(std::size_t(order), 0), filler_(grid), progress_(progress)
    {
        for (std::size_t i = 0; i <= chunks_; ++i)
            linesBefore_[i].store(unknown, std::memory_order_relaxed);
        linesBefore_[0].store(0, std::memory_order_relaxed);
    }

    std::size_t chunkCount() const { return chunks_; }

    // One thread's part: chunk after chunk until none is left.
    void work()
    {
        try {
            readChunks();
        } catch (...) {
            stopChunk_.store(0); // the others need not go on
            throw;
        }
    }

    // After every thread is done: the first row no thread could read, and
    // where its line starts (order when all were read).
    int firstRowLeft(std::uint64_t& offset) const
    {
        if (abandoned_.load()) {
            offset = dataStart_;
            return 0;
        }
        const auto left = std::find(rowRead_.begin(), rowRead_.end(), 0);
        const int row = int(left - rowRead_.begin());
        // A row below the first failed line that no thread read has no line:
        // the file ended before it.
        offset = row == failedRow_ ? failedOffset_ : fileEnd_;
        return row;
    }

    // Which rows a thread read, by row; afterwards, the reading is done.
    std::vector<unsigned char> takeRowsRead() { return std::move(rowRead_); }

private:
    void readChunks()
    {
        // The row and the line ends, a mapping of their own so that nothing
        // of the thread's stays in the heap. When memory is that short, the
        // single reader, which needs less, reads the whole file.
        PageBuffer rowBytes;
        const std::size_t rowSize = sizeof(std::int32_t) * std::size_t(order_);
        try {
            rowBytes.resize(rowSize + sizeof(std::uint32_t) * lineEndsKept);
        } catch (const std::bad_alloc&) {
            abandon();
            return;
        }
        // With few threads its pages are made at once, in one call: the
        // first row would otherwise fault them in a page at a time. Many
        // threads doing so at once would each hold the process's map of
        // memory while the others' first touches of the grid wait for it, so
        // theirs come as they are touched.
        if (windows_) prefault(rowBytes.data(), rowBytes.size());
        // Each chunk is read where the system keeps the file's pages, through
        // a window on it and on the longest line taken whole after it; or,
        // with many threads, copied into a buffer (see mostThreadsOnWindows).
        FileWindow window;
        PageBuffer copy;
        if (!windows_) {
            try {
                copy.resize(bufferBytes(how_));
            } catch (const std::bad_alloc&) {
                abandon();
                return;
            }
        }
        const std::span<std::int32_t> row(reinterpret_cast<std::int32_t*>(rowBytes.data()),
                                          std::size_t(order_));
        // Offsets in a window on a chunk and one line, which a thread only
        // takes whole when they fit.
        const std::span<std::uint32_t> ends(
            reinterpret_cast<std::uint32_t*>(rowBytes.data() + rowSize),
            bufferBytes(how_) <= UINT32_MAX ? lineEndsKept : 0);
        for (;;) {
            const std::size_t i = nextChunk_.fetch_add(1);
            if (i >= chunks_) return;
            LinesPublished published(*this, i);
            if (i >= stopChunk_.load() || abandoned_.load()) continue;
            throwIfStopping(progress_);
            // Chunks start on page boundaries, where windows on the file
            // start. The first has bytes of the order line before its own.
            const std::uint64_t from = chunkStarts_[i];
            const auto length = std::size_t(chunkStarts_[i + 1] - from);
            const std::size_t skip = i == 0 ? std::size_t(dataStart_ - from) : 0;
            const auto shown =
                std::size_t(std::min<std::uint64_t>(bufferBytes(how_), fileEnd_ - from));
            // A file that can't be shown or read, or has changed, is the
            // single reader's: it meets what is wrong exactly where one
            // reader would.
            if (windows_ && !window.open(fd_, from, shown, length)) {
                abandon();
                continue;
            }
            if (!windows_) {
                copy.resize(length);
                if (!readChunk(copy.data(), length, from)) continue;
            }
            const char* const bytes = windows_ ? window.data() : copy.data();
            // The line ends are counted before the wait for the chunk before,
            // so that the threads count side by side and wait only for each
            // other's sums.
            const LineEnds found = findLineEnds(bytes + skip, length - skip, ends);
            if (window.lost()) {
                abandon();
                continue;
            }
            const std::int64_t before = waitForLinesBefore(i);
            if (before < 0) continue;
            published.set(before + std::int64_t(found.count));
            if (progress_) progress_->advance(length - skip);
            for (std::size_t k = 0; k < found.kept; ++k)
                ends[k] += std::uint32_t(skip);
            Chunk chunk{i,
                        from,
                        skip,
                        length,
                        before,
                        bytes,
                        windows_ ? shown : length,
                        windows_ ? nullptr : &copy,
                        ends.data(),
                        found};
            readRows(chunk, row);
            if (window.lost()) abandon();
        }
    }

    static constexpr std::int64_t unknown = -1;
    static constexpr std::int64_t skipped = -2;

    // Publishes how many lines lie before the chunk after the one taken, so
    // the thread with that chunk can go on; skipped when this chunk can't
    // tell, whatever way its thread leaves it.
    class LinesPublished {
    public:
        LinesPublished(RowReading& reading, std::size_t chunk) : reading_(reading), chunk_(chunk) {}
        ~LinesPublished()
        {
            if (!done_) set(skipped);
        }
        void set(std::int64_t lines)
        {
            auto& next = reading_.linesBefore_[chunk_ + 1];
            next.store(lines, std::memory_order_release);
            next.notify_all();
            done_ = true;
        }

    private:
        RowReading& reading_;
        std::size_t chunk_;
        bool done_ = false;
    };

    std::int64_t waitForLinesBefore(std::size_t chunk)
    {
        auto& lines = linesBefore_[chunk];
        std::int64_t seen;
        while ((seen = lines.load(std::memory_order_acquire)) == unknown)
            lines.wait(unknown, std::memory_order_acquire);
        return seen;
    }

    // Reads bytes for a chunk or a line's end; false, and every row left to
    // the single reader, when that fails: it then meets the failure, if it
    // reaches it, exactly where a single reader would.
    bool readChunk(char* to, std::size_t n, std::uint64_t offset)
    {
        try {
            if (readAt(fd_, to, n, offset)) return true;
        } catch (const IoError&) {
        }
        abandon();
        return false;
    }

    // Leaves the whole file to the single reader.
    void abandon()
    {
        abandoned_.store(true);
        stopChunk_.store(0);
    }

    void fail(int row, std::uint64_t offset, std::size_t chunk)
    {
        std::lock_guard hold(failureLock_);
        if (row < failedRow_) {
            failedRow_ = row;
            failedOffset_ = offset;
            failedRowSeen_.store(row);
        }
        lowerTo(stopChunk_, chunk + 1);
    }

    // A chunk in its thread's window or copy: size bytes of the file from
    // offset from, of which those from skip to length are the chunk's own and
    // those after them hold the rest of its last line (a copy reads them as
    // they are needed); before line ends lie ahead of it. The first of its
    // line ends are noted at lineEnds, as offsets from bytes.
    struct Chunk {
        std::size_t index;
        std::uint64_t from;
        std::size_t skip, length;
        std::int64_t before;
        const char* bytes;
        std::size_t size;
        PageBuffer* copy; // null for a window
        const std::uint32_t* lineEnds;
        LineEnds found;
    };

    // Reads the rows whose lines start in the chunk, each line as takeRow
    // takes it; from the first it declines on, the rows are left to the
    // single reader.
    void readRows(Chunk& chunk, std::span<std::int32_t> row)
    {
        std::size_t start = chunk.skip;
        std::int64_t r = 0;
        // The line end of the chunk's next line, counted among its own.
        std::size_t lineEnd = 0;
        if (chunk.index != 0) {
            // The chunk's first line is the one after its first LF.
            if (chunk.found.count == 0) return;
            start = std::size_t(chunk.lineEnds[0]) + 1;
            r = chunk.before + 1;
            lineEnd = 1;
        }
        for (;; ++r, ++lineEnd) {
            if (r >= order_) {
                lowerTo(stopChunk_, chunk.index + 1);
                return;
            }
            const int rowIndex = int(r);
            if (rowIndex > failedRowSeen_.load()) return;
            const std::optional<Line> line = lineAt(chunk, start, rowIndex, lineEnd);
            if (!line) return;
            // Only a line's bytes past the chunk's are still to be looked at
            // for a Ctrl-Z, unless the chunk holds one.
            const std::size_t endOfTextFrom =
                chunk.found.endOfText ? line->start
                                      : std::max(line->start, std::min(line->end, chunk.length));
            if (!takeRow(rowIndex, chunk.bytes, *line, endOfTextFrom, row)) {
                fail(rowIndex, chunk.from + start, chunk.index);
                return;
            }
            // The next line is this chunk's only if this line ended in it.
            if (!line->lineFeed || line->end >= chunk.length) return;
            start = line->end + 1;
        }
    }

    // A line of a chunk's window, from start to end, where its LF stands or
    // the file ends.
    struct Line {
        std::size_t start, end;
        bool lineFeed;
    };

    // The line that starts at start and ends at the chunk's lineEnd-th LF
    // (from 0), or past the chunk when the chunk has no more: within its
    // window, or read on into its copy as far as it runs. Declines a line
    // longer than a thread takes whole, leaving the rows from it to the
    // single reader, and one whose bytes can't be read, leaving it the whole
    // file (see readChunk).
    std::optional<Line> lineAt(Chunk& chunk, std::size_t start, int row, std::size_t lineEnd)
    {
        if (lineEnd < chunk.found.kept) return Line{start, chunk.lineEnds[lineEnd], true};
        // Past the chunk's last LF, a look starts where the chunk ends.
        std::size_t end = lineEnd < chunk.found.count ? start : std::max(start, chunk.length);
        for (;;) {
            const void* lf = std::memchr(chunk.bytes + end, '\n', chunk.size - end);
            if (lf != nullptr)
                return Line{start, std::size_t(static_cast<const char*>(lf) - chunk.bytes), true};
            end = chunk.size;
            const std::uint64_t at = chunk.from + end;
            if (at >= fileEnd_) return Line{start, end, false};
            if (!chunk.copy || end - start > how_.maxLineBytes) {
                fail(row, chunk.from + start, chunk.index);
                return std::nullopt;
            }
            // Never past the buffer made at the start, which is all the
            // memory the reading counted for this thread.
            const auto more = std::size_t(std::min<std::uint64_t>(
                {PageBuffer::roundUp(std::max<std::size_t>(end - start, std::size_t(1) << 16)),
                 fileEnd_ - at, bufferBytes(how_) - end}));
            chunk.copy->resize(end + more);
            if (!readChunk(chunk.copy->data() + end, more, at)) return std::nullopt;
            chunk.bytes = chunk.copy->data();
            chunk.size = chunk.copy->size();
        }
    }

    // Reads the line as the row, when it holds the row as a single reader
    // would read it there: ColCount integers, and no Ctrl-Z, which would end
    // the file. Declines any other line, a token that is no integer included,
    // which a single reader may never look at; it decides that, reading from
    // this line on. Its bytes before endOfTextFrom are known to hold no
    // Ctrl-Z.
    bool takeRow(int rowIndex, const char* bytes, const Line& line, std::size_t endOfTextFrom,
                 std::span<std::int32_t> row)
    {
        const char* const begin = bytes + line.start;
        const char* const end = bytes + line.end;
        if (textEnd(bytes + endOfTextFrom, end) != end) return false;
        TextReader in(std::string_view(begin, line.end - line.start), TextReader::NoEndOfText{});
        in.useRoads(how_.roads);
        std::uint32_t magnitudes = 0;
        try {
            magnitudes = in.readIntegers(row.data(), row.size());
        } catch (const IoError&) {
            return false;
        }
        if (in.ranOut()) return false;
        try {
            filler_.setRowNumbers(rowIndex, row.data(), magnitudes);
        } catch (const std::bad_alloc&) {
            // Wider cells that don't fit beside the threads' buffers: the
            // rows from here are the one reader's, which reads on once the
            // threads and all they took are gone, with the grid as they
            // left it.
            return false;
        }
        rowRead_[std::size_t(rowIndex)] = 1;
        return true;
    }

    const int fd_;
    const int order_;
    const std::uint64_t dataStart_;
    const std::uint64_t fileEnd_;
    const ParallelReading how_;
    const bool windows_;
    // Where each chunk starts, and after the last, where the file ends.
    const std::vector<std::uint64_t> chunkStarts_;
    const std::size_t chunks_;
    std::atomic<std::size_t> nextChunk_{0};
    // Per chunk, the line ends before it, once its predecessor knows.
    std::unique_ptr<std::atomic<std::int64_t>[]> linesBefore_;
    // Chunks from this one on need no reading.
    std::atomic<std::size_t> stopChunk_;
    std::atomic<bool> abandoned_{false};
    std::mutex failureLock_;
    int failedRow_ = INT_MAX;
    std::uint64_t failedOffset_ = 0;
    std::atomic<int> failedRowSeen_{INT_MAX};
    // Each entry is written by the one thread that read its row.
    std::vector<unsigned char> rowRead_;
    StringGrid::RowFiller filler_;
    Progress* const progress_;
};

} // namespace

ThreadMemory readingThreadMemory(int order, const ParallelReading& how)
{
    const std::uint64_t own =
        bufferBytes(how) + PageBuffer::roundUp(4 * std::size_t(std::max(order, 0)) +
                                               sizeof(std::uint32_t) * lineEndsKept);
    return {own + stackTouched + threadKeep,
            own + detail::ThreadGroup::stackBytes + PageBuffer::pageSize + threadKeep};
}

namespace {

// The bytes a number of the first row takes in the grid, read by in from
// where that row starts: the grid holds the row, so it is made that wide at
// once, and no thread widens it, all others waiting, once the first rows are
// in. A row that can't be read leaves it to the reading to meet what is
// wrong; it then has 1.
int firstRowBytes(TextReader& in, int order, const ReadingRoads& roads)
{
    std::vector<std::int32_t> row(static_cast<std::size_t>(order));
    in.useRoads(roads);
    std::uint32_t magnitudes = 0;
    try {
        magnitudes = in.readIntegers(row.data(), row.size());
    } catch (const IoError&) {
        return 1;
    }
    return magnitudes < 0x80u ? 1 : magnitudes < 0x8000u ? 2 : 4;
}

// How many of the reading's threads fit beside single bytes.
unsigned threadsThatFit(int order, const ParallelReading& how, const MemoryRooms& rooms,
                        std::uint64_t single)
{
    const ThreadMemory thread = readingThreadMemory(order, how);
    const auto fit = [single](std::uint64_t room, std::uint64_t each) {
        return room > single ? (room - single) / each : 0;
    };
    const std::uint64_t threads =
        std::min(fit(rooms.memory, thread.touched), fit(rooms.addressSpace, thread.mapped));
    return unsigned(std::min<std::uint64_t>(std::max(how.threads, 1u), threads));
}

} // namespace

std::optional<ParallelReading> parallelReadingFor(int fd, const Workers& workers)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (std::uint64_t(st.st_size) < bytesForThreads) return std::nullopt;
    const unsigned threads = workers.threads;
    if (threads < 2) return std::nullopt;
    ParallelReading how;
    how.threads = std::min(threads, mostThreads);
    // Some four chunks a thread before the last ones shrink (see
    // chunkStarts), at least enough for a few long rows; at most 4 MB, as
    // each window costs its mapping, or 1 MB where the chunks are copied
    // (more threads), which is read again while the caches still hold it.
    const bool windows = how.threads <= mostThreadsOnWindows;
    const std::uint64_t share =
        std::uint64_t(st.st_size) / (std::uint64_t(how.threads) * (windows ? 4 : 8));
    how.chunkBytes = std::size_t(std::clamp<std::uint64_t>(share, std::uint64_t(256) << 10,
                                                           std::uint64_t(windows ? 4 : 1) << 20));
    how.chunkBytes = how.chunkBytes / PageBuffer::pageSize * PageBuffer::pageSize;
    return how;
}

std::optional<StringGrid> readMatrixOnThreads(int fd, const ParallelReading& how,
                                              Progress* progress)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IoError::system(errno);
    const auto fileEnd = std::uint64_t(st.st_size);

    // The order, from the first line, by a reader of its own, which reads
    // on through the first row for the bytes its numbers take (see
    // firstRowBytes).
    std::uint64_t dataStart;
    int n;
    int numberBytes = how.numberBytes;
    {
        if (::lseek(fd, 0, SEEK_SET) < 0) throw IoError::system(errno);
        TextReader head(fd, std::size_t(1) << 16);
        n = readOrderLine(head);
        dataStart = head.position();
        if (n >= 1) numberBytes = std::max(numberBytes, firstRowBytes(head, n, how.roads));
    }
    throwIfStopping(progress);
    if (progress) progress->advance(dataStart);
    if (n < 1) return std::nullopt;

    // The threads that fit beside what one reader takes, counted before the
    // grid is mapped and before any of them takes a byte; cells wider from
    // the start than the byte loadBytes counts take their width. Short of
    // room for them all, the threads take lines of up to four times the
    // average whole, not the longest the reading allows: a longer line
    // leaves the rows from it to the one reader, as any it declines.
    const MemoryRooms rooms = memoryRooms();
    const auto cells = std::uint64_t(n) * std::uint64_t(n);
    const std::uint64_t width = numberBytes <= 1 ? 1 : numberBytes <= 2 ? 2 : 4;
    const std::uint64_t single = loadBytes(n) + (width - 1) * (cells + cells / 512);
    ParallelReading fitted = how;
    unsigned threads = threadsThatFit(n, fitted, rooms, single);
    if (threads < how.threads) {
        const std::uint64_t average = (fileEnd - std::min(dataStart, fileEnd)) / std::uint64_t(n);
        const auto shorter = std::size_t(PageBuffer::roundUp(
            std::size_t(std::max<std::uint64_t>(4 * average, leastMaxLineBytes))));
        if (shorter < fitted.maxLineBytes) {
            fitted.maxLineBytes = shorter;
            threads = threadsThatFit(n, fitted, rooms, single);
        }
    }

    StringGrid grid = StringGrid::ofZeros(n, n);
    grid.reserveNumberBytes(numberBytes);
    int rowsLeftFrom = 0;
    std::uint64_t offset = dataStart;
    std::vector<unsigned char> rowsRead(std::size_t(n), 0);
    if (dataStart < fileEnd && threads >= 2) {
        RowReading reading(fd, n, dataStart, fileEnd, fitted, threads, grid, progress);
        runOnThreads(unsigned(std::min<std::size_t>(threads, reading.chunkCount())),
                     [&](unsigned) { reading.work(); });
        rowsLeftFrom = reading.firstRowLeft(offset);
        rowsRead = reading.takeRowsRead();
    }
    if (rowsLeftFrom == n) return grid;

    if (::lseek(fd, off_t(offset), SEEK_SET) < 0) throw IoError::system(errno);
    if (progress) progress->set(offset);
    TextReader in(fd);
    in.setProgress(progress);
    in.useRoads(how.roads);
    readRowLines(in, grid, rowsLeftFrom, rowsRead, progress);
    return grid;
}

} // namespace symmatrix

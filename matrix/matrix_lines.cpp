// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/matrix_lines.h"

#include "cells/int_text.h"
#include "cells/memory_room.h"

#include <cmath>
#include <iterator>

namespace symmatrix {

namespace {

// Bytes as a person reads them: in binary megabytes and up, one decimal below
// ten, rounded up or down as asked, so that what is needed never reads as
// what there is.
std::string memoryText(std::uint64_t bytes, bool roundUp)
{
    static const char* const units[] = {"МБ", "ГБ", "ТБ", "ПБ", "ЭБ"};
    std::size_t unit = 0;
    long double value = static_cast<long double>(bytes) / (1 << 20);
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    const long double scale = value < 10 ? 10 : 1;
    const long double scaled = roundUp ? std::ceil(value * scale) : std::floor(value * scale);
    const auto whole = static_cast<std::uint64_t>(scaled);
    std::string text;
    if (scale == 10 && scaled < 100) {
        text = std::to_string(whole / 10) + "," + std::to_string(whole % 10);
    } else {
        text = std::to_string(whole / std::uint64_t(scale));
    }
    return text + " " + units[unit];
}

// What a load on one reader takes beside the grid's cells, at most: their
// page tables (8 bytes for each page of 4 KiB, should the huge pages asked
// for not come), a row of 32-bit numbers and a mark for each row, the
// answer a search gives next (its rows, once in bands and once joined, and
// its message), the reader's buffers, and a margin for what the allocator
// and the kernel keep for themselves. Every figure is in before the first
// byte is taken: under a control group's limit a byte touched beyond it ends
// the process, with no error to report.
std::uint64_t besideCells(std::uint64_t order)
{
    constexpr std::uint64_t readerBuffers =
        TextReader::defaultBufferSize + (std::uint64_t(64) << 10);
    constexpr std::uint64_t margin = std::uint64_t(1) << 20;
    return order * order / 512 + 8 * order + 24 * order + readerBuffers + margin;
}

} // namespace

std::uint64_t loadBytes(int order)
{
    if (order < 1) return 0;
    const auto n = std::uint64_t(order);
    return n * n + besideCells(n);
}

std::string tooLargeOrderMessage(int order, std::uint64_t needed, std::uint64_t room)
{
    return "Порядок матрицы " + intToStr(order) + " слишком велик: матрице нужно " +
           memoryText(needed, true) + " памяти, а есть " + memoryText(room, false);
}

std::string tooLargeOrderMessage(int order)
{
    return tooLargeOrderMessage(order, loadBytes(order), memoryRoom());
}

void checkOrder(int order)
{
    const std::uint64_t needed = loadBytes(order);
    if (needed == 0) return;
    const std::uint64_t room = memoryRoom();
    if (needed > room) throw MatrixError(tooLargeOrderMessage(order, needed, room));
}

int readOrderLine(TextReader& in, bool checked)
{
    // Some editors start a UTF-8 file with a byte order mark; it is no part
    // of the order.
    in.skipByteOrderMark();
    const int n = in.readInteger();
    in.skipLine();
    if (!checked) checkOrder(n);
    return n;
}

void readRowLines(TextReader& in, StringGrid& grid, int firstRow,
                  const std::vector<unsigned char>& rowsSet, const Progress* progress)
{
    std::vector<std::int32_t> row(static_cast<std::size_t>(grid.colCount()));
    for (int r = firstRow; r < grid.rowCount(); ++r) {
        if (in.ranOut()) {
            // The rows left are zeros, which the grid holds already, without
            // having touched their memory, in every row not set another way.
            // A stop is still heard, however many rows are left.
            if (rowsSet.empty()) return;
            throwIfStopping(progress);
            if (!rowsSet[std::size_t(r)]) continue;
        }
        const std::uint32_t magnitudes = in.readIntegers(row.data(), row.size());
        grid.setRowNumbers(r, row.data(), magnitudes);
        in.skipLine();
    }
}

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "matrix/umatr.h"

#include "cells/int_text.h"
#include "errors/errors.h"
#include "files/files.h"
#include "matrix/matrix_lines.h"
#include "matrix/matrix_writer.h"
#include "matrix/parallel_read.h"
#include "matrix/token_bytes.h"
#include "threads/worker_threads.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace symmatrix {

namespace {

// Loads a square matrix from its text file into a grid and saves it back. A load first builds a
// separate grid, on several threads when parallelReadingFor offers a plan and otherwise with one
// TextReader, and takeLoadedMatrix moves it into the caller's grid only once reading has
// succeeded. A save checks the cell texts before it creates the FileWriter, then streams the
// formatted text into it and commits last. An exception on either path therefore leaves before the
// step that replaces the old contents.
void checkWritable(const StringGrid& grid)
{
    struct Bad {
        int col, row;
        const char* reason;
    };
    std::optional<Bad> first;
    grid.forEachText([&](int col, int row, std::string_view text) {
        if (const char* reason = unwritableReason(text)) {
            // Comparing positions gives the first bad cell in row order whatever order the cells
            // are visited in: column 5 of row 2 wins over column 0 of row 3.
            if (!first || row < first->row || (row == first->row && col < first->col))
                first = Bad{col, row, reason};
        }
    });
    if (first) {
        throw UnsavableCellError(first->col, first->row, first->reason);
    }
}

} // namespace

const char* unwritableReason(std::string_view text)
{
    // The length is tested first, so the scan and the parse below see at most maxTokenLength
    // bytes.
    if (text.size() > TextReader::maxTokenLength) return "её текст длиннее 32 байт";
    for (char c : text)
        if (isSeparator(c)) return "в её тексте есть пробел или управляющий символ";
    // An empty cell is written as 0.
    if (!text.empty() && !parseIntToken(text)) return "её текст не читается как целое число";
    return nullptr;
}

std::string unsavableCellMessage(int col, int row, const char* reason)
{
    return "Матрицу нельзя сохранить: ячейку в строке " + intToStr(row + 1) + ", столбце " +
           intToStr(col + 1) + " не записать в файл, " + reason;
}

UnsavableCellError::UnsavableCellError(int col, int row, const char* reason)
    : MatrixError(unsavableCellMessage(col, row, reason)), col_(col), row_(row)
{
}

void ClearMatrix(StringGrid& grid)
{
    grid.clear();
}

namespace {

// The order was checked already when a reading on threads gave up: what is
// short now is what the grid took, and its own checks tell that.
std::optional<StringGrid> readFrom(TextReader& in, bool orderChecked, int numberBytes = 1)
{
    const int n = readOrderLine(in, orderChecked);
    // No grid is made for such an order; takeLoadedMatrix turns the empty result into a 1 by 1
    // grid.
    if (n < 1) return std::nullopt;
    // Starting from zeros is what gives the values missing from a short file their 0.
    StringGrid loaded = StringGrid::ofZeros(n, n);
    loaded.reserveNumberBytes(numberBytes);
    readRowLines(in, loaded, 0);
    return loaded;
}

} // namespace

std::optional<StringGrid> readMatrixFrom(TextReader& in)
{
    return readFrom(in, false);
}

std::optional<StringGrid> readMatrix(const std::string& fileName, Progress* progress,
                                     const MatrixWork& work)
{
    InputFile file(fileName);
    if (progress) progress->start(Progress::Unit::Bytes, file.size());
    bool orderChecked = false;
    if (auto onThreads = parallelReadingFor(file.fd(), work.workers)) {
        onThreads->roads = work.roads;
        onThreads->numberBytes = work.numberBytes;
        // Only a lack of memory falls through to the single reader; any other exception, a stop or
        // a bad token included, goes to the caller.
        try {
            return readMatrixOnThreads(file.fd(), *onThreads, progress);
        } catch (const std::bad_alloc&) {
            // What did not fit may be the threads' stacks and buffers, which
            // are gone now: one reader needs little more than the grid.
            orderChecked = true;
        }
        // The single reader starts again from the order line, so the descriptor must be back at
        // the first byte.
        if (::lseek(file.fd(), 0, SEEK_SET) < 0) throw IoError::system(errno);
        // Starts the count afresh, since the same bytes are about to be read a second time.
        if (progress) progress->start(Progress::Unit::Bytes, file.size());
    }
    TextReader in(file.fd());
    in.setProgress(progress);
    in.useRoads(work.roads);
    return readFrom(in, orderChecked, work.numberBytes);
}

void takeLoadedMatrix(std::optional<StringGrid>&& loaded, StringGrid& grid)
{
    if (loaded)
        grid = std::move(*loaded);
    else
        grid.setSize(1, 1);
}

void loadMatrixFrom(TextReader& in, StringGrid& grid)
{
    takeLoadedMatrix(readMatrixFrom(in), grid);
}

void LoadMatrix(const std::string& fileName, StringGrid& grid, Progress* progress,
                const MatrixWork& work)
{
    takeLoadedMatrix(readMatrix(fileName, progress, work), grid);
}

void SaveMatrix(const std::string& fileName, const StringGrid& grid, Progress* progress,
                const MatrixWork& work)
{
    checkWritable(grid);
    // The matrix is square, so its column count is also the number of rows to write.
    if (progress) progress->start(Progress::Unit::Rows, std::uint64_t(grid.colCount()));
    const unsigned threads = work.workers.threads;
    // The size is passed as a function, so the counting pass runs only if the writer calls it.
    FileWriter file(
        fileName, [&] { return matrixTextSize(grid, threads, work.saveSplit); }, progress);
    writeMatrixText(
        grid, [&](std::string_view bytes) { file.write(bytes); }, progress, threads,
        work.saveSplit);
    file.commit();
}

std::uint64_t savedSize(const StringGrid& grid, const MatrixWork& work)
{
    return matrixTextSize(grid, work.workers.threads, work.saveSplit);
}

// Made on this thread alone: the bytes a save on several threads must match.
std::string matrixText(const StringGrid& grid)
{
    std::string text;
    writeMatrixText(
        grid, [&](std::string_view bytes) { text += bytes; }, nullptr, 1);
    return text;
}

} // namespace symmatrix

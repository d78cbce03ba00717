#include "matrix/umatr.h"

#include "errors/errors.h"
#include "files/files.h"
#include "matrix/int_text.h"
#include "matrix/matrix_writer.h"
#include "matrix/parallel_read.h"
#include "threads/worker_threads.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

namespace symmatrix {

namespace {

void checkWritable(const StringGrid& grid)
{
    struct Bad {
        int col, row;
        const char* reason;
    };
    std::optional<Bad> first;
    grid.forEachText([&](int col, int row, std::string_view text) {
        if (const char* reason = unwritableReason(text)) {
            if (!first || row < first->row || (row == first->row && col < first->col))
                first = Bad{col, row, reason};
        }
    });
    if (first) {
        throw MatrixError(unsavableCellMessage(first->col, first->row, first->reason));
    }
}

} // namespace

const char* unwritableReason(std::string_view text)
{
    if (text.size() > TextReader::maxTokenLength) return "её текст длиннее 32 байт";
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20)
            return "в её тексте есть пробел или управляющий символ";
    // An empty cell is written as 0.
    if (!text.empty() && !parseIntToken(text)) return "её текст не читается как целое число";
    return nullptr;
}

std::string unsavableCellMessage(int col, int row, const char* reason)
{
    return "Матрицу нельзя сохранить: ячейку в строке " + intToStr(row + 1) + ", столбце " +
           intToStr(col + 1) + " не записать в файл, " + reason;
}

std::string tooLargeOrderMessage(int order)
{
    return "Порядок матрицы " + intToStr(order) +
           " слишком велик: наибольший допустимый порядок — " + intToStr(maxOrder);
}

void checkOrder(int order)
{
    if (order > maxOrder) throw MatrixError(tooLargeOrderMessage(order));
}

void ClearMatrix(StringGrid& grid)
{
    grid.clear();
}

std::optional<StringGrid> readMatrixFrom(TextReader& in)
{
    const int n = in.readInteger();
    in.skipLine();
    checkOrder(n);
    if (n < 1) return std::nullopt;
    StringGrid loaded = StringGrid::ofZeros(n, n);
    std::vector<std::int32_t> row(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        const std::uint32_t magnitudes = in.readIntegers(row.data(), row.size());
        loaded.setRowNumbers(r, row.data(), magnitudes);
        in.skipLine();
    }
    return loaded;
}

std::optional<StringGrid> readMatrix(const std::string& fileName, Progress* progress)
{
    InputFile file(fileName);
    if (progress) progress->start(Progress::Unit::Bytes, file.size());
    if (const auto onThreads = parallelReadingFor(file.fd())) {
        try {
            return readMatrixOnThreads(file.fd(), *onThreads, progress);
        } catch (const std::bad_alloc&) {
            // What did not fit may be the threads' stacks and buffers, which
            // are gone now: one reader needs little more than the grid.
        }
        if (::lseek(file.fd(), 0, SEEK_SET) < 0) throw IoError::system(errno);
        if (progress) progress->start(Progress::Unit::Bytes, file.size());
    }
    TextReader in(file.fd());
    in.setProgress(progress);
    return readMatrixFrom(in);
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

void LoadMatrix(const std::string& fileName, StringGrid& grid, Progress* progress)
{
    takeLoadedMatrix(readMatrix(fileName, progress), grid);
}

void SaveMatrix(const std::string& fileName, const StringGrid& grid, Progress* progress)
{
    checkWritable(grid);
    if (progress) progress->start(Progress::Unit::Rows, std::uint64_t(grid.colCount()));
    const unsigned threads = workerThreadCount();
    FileWriter file(
        fileName, [&] { return matrixTextSize(grid, threads); }, progress);
    writeMatrixText(
        grid, [&](std::string_view bytes) { file.write(bytes); }, progress, threads);
    file.commit();
}

std::uint64_t savedSize(const StringGrid& grid)
{
    return matrixTextSize(grid, workerThreadCount());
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

#include "matrix/umatr.h"

#include "files/files.h"
#include "matrix/int_text.h"
#include "matrix/parallel_read.h"

#include <cstring>
#include <optional>
#include <vector>

namespace symmatrix {

namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 20;
// Room for the widest cell (" " and a 32-byte text) and a line end.
constexpr std::size_t cellRoom = 1 + TextReader::maxTokenLength + 2;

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

// A row visitor made of one function for each kind of cell.
template <class... F> struct CellVisitor : F... {
    using F::operator()...;
};
template <class... F> CellVisitor(F...) -> CellVisitor<F...>;

// Formats the grid in chunks and hands each to sink; progress, if given,
// learns each row written.
template <class Sink>
void writeMatrix(const StringGrid& grid, Sink&& sink, Progress* progress = nullptr)
{
    const int n = grid.colCount();
    std::string chunk(chunkSize, '\0');
    char* const begin = chunk.data();
    char* out = begin;
    auto room = [&](std::size_t need) {
        if (std::size_t(begin + chunkSize - out) < need) {
            sink(std::string_view(begin, std::size_t(out - begin)));
            out = begin;
        }
    };
    auto lineEnd = [&] {
        room(2);
        *out++ = '\r';
        *out++ = '\n';
    };
    const CellVisitor writeCell{
        [&](std::int32_t v) {
            room(cellRoom);
            *out++ = ' ';
            if (static_cast<std::uint32_t>(v) < 10)
                *out++ = char('0' + v);
            else
                out += formatInt(v, out);
        },
        [&](StringGrid::EmptyCell) {
            room(cellRoom);
            *out++ = ' ';
            *out++ = '0';
        },
        [&](std::string_view text) {
            room(cellRoom);
            *out++ = ' ';
            std::memcpy(out, text.data(), text.size());
            out += text.size();
        },
    };

    out += formatInt(n, out);
    lineEnd();
    for (int r = 0; r < n; ++r) {
        grid.visitRow(r, writeCell);
        lineEnd();
        if (progress) progress->set(std::uint64_t(r) + 1);
    }
    sink(std::string_view(begin, std::size_t(out - begin)));
}

} // namespace

const char* unwritableReason(std::string_view text)
{
    if (text.size() > TextReader::maxTokenLength) return "её текст длиннее 32 байт";
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20)
            return "в её тексте есть пробел или управляющий символ";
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
    if (const auto onThreads = parallelReadingFor(file.fd()))
        return readMatrixOnThreads(file.fd(), *onThreads, progress);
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
    FileWriter file(
        fileName, [&] { return savedSize(grid); }, progress);
    writeMatrix(
        grid, [&](std::string_view bytes) { file.write(bytes); }, progress);
    file.commit();
}

std::uint64_t savedSize(const StringGrid& grid)
{
    const int n = grid.colCount();
    char order[maxIntTextLength];
    std::uint64_t size = formatInt(n, order) + 2;
    // Each cell with its space. A number is counted without a branch, so that
    // a row of numbers is counted in vector code.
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
    for (int r = 0; r < n; ++r) {
        grid.visitRow(r, countCell);
        size += 2;
    }
    return size;
}

std::string matrixText(const StringGrid& grid)
{
    checkWritable(grid);
    std::string text;
    writeMatrix(grid, [&](std::string_view bytes) { text += bytes; });
    return text;
}

} // namespace symmatrix

#include "umatr.h"

#include "runtime/files.h"
#include "runtime/int_text.h"

#include <cstring>
#include <optional>
#include <vector>

namespace symmatrix {

namespace {

constexpr std::size_t chunkSize = std::size_t(1) << 20;
// Room for the widest cell (" " and a 32-byte text) and a line end.
constexpr std::size_t cellRoom = 1 + TextReader::maxTokenLength + 2;

// Why a cell text could not stand as one token of the file, or nullptr.
const char* unwritableReason(std::string_view text)
{
    if (text.size() > TextReader::maxTokenLength) return "её текст длиннее 32 байт";
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20)
            return "в её тексте есть пробел или управляющий символ";
    return nullptr;
}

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
        throw MatrixError("Матрицу нельзя сохранить: ячейку в строке " + IntToStr(first->row + 1) +
                          ", столбце " + IntToStr(first->col + 1) + " не записать в файл, " +
                          first->reason);
    }
}

// Formats the grid in chunks and hands each to sink.
template <class Sink> void writeMatrix(const StringGrid& grid, Sink&& sink)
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
        *out++ = '\r';
        *out++ = '\n';
    };

    out += formatInt(n, out);
    lineEnd();
    for (int r = 0; r < n; ++r) {
        const StringGrid::Row row = grid.row(r);
        for (int c = 0; c < n; ++c) {
            room(cellRoom);
            *out++ = ' ';
            switch (row.kind(c)) {
            case StringGrid::Kind::Number: {
                const std::int32_t v = row.number(c);
                if (static_cast<std::uint32_t>(v) < 10) *out++ = char('0' + v);
                else out += formatInt(v, out);
                break;
            }
            case StringGrid::Kind::Text: {
                const std::string_view text = grid.at(c, r).text;
                std::memcpy(out, text.data(), text.size());
                out += text.size();
                break;
            }
            case StringGrid::Kind::Empty:
                *out++ = '0';
                break;
            }
        }
        room(2);
        lineEnd();
    }
    sink(std::string_view(begin, std::size_t(out - begin)));
}

} // namespace

void checkOrder(int order)
{
    if (order > maxOrder) {
        throw MatrixError("Порядок матрицы " + IntToStr(order) +
                          " слишком велик: наибольший допустимый порядок — " + IntToStr(maxOrder));
    }
}

void ClearMatrix(StringGrid& grid) { grid.clear(); }

void LoadMatrixFrom(TextReader& in, StringGrid& grid)
{
    const int n = in.readInteger();
    in.skipLine();
    checkOrder(n);
    if (n < 1) {
        grid.setColCount(1);
        grid.setRowCount(1);
        return;
    }
    // Read into a grid of our own, so a failure leaves the caller's untouched.
    StringGrid loaded = StringGrid::ofZeros(n, n);
    std::vector<std::int32_t> row(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        in.readIntegers(row.data(), row.size());
        loaded.setRowNumbers(r, row.data());
        in.skipLine();
    }
    grid = std::move(loaded);
}

void LoadMatrix(const std::string& fileName, StringGrid& grid)
{
    InputFile file(fileName);
    TextReader in(file.fd());
    LoadMatrixFrom(in, grid);
}

void SaveMatrix(const std::string& fileName, const StringGrid& grid)
{
    checkWritable(grid);
    FileWriter file(fileName);
    writeMatrix(grid, [&](std::string_view bytes) { file.write(bytes); });
    file.commit();
}

std::string MatrixText(const StringGrid& grid)
{
    checkWritable(grid);
    std::string text;
    writeMatrix(grid, [&](std::string_view bytes) { text += bytes; });
    return text;
}

} // namespace symmatrix

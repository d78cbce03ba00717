#include "processing/symmetric_rows.h"

#include "matrix/int_text.h"

namespace symmatrix {

namespace {

// A row of numbers only, stored as T: compared without looking at kinds.
template <class T> bool mirrorEqual(const std::byte* numbers, int cols)
{
    const T* v = reinterpret_cast<const T*>(numbers);
    for (int j = 0; j <= cols / 2; ++j)
        if (v[j] != v[cols - 1 - j]) return false;
    return true;
}

bool isSymmetric(const StringGrid& grid, int r)
{
    const int cols = grid.colCount();
    const StringGrid::Row row = grid.row(r);
    if (row.kinds == nullptr && row.uniform == StringGrid::Kind::Number) {
        switch (row.width) {
        case 1:
            return mirrorEqual<std::int8_t>(row.numbers, cols);
        case 2:
            return mirrorEqual<std::int16_t>(row.numbers, cols);
        default:
            return mirrorEqual<std::int32_t>(row.numbers, cols);
        }
    }
    for (int j = 0; j <= cols / 2; ++j) {
        const int mirror = cols - 1 - j;
        const StringGrid::Kind kind = row.kind(j);
        if (kind != row.kind(mirror)) return false;
        if (kind == StringGrid::Kind::Number && row.number(j) != row.number(mirror)) return false;
        if (kind == StringGrid::Kind::Text && !grid.equal(j, r, mirror, r)) return false;
    }
    return true;
}

} // namespace

std::vector<int> findSymmetricRows(const StringGrid& grid)
{
    std::vector<int> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (isSymmetric(grid, r)) rows.push_back(r + 1);
    return rows;
}

std::string symmetricRowsMessage(const StringGrid& grid)
{
    const std::vector<int> rows = findSymmetricRows(grid);
    if (rows.empty()) return "Hужных строк нет.";
    std::string message = "Результат: ";
    message.reserve(message.size() + rows.size() * 8);
    for (int row : rows) {
        message += intToStr(row);
        message += ", ";
    }
    return message;
}

} // namespace symmatrix

#include "symmetric_rows.h"

#include "runtime/int_text.h"

namespace symmatrix {

std::vector<int> FindSymmetricRows(const StringGrid& grid)
{
    const int cols = grid.colCount();
    std::vector<int> rows;
    for (int r = 0; r < grid.rowCount(); ++r) {
        bool symmetric = true;
        for (int j = 0; symmetric && j <= cols / 2; ++j) symmetric = grid.equal(j, r, cols - 1 - j, r);
        if (symmetric) rows.push_back(r + 1);
    }
    return rows;
}

std::string SymmetricRowsMessage(const StringGrid& grid)
{
    const std::vector<int> rows = FindSymmetricRows(grid);
    if (rows.empty()) return "Hужных строк нет.";
    std::string message = "Результат: ";
    message.reserve(message.size() + rows.size() * 8);
    for (int row : rows) {
        message += IntToStr(row);
        message += ", ";
    }
    return message;
}

} // namespace symmatrix

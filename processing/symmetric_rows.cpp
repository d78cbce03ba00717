#include "processing/symmetric_rows.h"

#include "matrix/int_text.h"

namespace symmatrix {

std::vector<int> findSymmetricRows(const StringGrid& grid)
{
    std::vector<int> rows;
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.rowReadsSameBothWays(r)) rows.push_back(r + 1);
    return rows;
}

std::string symmetricRowsMessage(const StringGrid& grid)
{
    return symmetricRowsMessage(findSymmetricRows(grid));
}

std::string symmetricRowsMessage(const std::vector<int>& rows)
{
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

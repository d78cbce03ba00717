// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/grid_fitting.h"

#include "forms/tstringgrid.h"

#include <algorithm>

GridFit fitFor(int width, int height, int colCount, int rowCount)
{
    // For a 300 by 200 grid of 3 by 3 cells, w is 98, h is 64 and the font size (98 + 64) / 4 =
    // 40. Neither count may be zero.
    const int w = std::max(1, width / colCount - 2);
    const int h = std::max(1, height / rowCount - 2);
    return {w, h, std::max(1, (w + h) / 4)};
}

void fitGrid(TStringGrid& grid)
{
    const GridFit fit = fitFor(grid.width(), grid.height(), grid.ColCount(), grid.RowCount());
    grid.setColWidth(fit.colWidth);
    grid.setRowHeight(fit.rowHeight);
    grid.setFontSize(fit.fontSize);
}

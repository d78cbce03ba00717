#include "grid_fitting.h"

#include "tstringgrid.h"

#include <algorithm>

GridFit FitFor(int width, int height, int colCount, int rowCount)
{
    const int w = std::max(1, width / colCount - 2);
    const int h = std::max(1, height / rowCount - 2);
    return {w, h, std::max(1, (w + h) / 4)};
}

void FitGrid(TStringGrid& grid)
{
    const GridFit fit = FitFor(grid.width(), grid.height(), grid.ColCount(), grid.RowCount());
    grid.setColWidths(fit.colWidth);
    grid.setRowHeights(fit.rowHeight);
    grid.setFontSize(fit.fontSize);
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/grid_fitting.h"

#include "forms/tstringgrid.h"

#include <algorithm>
#include <cmath>

namespace {

// The font grows with the cells: a quarter of their width and height.
int fontFor(int colWidth, int rowHeight)
{
    return std::max(1, (colWidth + rowHeight) / 4);
}

} // namespace

GridFit fitFor(int width, int height, int colCount, int rowCount)
{
    // Each cell gives up 2 pixels of its share: 300 over 3 columns gives 98. The counts must not
    // be 0.
    const int w = std::max(1, width / colCount - 2);
    const int h = std::max(1, height / rowCount - 2);
    return {w, h, fontFor(w, h)};
}

std::vector<GridFit> zoomSteps(GridFit fitted, GridFit largest)
{
    // Rounding alone would leave a size of 1 at 1 for good; the added pixel makes each step grow,
    // so the loop ends. From 10 the next is 13.
    const auto grow = [](int size, int limit) {
        if (size >= limit) return size;
        return std::min(limit, std::max(size + 1, int(std::lround(size * 1.25))));
    };
    std::vector<GridFit> steps{fitted};
    for (;;) {
        // last points into steps, and push_back may move them, so it is not used after the push.
        const GridFit& last = steps.back();
        const int w = grow(last.colWidth, largest.colWidth);
        const int h = grow(last.rowHeight, largest.rowHeight);
        if (w == last.colWidth && h == last.rowHeight) return steps;
        steps.push_back({w, h, fontFor(w, h)});
    }
}

void fitGrid(TStringGrid& grid)
{
    const int width = grid.width();
    const int height = grid.height();
    const GridFit fit = fitFor(width, height, grid.ColCount(), grid.RowCount());
    // A matrix smaller than 3 by 3 has cells above this limit already and gets just the fitted
    // step.
    grid.fitTo(zoomSteps(fit, fitFor(width, height, 3, 3)));
}

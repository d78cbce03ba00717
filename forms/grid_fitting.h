// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Fitting a grid's cells and font to its window: the cells share out the
// grid's whole area and the font grows with them, so a small matrix shows in
// large type and a large one in small type. From that fitted view the user
// may zoom in, step by step, up to the cells a 3 by 3 matrix would get.

#include <QObject>

#include <vector>

class TStringGrid;

struct GridFit {
    int colWidth;
    int rowHeight;
    int fontSize;

    friend bool operator==(const GridFit&, const GridFit&) = default;
};

// The fit for a grid of the given outer size and counts. Sizes that would come
// out below 1 are 1.
GridFit fitFor(int width, int height, int colCount, int rowCount);

// The cell sizes a zoom goes through, from fitted (the first) to largest (the
// last): each a quarter larger than the one before, or a pixel where a quarter
// is less, neither side passing largest's, each with the font the fitting
// gives cells of its size. Only fitted when it is as large as largest already.
std::vector<GridFit> zoomSteps(GridFit fitted, GridFit largest);

// Applies fitFor to the grid, and gives it the zoom steps from there to the
// cells of a 3 by 3 matrix in the same grid; any zoom ends. O(columns + rows).
void fitGrid(TStringGrid& grid);

// A window that shows a grid and fits it when its size changes; the size
// dialog runs this on the window its opener named.
class GridWindow {
public:
    virtual void FormResize(QObject* Sender) = 0;

protected:
    ~GridWindow() = default;
};

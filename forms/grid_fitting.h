// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Fitting a grid's cells and font to its window: the cells share out the
// grid's whole area and the font grows with them, so a small matrix shows in
// large type and a large one in small type.

#include <QObject>

class TStringGrid;

struct GridFit {
    int colWidth;
    int rowHeight;
    int fontSize;
};

// The fit for a grid of the given outer size and counts. Sizes that would come
// out below 1 are 1.
GridFit fitFor(int width, int height, int colCount, int rowCount);

// Applies fitFor to the grid: O(columns + rows).
void fitGrid(TStringGrid& grid);

// A window that shows a grid and fits it when its size changes; the size
// dialog runs this on the window its opener named.
class GridWindow {
public:
    virtual void FormResize(QObject* Sender) = 0;

protected:
    ~GridWindow() = default;
};

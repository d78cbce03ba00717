#pragma once
// Fitting a grid's cells and font to its window: the cells share out the
// grid's whole area and the font grows with them, so a small matrix shows in
// large type and a large one in small type.

#include <QFont>
#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

class TStringGrid;

struct GridFit {
    int colWidth;
    int rowHeight;
    int fontSize;
};

// The fit for a grid of the given outer size and counts. Sizes that would come
// out below 1 are 1.
GridFit fitFor(int width, int height, int colCount, int rowCount);

// Text smaller than this many pixels (the font's pixel size) is not drawn
// smaller still; it is no longer legible.
constexpr int legibleTextPixels = 6;

// The font to draw text with so that it fits room, as wide and as high as the
// text may be: font itself where the text fits, else font made just small
// enough, but no smaller than legibleTextPixels; nothing when even that does
// not fit.
std::optional<QFont> fontToFit(const QFont& font, const QString& text, QSize room);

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

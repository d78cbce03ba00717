#include "forms/grid_fitting.h"

#include "forms/tstringgrid.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

GridFit fitFor(int width, int height, int colCount, int rowCount)
{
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

std::optional<QFont> fontToFit(const QFont& font, const QString& text, QSize room)
{
    const auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        return metrics.horizontalAdvance(text) <= room.width() && metrics.height() <= room.height();
    };
    if (fits(font)) return font;
    // Glyphs scale nearly in proportion to the font, so the first guess is
    // close; hinting may make the best a pixel or two off either way.
    const QFontMetrics metrics(font);
    const double scale =
        std::min(double(room.width()) / std::max(1, metrics.horizontalAdvance(text)),
                 double(room.height()) / std::max(1, metrics.height()));
    const int pixels = QFontInfo(font).pixelSize();
    QFont smaller = font;
    for (int size = std::min(pixels - 1, int(pixels * scale) + 2); size >= legibleTextPixels;
         --size) {
        smaller.setPixelSize(size);
        if (fits(smaller)) return smaller;
    }
    return std::nullopt;
}

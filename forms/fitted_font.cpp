// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/fitted_font.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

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

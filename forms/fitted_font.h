// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The font a cell's text is drawn in: the grid's own where the text fits the
// cell, else one just small enough.

#include <QFont>
#include <QSize>
#include <QString>

#include <optional>

// Text smaller than this many pixels (the font's pixel size) is not drawn
// smaller still; it is no longer legible.
constexpr int legibleTextPixels = 6;

// The font to draw text with so that it fits room, as wide and as high as the
// text may be: font itself where the text fits, else font made just small
// enough, but no smaller than legibleTextPixels; nothing when even that does
// not fit.
std::optional<QFont> fontToFit(const QFont& font, const QString& text, QSize room);

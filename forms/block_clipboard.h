// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Blocks of cells on the clipboard: what a copy offers beside its text, and
// whether a paste comes from a spreadsheet.

#include "forms/cell_blocks.h"

#include <memory>
#include <string>

class QMimeData;

namespace blocks {

// Blocks of up to this many cells are offered as an HTML and an RTF table
// too, which spreadsheets paste into cells at once; a larger one would cost
// its memory several times over and pass what a spreadsheet's sheet holds.
inline constexpr std::uint64_t htmlCells = quickCells;

// The clipboard's data for the block rect of grid, whose text (blockText) is
// given: that text, and for a block of up to htmlCells cells its HTML table
// (which Gnumeric takes) and its RTF table (which LibreOffice Calc takes).
std::unique_ptr<QMimeData> blockMimeData(const std::string& text, const symmatrix::StringGrid& grid,
                                         CellRect rect);

// Spreadsheet when data offers a spreadsheet's own format
// (application/x-libreoffice-tsvc, application/x-gnumeric) or an HTML table
// beside its text; else Text.
PasteSource pasteSource(const QMimeData* data);

} // namespace blocks

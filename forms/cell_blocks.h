// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Blocks of cells as the clipboard carries them, and their moves in and out
// of a grid. Plain text and cells only: no window knows of this.
//
// A block's text is what spreadsheets put on the clipboard: its cells
// separated by tabs, its rows by line feeds, the last row ending in one too,
// each cell's text as it stands. Pasted text is read back the same way; only
// text with no tab anywhere, from a source that is no spreadsheet, is split
// at runs of separators, as a line of the matrix file reads. A copy also
// offers the block as an HTML table, which spreadsheets take into cells.

#include "cells/string_grid.h"
#include "threads/progress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace blocks {

// A rectangle of cells: its top-left cell and its size, counted from 0.
struct CellRect {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;

    std::uint64_t cellCount() const { return std::uint64_t(cols) * std::uint64_t(rows); }
    bool operator==(const CellRect&) const = default;
};

// The most text a block may have on the clipboard, either way.
inline constexpr std::uint64_t maxTextBytes = std::uint64_t(512) << 20;

// Blocks of up to this many cells are copied and pasted at once; larger ones
// run as long work.
inline constexpr std::uint64_t quickCells = 1'000'000;

// Why a block of text of that many bytes is refused, for the user.
std::string tooLargeBlockMessage(std::uint64_t bytes);
std::string tooLargePasteMessage(std::uint64_t bytes);

// What a paste says when part of its block fell outside the matrix.
std::string clippedPasteMessage(CellRect pasted, int cols, int rows);

// The size in bytes of blockText(grid, rect), without making it. progress,
// if given, counts the rows and may stop the work (symmatrix::Cancelled).
std::uint64_t blockTextSize(const symmatrix::StringGrid& grid, CellRect rect,
                            symmatrix::Progress* progress = nullptr);

// The block's text. rect lies inside the grid. progress, if given, counts
// the rows done and may stop the work (symmatrix::Cancelled). size, if not
// 0, is what blockTextSize gave, which spares its pass over the cells.
std::string blockText(const symmatrix::StringGrid& grid, CellRect rect,
                      symmatrix::Progress* progress = nullptr, std::uint64_t size = 0);

// Where pasted text comes from: a spreadsheet (its own format or an HTML
// table offered beside the text), or anything else.
enum class PasteSource { Text, Spreadsheet };

// The cells of pasted text: lines split at LF (a CR before the LF dropped).
// How the lines split into cells is decided once for the whole text: at tabs
// only when any line holds a tab or the text comes from a spreadsheet, so a
// spreadsheet's single column stays one column whatever its cells hold; else
// at runs of bytes up to 0x20. The grid is as wide as the longest line; a
// shorter line's missing cells are empty. nullopt for text with no line at
// all (the empty text). progress, if given, counts the bytes read and may stop
// the work.
std::optional<symmatrix::StringGrid> splitBlockText(std::string_view text,
                                                    PasteSource source = PasteSource::Text,
                                                    symmatrix::Progress* progress = nullptr);

// The block as an HTML document holding one table, a row for each row, its
// numbers as numbers and its other texts escaped, in UTF-8. rect lies inside
// the grid.
std::string blockHtml(const symmatrix::StringGrid& grid, CellRect rect);

// The block as an RTF document holding one table, in the grid's font (Arial,
// 10 points): the form LibreOffice Calc pastes into cells without asking
// anything, where an HTML table has it ask for a locale each time. Texts are
// written as the UTF-16 code units of their UTF-8 (a byte that is no UTF-8
// as U+FFFD). rect lies inside the grid.
std::string blockRtf(const symmatrix::StringGrid& grid, CellRect rect);

// Whether emptying rect would change a cell: false when all its cells are
// empty. A block of more than quickCells cells is looked into only so far,
// and counts as holding text unless an answer comes sooner.
bool mayHoldText(const symmatrix::StringGrid& grid, CellRect rect);

// The cells of rect, as a grid of rect's size. rect lies inside the grid.
// progress, if given, counts the rows and may stop the work.
symmatrix::StringGrid takeBlock(const symmatrix::StringGrid& grid, CellRect rect,
                                symmatrix::Progress* progress = nullptr);

// Writes the top-left rect.cols by rect.rows cells of block into grid at
// rect's place, which lies inside the grid; block is at least that large.
void putBlock(symmatrix::StringGrid& grid, CellRect rect, const symmatrix::StringGrid& block);

// Empties the cells of rect, which lies inside the grid.
void clearBlock(symmatrix::StringGrid& grid, CellRect rect);

// putBlock (or clearBlock, when block is nullptr) that progress may stop: it
// then puts the cells it changed back from before (what takeBlock gave for
// rect) and throws symmatrix::Cancelled, the grid as it was; so it does on
// any other failure, as far as memory lets it.
void changeBlock(symmatrix::StringGrid& grid, CellRect rect, const symmatrix::StringGrid* block,
                 const symmatrix::StringGrid& before, symmatrix::Progress& progress);

// The part of a block of size cols by rows, put at (col, row), that lies in a
// grid of gridCols by gridRows.
CellRect clipped(int col, int row, int cols, int rows, int gridCols, int gridRows);

} // namespace blocks

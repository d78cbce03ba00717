// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The bytes of the matrix file made from a grid: on the calling thread for a
// small grid, and in batches of rows on several threads for a large one.
//
// Either way the bytes are the same, in the format README.md describes ("The
// matrix file"); an empty cell is written as 0. Nothing here checks that the
// texts can be read back; SaveMatrix does that first.

#include "cells/string_grid.h"
#include "threads/progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace symmatrix {

// How a save splits its work. The defaults suit real files; a test shrinks
// them to get many batches, and every thread busy, from a small grid.
struct SaveSplit {
    // The output a batch of rows aims at; each batch has at least one row.
    std::size_t batchBytes = std::size_t(1) << 20;
    // Grids of fewer cells are written on the calling thread alone.
    std::uint64_t minParallelCells = 300000;
};

using ByteSink = std::function<void(std::string_view bytes)>;

// Hands the file's bytes for grid, of order ColCount, to sink in order, in
// pieces of about a megabyte, from the calling thread. progress, if given,
// learns how many rows were handed over. With threads above 1 and a grid of
// at least minParallelCells cells, that many threads format the rows
// (threads - 1 of them besides the caller), with at most 2 * threads batches
// in memory at once. Whatever sink or the formatting throws stops every
// thread and then reaches the caller; what sink got until then is all it gets.
void writeMatrixText(const StringGrid& grid, const ByteSink& sink, Progress* progress,
                     unsigned threads, const SaveSplit& split = {});

// The number of bytes writeMatrixText hands over, counted on that many
// threads for a large grid.
std::uint64_t matrixTextSize(const StringGrid& grid, unsigned threads, const SaveSplit& split = {});

} // namespace symmatrix

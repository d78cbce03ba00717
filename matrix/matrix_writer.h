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
    // The most threads that format, the caller's among them. The kernel
    // takes a file's bytes from one write at a time, at a few GB/s, and two
    // threads besides the writer format faster than that; more only fill
    // more buffers and take memory's time from the writer.
    unsigned maxThreads = 3;
};

using ByteSink = std::function<void(std::string_view bytes)>;

// Hands the file's bytes for grid, of order ColCount, to sink in order, in
// pieces of about a megabyte, from the calling thread. progress, if given,
// learns how many rows were handed over. With threads above 1 and a grid of
// at least minParallelCells cells, that many threads format the rows, up to
// maxThreads (all but one of them besides the caller), with at most two
// batches a thread in memory at once; a grid of one-digit numbers alone is
// written on the caller, which formats it faster than a file takes it. Whatever sink or the
// formatting throws stops every thread and then reaches the caller; what sink got until then is all
// it gets.
void writeMatrixText(const StringGrid& grid, const ByteSink& sink, Progress* progress,
                     unsigned threads, const SaveSplit& split = {});

// The number of bytes writeMatrixText hands over, counted on that many
// threads for a large grid.
std::uint64_t matrixTextSize(const StringGrid& grid, unsigned threads, const SaveSplit& split = {});

} // namespace symmatrix

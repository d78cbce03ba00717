// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The routines that act on a whole matrix held in a string grid, and the matrix
// text file. The file's format, as written and as read, is described once, in
// README.md ("The matrix file").

#include "cells/string_grid.h"
#include "matrix/matrix_lines.h"
#include "matrix/matrix_writer.h"
#include "matrix/text_reader.h"
#include "threads/progress.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace symmatrix {

// Why a cell's text could not be read back from the file as the integer token
// it stands for (a separator byte or Ctrl-Z in it, more than 32 bytes, or
// anything else the reader refuses, such as "abc" or a decimal outside int32),
// or nullptr when it can ("007" and "$FF" read back, and save as they stand).
// A save names the first such cell in row order with unsavableCellMessage
// (col and row counted from 0).
const char* unwritableReason(std::string_view text);
std::string unsavableCellMessage(int col, int row, const char* reason);

// The refusal of a save for a cell whose text could not be read back: its
// message is unsavableCellMessage, and it tells the cell, so that the windows
// can take the user there.
class UnsavableCellError : public MatrixError {
public:
    UnsavableCellError(int col, int row, const char* reason);
    int col() const { return col_; }
    int row() const { return row_; }

private:
    int col_;
    int row_;
};

// Sets every cell inside the grid's size to empty text; the counts stay.
void ClearMatrix(StringGrid& grid);

// How a load or a save runs: the threads it may use, and the roads it may
// take. Each program makes one; the defaults are every processor and every
// road, and the tests change the rest to hold the fast roads to the plain
// ones.
struct MatrixWork {
    Workers workers;
    // The roads the reading may take (see TextReader::useRoads).
    ReadingRoads roads = {};
    // How a save on several threads cuts its rows into batches.
    SaveSplit saveSplit;
    // The bytes a number of the loaded grid takes from the start: a load that
    // wider numbers will follow (a recovery's edits) fills its cells once,
    // instead of widening them all afterwards.
    int numberBytes = 1;
};

// Reads the matrix file into the grid: the order N from line 1, then N rows of
// N integers. All or nothing: when anything fails (the file can't be opened, a
// token is no integer, the order's matrix can't fit in memory, a read fails, progress
// asks to stop), the grid is left exactly as it was. A file that ends early
// loads the missing values as 0; an order below 1 leaves the grid 1 by 1 with
// its first cell as it was. progress, if given, counts the bytes read. A
// large regular file is read on up to work.workers.threads threads.
void LoadMatrix(const std::string& fileName, StringGrid& grid, Progress* progress = nullptr,
                const MatrixWork& work = {});

// LoadMatrix from a reader already open on the file's bytes.
void loadMatrixFrom(TextReader& in, StringGrid& grid);

// The two halves of LoadMatrix, for a load that runs away from the grid: the
// file read into a grid of its own (nullopt for an order below 1), throwing as
// LoadMatrix does; then that result put into the grid, which can't fail but
// for lack of memory in the order-below-1 case.
std::optional<StringGrid> readMatrix(const std::string& fileName, Progress* progress = nullptr,
                                     const MatrixWork& work = {});
std::optional<StringGrid> readMatrixFrom(TextReader& in);
void takeLoadedMatrix(std::optional<StringGrid>&& loaded, StringGrid& grid);

// Writes the grid, of order ColCount, to the file, replacing its whole content
// safely (FileWriter): on any failure the old file is as it was. A cell whose
// text could not be read back (unwritableReason) refuses the save with
// UnsavableCellError naming the first such cell, before anything is written. progress, if given,
// counts the rows written and may stop the save while the old file can still be kept. A large grid
// is formatted on up to work.workers.threads threads (see writeMatrixText), split as work.saveSplit
// says.
void SaveMatrix(const std::string& fileName, const StringGrid& grid, Progress* progress = nullptr,
                const MatrixWork& work = {});

// The bytes SaveMatrix writes for the grid. Unlike the save, it formats any
// text as it stands, readable back or not.
std::string matrixText(const StringGrid& grid);

// How many bytes matrixText gives for the grid, without making them.
std::uint64_t savedSize(const StringGrid& grid, const MatrixWork& work = {});

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The lines of the matrix file as a reading takes them: the order line, with
// the bound the memory sets on the order, and the row lines. Both readings of
// the file, on one thread (umatr.h) and on several (parallel_read.h), stand
// on these.

#include "cells/string_grid.h"
#include "errors/errors.h"
#include "matrix/text_reader.h"
#include "threads/progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace symmatrix {

// The memory a load of a matrix of that order takes on one reader: its grid
// at one byte a cell, and everything the reading and the search after it
// take beside (see matrix_lines.cpp). A load on several threads adds each
// thread's own (readingThreadMemory, parallel_read.h).
std::uint64_t loadBytes(int order);

// Throws MatrixError when the matrix of that order would not fit in the
// memory there is now (memoryRoom()), before taking any; orders below 1 fit.
void checkOrder(int order);
// Its message: the order, the memory it needs and the memory there is.
std::string tooLargeOrderMessage(int order, std::uint64_t needed, std::uint64_t room);
// The message checkOrder gives for the order at this moment.
std::string tooLargeOrderMessage(int order);

// The two steps of a reading of the file, for a reading that takes some rows
// another way. readOrderLine reads the order from the first token, after a
// byte order mark if the bytes start with one, and skips
// the rest of its line, throwing as checkOrder does unless checked says that
// was done.
// readRowLines reads rows firstRow to RowCount-1 of a grid of numbers (see
// StringGrid::ofZeros), one line each: ColCount integers, then the rest of
// the line is skipped. Once the file has run out the rows left read as zeros,
// so of those only the rows that rowsSet marks (set already another way;
// none when it is empty) are written again, and progress may still stop it.
int readOrderLine(TextReader& in, bool checked = false);
void readRowLines(TextReader& in, StringGrid& grid, int firstRow,
                  const std::vector<unsigned char>& rowsSet = {},
                  const Progress* progress = nullptr);

} // namespace symmatrix

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// How the recovery record writes cells: a rectangle of them, cell by cell,
// or the cells of a grid that its file would not give back (empty cells and
// texts that are no canonical number), as runs over the cells' order.
//
// A cell is a tag byte (0 empty, 1 number, 2 text) and, for a number, its
// zigzag varint, for a text its length as a varint and its bytes. Decoding
// checks every length and bound and throws RecordDamaged on anything it
// would not have written, before or while it changes the grid; the caller
// applies it to a grid of its own and drops that on failure.

#include "cells/string_grid.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace symmatrix::recovery {

// A record that can't be read as it was written: a damaged page, a step that
// does not fit its grid, a checksum that does not match.
// what() says what, in Russian, for the message that reports it.
class RecordDamaged : public std::runtime_error {
public:
    explicit RecordDamaged(const std::string& what) : std::runtime_error(what) {}
};

// A file a record's steps start from has changed since they were written.
class RecordFileChanged : public RecordDamaged {
public:
    RecordFileChanged() : RecordDamaged("файл изменился") {}
};

// The cells of rows [row, row + rows) and columns [col, col + cols), row by row.
std::string encodeCells(const StringGrid& grid, int col, int row, int cols, int rows);
// Writes them back into the same rectangle of grid, which must hold it.
void decodeCells(std::string_view bytes, StringGrid& grid, int col, int row, int cols, int rows);

// The bytes a cell store needs for the widest number of encodeCells' bytes
// (1, 2 or 4); damaged bytes are left to decodeCells to refuse.
int numberBytesOf(std::string_view bytes);

// The cells that are not numbers, by their index in row order: a varint of
// number cells to skip, then an empty run (tag 0, its length) or a text
// (tag 2, as above). A grid of numbers gives nothing; a blank one one run.
std::string encodeNonNumbers(const StringGrid& grid);
// Makes those cells of grid (of the size they were taken from) empty or texts
// again.
void decodeNonNumbers(std::string_view bytes, StringGrid& grid);

// A 64-bit checksum of the bytes, which the record keeps beside each step.
std::uint64_t checksum(std::string_view bytes, std::uint64_t seed = 0);

} // namespace symmatrix::recovery

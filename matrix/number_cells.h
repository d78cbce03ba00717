// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The cells of a row of numbers in the matrix file: each number as its
// canonical decimal text after one space, as a save writes them. Plain C++
// for any processor, and AVX2 code for runs of one-digit numbers and of
// wide ones, which the AVX-512 set takes too; the tests run every set.

#include "matrix/byte_classes.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace symmatrix {

// The most bytes the cell of a number stored in that type takes: the space,
// the sign and the digits.
template <class Number>
inline constexpr std::size_t widestNumberCell = 2 + std::numeric_limits<Number>::digits10 + 1;

// What writing cells may store past the end of the last one.
inline constexpr std::size_t numberCellsSpill = 16;

// Writes the cell of value at out and returns its end; out has room for
// widestNumberCell<std::int32_t> + numberCellsSpill bytes.
char* writeNumberCell(std::int32_t value, char* out);

// Writes the cells of the numbers from from to end at out, which has room
// for widestNumberCell<Number> bytes a number and numberCellsSpill more,
// and returns the end of the last cell. set must be usable here
// (instructionSetUsable).
char* writeNumberCells(InstructionSet set, const std::int8_t* from, const std::int8_t* end,
                       char* out);
char* writeNumberCells(InstructionSet set, const std::int16_t* from, const std::int16_t* end,
                       char* out);
char* writeNumberCells(InstructionSet set, const std::int32_t* from, const std::int32_t* end,
                       char* out);

} // namespace symmatrix

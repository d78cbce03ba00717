#pragma once
// The routines that act on a whole matrix held in a string grid, and the matrix
// text file.
//
// The file is 8-bit text: line 1 holds the order N, lines 2 to N+1 the rows,
// each cell written as " " and its text (an empty cell as " 0"), every line
// ending in CR LF. It is read back as a stream of integer tokens (TextReader).

#include "runtime/string_grid.h"
#include "runtime/text_reader.h"

#include <stdexcept>
#include <string>

namespace symmatrix {

// The largest order a matrix may have. Far above what a person edits, and
// small enough that the grid of a file's order always fits in memory.
inline constexpr int maxOrder = 20000;

// A matrix that can't be taken as it stands. The message is for the user.
class MatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws MatrixError when order is above maxOrder.
void checkOrder(int order);

// Sets every cell inside the grid's size to empty text; the counts stay.
void ClearMatrix(StringGrid& grid);

// Reads the matrix file into the grid: the order N from line 1, then N rows of
// N integers. All or nothing: when anything fails (the file can't be opened, a
// token is no integer, the order is above maxOrder, a read fails), the grid is
// left exactly as it was. A file that ends early loads the missing values as 0;
// an order below 1 leaves the grid 1 by 1 with its first cell as it was.
void LoadMatrix(const std::string& fileName, StringGrid& grid);

// LoadMatrix from a reader already open on the file's bytes.
void LoadMatrixFrom(TextReader& in, StringGrid& grid);

// Writes the grid, of order ColCount, to the file, replacing its whole content
// safely (FileWriter): on any failure the old file is as it was. A cell whose
// text could not be read back as one token (it holds a separator byte or
// Ctrl-Z, or is longer than 32 bytes) refuses the save with MatrixError naming
// the cell, before anything is written.
void SaveMatrix(const std::string& fileName, const StringGrid& grid);

// The bytes SaveMatrix writes for the grid, after the same check.
std::string MatrixText(const StringGrid& grid);

} // namespace symmatrix

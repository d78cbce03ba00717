// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// A second, deliberately plain reading of the matrix file, for tests only.
//
// It works on whole strings and vectors of strings, one token at a time, with
// none of the reader's buffering, fast paths or compact cells, so that the
// real routines can be checked against it on any input. Slow is fine. Only the
// bound on the order and its message are taken from the core.

#include <string>
#include <string_view>
#include <vector>

namespace reference {

using Rows = std::vector<std::vector<std::string>>;

struct Loaded {
    Rows rows;         // the grid after the load; as given when it failed
    std::string error; // empty when the load succeeded
};

// Loads the file's bytes over a grid holding rows (square, at least 1 by 1).
Loaded load(std::string_view bytes, const Rows& rows);

// The bytes a save of rows writes.
std::string save(const Rows& rows);

// The search's result message for rows.
std::string search(const Rows& rows);

} // namespace reference

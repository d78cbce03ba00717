// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The task itself: the rows of a matrix that read the same from both ends.

#include "cells/string_grid.h"

#include <string>
#include <vector>

namespace symmatrix {

// The numbers, counted from 1 and ascending, of the rows whose cells read the
// same from both ends. Cells compare as texts, byte for byte.
// A large grid is searched on up to workers.threads threads.
std::vector<int> findSymmetricRows(const StringGrid& grid, const Workers& workers = {});

// The result message: "Результат: " and each row number followed by ", ",
// or "Hужных строк нет." (its first letter a Latin H) when there is none.
std::string symmetricRowsMessage(const StringGrid& grid, const Workers& workers = {});
// The same message for the rows findSymmetricRows gave.
std::string symmetricRowsMessage(const std::vector<int>& rows);

} // namespace symmatrix

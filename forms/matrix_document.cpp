// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/matrix_document.h"

#include "matrix/umatr.h"

using symmatrix::StringGrid;

StringGrid MatrixDocument::takeLoaded(std::optional<StringGrid>&& loaded)
{
    StringGrid old(1, 1);
    matrix_.change([&](StringGrid& grid) {
        if (loaded) old = std::move(grid);
        takeLoadedMatrix(std::move(loaded), grid);
    });
    savedRevision_ = matrix_.revision();
    return old;
}

bool MatrixDocument::save(const std::function<bool(const StringGrid&)>& write)
{
    // The revision is taken first: nothing may change the cells while write
    // reads them, and what it wrote is this revision's cells.
    const std::uint64_t saving = matrix_.revision();
    if (!write(matrix_.cells())) return false;
    savedRevision_ = saving;
    return true;
}

void MatrixDocument::clear()
{
    // Clearing an empty matrix again would only take the search's tint away.
    if (matrix_.cells().allEmpty()) return;
    matrix_.change([](StringGrid& grid) { ClearMatrix(grid); });
}

void MatrixDocument::fillEmptyQuietly()
{
    // Without an empty cell the fill would change nothing but the tint.
    if (!matrix_.cells().someEmpty()) return;
    matrix_.change([](StringGrid& grid) { grid.fillEmptyWithZero(); }, GridModel::Change::Quiet);
}

void MatrixDocument::allowEnd(std::uint64_t editorRevision)
{
    endAllowedAt_ = Moment{matrix_.revision(), editorRevision};
}

bool MatrixDocument::endAllowed(std::uint64_t editorRevision) const
{
    return endAllowedAt_ && endAllowedAt_->matrix == matrix_.revision() &&
           endAllowedAt_->editor == editorRevision;
}

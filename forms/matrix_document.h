// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The matrix the main window shows and saves, its current file, and whether
// it differs from what was last loaded or saved. No widget is involved: the
// windows ask the document and keep no account of changes of their own.
//
// Every change of the cells that could alter what a save writes advances the
// model's revision (GridModel::revision); the document remembers the revision
// of the last successful load or save, and the matrix is modified while the
// two differ.

#include "forms/tstringgrid.h"

#include "cells/string_grid.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class MatrixDocument {
public:
    // The empty 3 by 3 matrix, without a file; not modified.
    MatrixDocument() = default;

    // The model the main grid shows. A change made through it (the size
    // dialog's new order) counts as any other.
    GridModel& model() { return matrix_; }
    const symmatrix::StringGrid& cells() const { return matrix_.cells(); }
    std::uint64_t revision() const { return matrix_.revision(); }

    // The current file: the last confirmed open, or the last successful
    // "save as"; empty until then. Setting it changes nothing else.
    const QString& fileName() const { return fileName_; }
    void setFileName(const QString& name) { fileName_ = name; }

    // Whether the matrix differs from what was last loaded or saved (at
    // start, the empty 3 by 3).
    bool isModified() const { return matrix_.revision() != savedRevision_; }

    // Runs f on the cells as a change.
    template <class F> void change(F&& f) { matrix_.change(std::forward<F>(f)); }

    // Takes a loaded matrix as takeLoadedMatrix does (an empty file leaves
    // the first cell in a 1 by 1 grid), as what the file holds: the matrix
    // is not modified afterwards. Returns the matrix it replaced (1 by 1 for
    // an empty file), for the caller to let go.
    symmatrix::StringGrid takeLoaded(std::optional<symmatrix::StringGrid>&& loaded);

    // Calls write with the cells; once it returns true the matrix is what
    // was saved. A write that throws or returns false (stopped) leaves the
    // document as it was. Returns what write returned.
    bool save(const std::function<bool(const symmatrix::StringGrid&)>& write);

    // Empties every cell; a matrix with every cell empty already is left
    // alone, so its clear is no change.
    void clear();

    // Every empty cell becomes "0", which a save writes the same as an empty
    // cell: no change. A matrix without an empty cell is left alone.
    void fillEmptyQuietly();

    // A logout's question let the program end, with the editor's cells at
    // editorRevision (TFormEdit::editRevision). The end stays allowed until
    // either matrix changes.
    void allowEnd(std::uint64_t editorRevision);
    bool endAllowed(std::uint64_t editorRevision) const;

private:
    GridModel matrix_{GridModel::Access::ReadOnly};
    QString fileName_;
    std::uint64_t savedRevision_ = matrix_.revision();
    struct Moment {
        std::uint64_t matrix;
        std::uint64_t editor;
    };
    std::optional<Moment> endAllowedAt_;
};

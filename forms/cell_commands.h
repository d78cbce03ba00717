// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The steps of the editor's history.

#include "forms/cell_blocks.h"

#include <QString>
#include <QUndoCommand>

#include <optional>

class GridModel;
class QWidget;

// The cells of one rectangle given new texts, or emptied: a finished cell
// edit, a paste, a cut or a Delete. It keeps the old texts of those cells
// alone, so a step costs what it changed, whatever the order of the matrix.
// A large rectangle is changed as long work over window, which can't be
// stopped once begun.
class CellsCommand : public QUndoCommand {
public:
    // after holds the new cells at its top left (at least rect's size), or
    // is nullopt to empty them; before holds their old texts, rect's size.
    // When applied, the model holds after already (a typed cell), and the
    // first redo, that of the push, does nothing.
    CellsCommand(GridModel& model, QWidget* window, blocks::CellRect rect,
                 symmatrix::StringGrid before, std::optional<symmatrix::StringGrid> after,
                 bool applied, const QString& text);

    void undo() override;
    void redo() override;

private:
    void put(const symmatrix::StringGrid* block);

    GridModel& model_;
    QWidget* window_;
    const blocks::CellRect rect_;
    const symmatrix::StringGrid before_;
    const std::optional<symmatrix::StringGrid> after_;
    bool skipRedo_;
};

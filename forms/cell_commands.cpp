// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/cell_commands.h"

#include "forms/tstringgrid.h"
#include "shell/long_work.h"

using symmatrix::StringGrid;

// The model and the window are only referred to, not owned, so both must outlive the command.
CellsCommand::CellsCommand(GridModel& model, QWidget* window, blocks::CellRect rect,
                           StringGrid before, std::optional<StringGrid> after, bool applied,
                           const QString& text)
    : QUndoCommand(text), model_(model), window_(window), rect_(rect), before_(std::move(before)),
      after_(std::move(after)), skipRedo_(applied)
{
}

void CellsCommand::undo()
{
    put(&before_);
}

void CellsCommand::redo()
{
    // QUndoStack::push calls redo at once. The exchange clears the flag as it reads it, so only
    // that first call is skipped and a redo after an undo does its work.
    if (std::exchange(skipRedo_, false)) return;
    put(after_ ? &*after_ : nullptr);
}

void CellsCommand::put(const StringGrid* block)
{
    model_.changeCells(rect_, [&](StringGrid& cells) {
        const auto change = [&] {
            if (block)
                blocks::putBlock(cells, rect_, *block);
            else
                blocks::clearBlock(cells, rect_);
        };
        // The lambdas capture by reference, so the work has to be finished before this callback
        // returns. The Progress goes unused: a change under way runs to its end.
        if (rect_.cellCount() <= blocks::quickCells)
            change();
        else
            LongWork::run(
                window_, QStringLiteral("Изменение ячеек…"),
                [&](symmatrix::Progress&) { change(); }, false);
    });
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The matrix editor: a second window whose grid SGEdit holds a copy of the
// main matrix while it is open. Closing it copies the grid back, empty cells
// as "0"; there is no way to leave it without copying back.

#include "forms/grid_fitting.h"
#include "forms/tstringgrid.h"

#include <QUndoStack>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>

class QMenu;

namespace Ui {
class TFormEdit;
}

class TFormEdit : public QWidget, public GridWindow {
    Q_OBJECT
public:
    explicit TFormEdit(QWidget* parent = nullptr);
    ~TFormEdit() override;

    TStringGrid* SGEdit() const;
    QMenu* PMmain() const { return popup_; }

    // Replaces the grid's cells with a copy of matrix, the main matrix at
    // revision, as the editor opens: no edits yet.
    void showCopyOf(const symmatrix::StringGrid& matrix, std::uint64_t revision);
    // Shows the copy an interrupted program's editor held, with its edits:
    // they are edits until they reach the matrix, though no step undoes them.
    void showRecovered(symmatrix::StringGrid&& copy);
    // Whether the editor holds edits not yet in the matrix: while its history
    // is not at its start (or where the matrix last took its cells), after a
    // new order, and while a cell's typing changes it.
    bool hasEdits() const;
    // The revision of the main matrix the cells were copied from or last
    // given to; nothing while the editor is closed.
    std::optional<std::uint64_t> copiedFrom() const { return copiedFrom_; }
    // What the edits held are at: 0 while the editor holds none, else a
    // number that every change of its cells, typing included, advances.
    std::uint64_t editRevision() const { return hasEdits() ? edited_.revision() : 0; }
    // Gives the cells to the main matrix as the close does, empty cells as
    // "0", and stays open with its history: its edits are in the matrix now.
    void transferToMatrix();
    // The steps Ctrl+Z undoes: empty when the editor opens, dropped by a new
    // order.
    QUndoStack* history() { return &history_; }

    // The editor's keys for blocks: Ctrl+V pastes the clipboard's text with
    // its top-left corner at the selection's, Delete empties the selected
    // cells, Ctrl+X copies and then empties them; each is one step of the
    // history.
    void pasteBlock();
    void clearSelected();
    void cutSelected();

    void FormResize(QObject* Sender) override;
    void FormClose(QObject* Sender);
    void SGEditContextPopup(QObject* Sender, const QPoint& MousePos);
    void MChangeClick(QObject* Sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createPopup();
    // Greys the popup's commands that would do nothing now.
    void greyIdleCommands();
    void connectKeys();
    // Pushes a step that sets rect to after (or empties it), and makes it;
    // false when stopped while the old texts were taken, with nothing changed.
    bool pushCells(blocks::CellRect rect, std::optional<symmatrix::StringGrid> after,
                   const QString& text);
    // Lets the copy go once the editor has closed: every opening makes a new
    // one, and a hidden editor needs none.
    void releaseCopy();

    // The copy being edited; made before the grid that shows it and destroyed
    // after it.
    GridModel edited_{GridModel::Access::Editable};
    std::unique_ptr<Ui::TFormEdit> ui;
    QMenu* popup_ = nullptr;
    // Its clean state is where the cells equal the matrix they came from:
    // a change the history can't take back (a new order) leaves it none.
    QUndoStack history_;
    std::optional<std::uint64_t> copiedFrom_;
};

extern TFormEdit* FormEdit;

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The string grid widget and the model it shows.
//
// GridModel owns the cells, a symmatrix::StringGrid, and gives them to its
// views; the window that shows a grid owns its model. Every change to the
// cells from a command goes through GridModel::change(), which tells the
// views; what the user types comes in through setData(), on an editable model
// only. TStringGrid only shows a model: it keeps no cells, and its column
// widths and row heights are uniform, as the fitting or a zoom sets them, so
// the cell under a point is found by division, however large the matrix.

#include "cells/string_grid.h"
#include "forms/cell_blocks.h"
#include "forms/grid_fitting.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CellDelegate;
class GridRuler;
class ZoomedTexts;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Whether the user's typing reaches the cells: the one difference between
    // the main window's grid and the editor's, the flag Qt::ItemIsEditable.
    enum class Access { ReadOnly, Editable };

    // A 3 by 3 grid of empty cells.
    explicit GridModel(Access access, QObject* parent = nullptr);

    // Whether a change could alter what a save of the cells writes. A quiet
    // one can't: it only turns empty cells into "0", which saves the same.
    enum class Change { Counted, Quiet };

    const symmatrix::StringGrid& cells() const { return cells_; }

    // Advanced by every change of the cells but a quiet one, whether it
    // succeeds or throws, so that two equal revisions mean the same cells.
    std::uint64_t revision() const { return revision_; }

    // Runs f on the cells and tells the views of the result, whether f
    // succeeds or throws; f may change the counts and any cells.
    template <class F> void change(F&& f, Change kind = Change::Counted)
    {
        beginResetModel();
        if (kind == Change::Counted) ++revision_;
        try {
            f(cells_);
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

    // Runs f on the cells of rect, a part that lies inside the grid, and
    // tells the views those cells changed, whether f succeeds or throws; f
    // changes nothing else. Meanwhile the views are shown no cell, so f may
    // hand the cells to another thread (LongWork) and wait for it.
    template <class F> void changeCells(blocks::CellRect rect, F&& f)
    {
        ++revision_;
        busy_ = true;
        try {
            f(cells_);
        } catch (...) {
            busy_ = false;
            cellsChanged(rect);
            throw;
        }
        busy_ = false;
        cellsChanged(rect);
    }
    // While changeCells runs.
    bool busy() const { return busy_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Besides the text: the tooltip and the accessible description, a cell's
    // row and column counted from 1 and its whole text, and why a save would
    // refuse it where it would.
    // Takes a cell's text as the user typed it, byte for byte, and tells the
    // views; false, with nothing changed, on a read-only model, for another
    // role than Qt::EditRole, or for an index that is not a cell.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Why a save would refuse the cell's text (symmatrix::unwritableReason),
    // or nullptr where the save takes it.
    const char* unsavableReason(int col, int row) const;

signals:
    // A cell took a text through setData (typing, or anything else that
    // sets one cell as a view does), after dataChanged.
    void cellSet(const QModelIndex& index);

private:
    void cellsChanged(blocks::CellRect rect);

    symmatrix::StringGrid cells_;
    const Qt::ItemFlags cellFlags_;
    std::uint64_t revision_ = 0;
    bool busy_ = false;
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);
    ~TStringGrid() override;
    using QTableView::edit;

    // Shows model; typing starts a cell's editor only where the model's cells
    // are editable.
    void setModel(QAbstractItemModel* model) override;
    // The model shown, or nullptr before a GridModel is.
    GridModel* gridModel() const { return gridModel_; }

    int ColCount() const { return model()->columnCount(); }
    int RowCount() const { return model()->rowCount(); }

    // GridModel::change on the model shown.
    template <class F> void change(F&& f) { gridModel_->change(std::forward<F>(f)); }

    // The size of every column and row in pixels, without the grid line.
    int colWidth() const;
    int rowHeight() const;
    int fontSize() const { return font().pointSize(); }

    // Shows the first of steps, the fitting's cells, whatever the zoom was;
    // the rest are the sizes a zoom steps through (zoomSteps).
    void fitTo(std::vector<GridFit> steps);
    // The zoom step shown, 0 in the fitted view, and how many there are.
    int zoomStep() const { return zoomStep_; }
    int zoomStepCount() const { return int(zoomSteps_.size()); }
    bool isZoomed() const { return zoomStep_ > 0; }
    // Zooms by steps, in where positive, keeping the cell under anchor (in
    // the viewport's coordinates) under it as far as the matrix's edges let
    // the view scroll; stops at the fitted view and at the largest cells.
    void zoomAt(int steps, QPoint anchor);
    // The same at the current cell, which is then in view.
    void zoomAtCurrent(int steps);
    // Back to the fitted view.
    void showFitted();
    // The row and the column numbers, shown while zoomed in.
    GridRuler* rowRuler() const { return rowRuler_; }
    GridRuler* columnRuler() const { return columnRuler_; }

    // Makes the cell current and alone selected, and brings it into view.
    void goToCell(int col, int row);

    // Writes what is typed into a cell being edited, so nothing typed is lost,
    // and ends the edit, the grid taking the focus back from the cell.
    void commitEdit();

    // The cell at pos in the viewport's coordinates, or an invalid index.
    QModelIndex cellAt(const QPoint& pos) const;

    // The selected rectangle of cells, or the current cell when none is
    // selected.
    blocks::CellRect selectedRect() const;
    void selectRect(blocks::CellRect rect);
    // Whether every cell is selected already.
    bool allSelected() const;
    // Moves the current cell one step as the arrow (Qt::Key_Up, _Down,
    // _Left, _Right) does without Shift, the selection becoming that cell; at
    // the matrix's edge the current cell stays. Enter and Shift+Enter step
    // down and up, Tab and Shift+Tab right and left, a cell's edit ending
    // first.
    void stepCurrent(Qt::Key arrow);
    // Puts the selected cells on the clipboard as a block's text; a block of
    // more than blocks::maxTextBytes is refused with the error report, and a
    // large one is made as long work. False when nothing was copied (the
    // work was stopped).
    bool copySelection();
    // Whether a cell's edit is under way; and whether its text now differs
    // from the one it began with.
    bool isEditingCell() const { return editedCell_.isValid(); }
    bool typingChangesCell() const;

    // Tints the rows numbered (counted from 1, as the search gives them),
    // until the cells next change in any way.
    void tintRows(const std::vector<int>& numbers);
    bool rowTinted(int row) const
    {
        return row >= 0 && row < int(tinted_.size()) && tinted_[std::size_t(row)];
    }
    // The tinted rows' background: the highlight blended with the base.
    QColor tintColor() const;
    // A cell whose text a save would refuse has a background of its own and
    // a triangle of the mark's colour in its top left corner, so that it
    // shows without telling colours apart; where cells are too small for the
    // triangle, the cell is of the mark's colour.
    QColor unsavableColor() const;
    static QColor unsavableMarkColor();
    // The triangle of a cell of that rectangle, or an empty one where the
    // cell is too small for it.
    static QPolygon unsavableMark(const QRect& cell);

    // Typed characters do not move the current cell: in the main grid they
    // do nothing, in the editor they start the cell's edit.
    void keyboardSearch(const QString&) override {}

signals:
    // A popup menu was asked for: at pos in the grid's client coordinates, or
    // at (-1, -1) when asked for from the keyboard.
    void contextPopup(const QPoint& pos);
    // A cell's edit ended with a text other than the one it began with.
    void cellEdited(int col, int row, const QString& before, const QString& after);
    // The editing keys, on an editable grid only: Ctrl+V, Delete, Ctrl+X, and
    // Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y outside a cell's edit.
    void pasteAsked();
    void clearAsked();
    void cutAsked();
    void undoAsked();
    void redoAsked();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The part of the matrix the viewport shows, from the scroll offsets on.
    struct Shown {
        int colStep, rowStep;   // a cell and its grid line
        int firstCol, firstRow; // the first cell shown, at least in part
        int x0, y0;             // where it begins
        int lastCol, lastRow;   // the last cell shown, at least in part
        int right, bottom;      // where the matrix ends, or the viewport
    };
    Shown shown() const;
    void showStep(int step);
    void showCells(const GridFit& cells);
    // Scrolls so that the cell is under at, in the viewport's coordinates.
    void putCellAt(int col, int row, QPoint at);
    // The first cells shown, as the scroll bars count them, begin where the
    // cells' size now puts them, and so does a cell's line edit.
    void followScrollBars();
    void paintTinyCells();
    void paintTinyUnsavable(QPainter& painter, const Shown& view);
    void paintZoomedCells();
    void clearTint();

    CellDelegate* delegate_;
    GridRuler* rowRuler_;
    GridRuler* columnRuler_;
    std::vector<GridFit> zoomSteps_;
    int zoomStep_ = 0;
    // What the wheel turned with Ctrl held, short of a whole step.
    int wheelZoom_ = 0;
    std::unique_ptr<ZoomedTexts> zoomedTexts_;
    GridModel* gridModel_ = nullptr;
    std::vector<bool> tinted_; // by row; empty when no row is
    QList<QMetaObject::Connection> changeWatch_;
    // The cell being edited and its text from before the edit.
    QPersistentModelIndex editedCell_;
    QString textBeforeEdit_;
};

#pragma once
// The string grid widget and the model it shows.
//
// GridModel owns the cells, a symmatrix::StringGrid, and gives them to its
// views; the window that shows a grid owns its model. Every change to the
// cells from a command goes through GridModel::change(), which tells the
// views; what the user types comes in through setData(), on an editable model
// only. TStringGrid only shows a model: it keeps no cells, and its column
// widths and row heights are uniform, as the fitting sets them.

#include "cells/string_grid.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <utility>

class CellDelegate;

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Whether the user's typing reaches the cells: the one difference between
    // the main window's grid and the editor's, the flag Qt::ItemIsEditable.
    enum class Access { ReadOnly, Editable };

    // A 3 by 3 grid of empty cells.
    explicit GridModel(Access access, QObject* parent = nullptr);

    const symmatrix::StringGrid& cells() const { return cells_; }

    // Runs f on the cells and tells the views of the result, whether f
    // succeeds or throws; f may change the counts and any cells.
    template <class F> void change(F&& f)
    {
        beginResetModel();
        try {
            f(cells_);
        } catch (...) {
            endResetModel();
            throw;
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Takes a cell's text as the user typed it, byte for byte, and tells the
    // views; false, with nothing changed, on a read-only model, for another
    // role than Qt::EditRole, or for an index that is not a cell.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    symmatrix::StringGrid cells_;
    const Qt::ItemFlags cellFlags_;
};

class TStringGrid : public QTableView {
    Q_OBJECT
public:
    explicit TStringGrid(QWidget* parent = nullptr);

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
    void setColWidth(int width);
    int rowHeight() const;
    void setRowHeight(int height);
    int fontSize() const { return font().pointSize(); }
    void setFontSize(int points);

    // Writes what is typed into a cell being edited, so nothing typed is lost.
    void commitEdit();

signals:
    // A popup menu was asked for: at pos in the grid's client coordinates, or
    // at (-1, -1) when asked for from the keyboard.
    void contextPopup(const QPoint& pos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTinyCells();

    CellDelegate* delegate_;
    GridModel* gridModel_ = nullptr;
};

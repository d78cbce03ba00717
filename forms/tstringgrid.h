#pragma once
// The string grid widget: a table view over the core's cell store.
//
// The cells live in a symmatrix::StringGrid, never in Qt items; GridModel only
// reads them (and, for an editable grid, writes what the user types). Every
// change to the cells from a command goes through change(), which tells the
// view. Column widths and row heights are uniform, as the fitting sets them.

#include "cells/string_grid.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <exception>

class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    GridModel(symmatrix::StringGrid& cells, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void setEditable(bool editable) { editable_ = editable; }

    // Brackets a change of the whole grid (counts or many cells).
    void beginChange() { beginResetModel(); }
    void endChange() { endResetModel(); }

private:
    symmatrix::StringGrid& cells_;
    bool editable_ = false;
};

class TStringGrid : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
public:
    explicit TStringGrid(QWidget* parent = nullptr);

    int ColCount() const { return cells_.colCount(); }
    int RowCount() const { return cells_.rowCount(); }
    const symmatrix::StringGrid& cells() const { return cells_; }

    // Runs f on the cells and shows the result, whether f succeeds or throws.
    template <class F> void change(F&& f)
    {
        model_->beginChange();
        try {
            f(cells_);
        } catch (...) {
            model_->endChange();
            throw;
        }
        model_->endChange();
    }

    // The size of every column and row in pixels, without the grid line.
    int colWidth() const;
    int rowHeight() const;
    void setColWidth(int width);
    void setRowHeight(int height);
    int fontSize() const { return font().pointSize(); }
    void setFontSize(int points);

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);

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

    symmatrix::StringGrid cells_;
    GridModel* model_;
    bool editable_ = false;
};

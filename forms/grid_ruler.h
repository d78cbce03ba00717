// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The row or the column numbers along a zoomed grid's edge, counted from 1.
//
// A header of the grid's table view, so it scrolls with the cells, drawn as a
// ruler: where the cells are too small for a number each, only every second,
// fifth, tenth, twentieth... is numbered, and the current cell's row or
// column is always numbered, on the highlight (the ruler shares its view's
// selection model, and so its current cell), whole: where its section is cut
// at the ruler's end, its number is moved in. Its numbers are in the
// window's own font, whatever size the cells' font has.

#include <QFont>
#include <QHeaderView>

#include <vector>

class GridRuler : public QHeaderView {
    Q_OBJECT
public:
    GridRuler(Qt::Orientation orientation, QWidget* parent);

    // A number drawn: its section (row or column, counted from 0), where it
    // stands in the ruler's viewport, and whether it is the current one's.
    struct Label {
        int section;
        QRect rect;
        bool current;
    };
    // The numbers the ruler draws where it is scrolled now, the current one
    // first; their cost follows the ruler's length, not the matrix's order.
    std::vector<Label> labels() const;

    // Wide enough for the largest number, whatever the cells' size.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The current cell's number is wider than its section where the sections
    // are small: the whole ruler is drawn again.
    void currentChanged(const QModelIndex& current, const QModelIndex& old) override;
    // The wheel over the numbers scrolls and zooms the cells as it does over
    // them.
    void wheelEvent(QWheelEvent* event) override;

private:
    // How many sections apart two numbers stand.
    int labelEvery() const;
    // The room along the ruler a number needs, and the largest one.
    int labelRoom(int number) const;
    int labelRoom() const;
    // Where the section's middle stands in the viewport.
    int sectionMiddle(int section) const;
    // The current cell's row or column, or -1.
    int currentSection() const;

    QFont labelFont_;
};

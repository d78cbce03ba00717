// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/grid_ruler.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Space either side of a number, and the length of the tick under it.
constexpr int padding = 4;
constexpr int tick = 3;

} // namespace

GridRuler::GridRuler(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), labelFont_(QApplication::font())
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setFocusPolicy(Qt::NoFocus);
    // Every property its own, so that a painter does not take the missing
    // ones from the grid's font.
    labelFont_.setResolveMask(QFont::AllPropertiesResolved);
}

int GridRuler::currentSection() const
{
    const QModelIndex current = selectionModel() ? selectionModel()->currentIndex() : QModelIndex();
    if (!current.isValid()) return -1;
    return orientation() == Qt::Horizontal ? current.column() : current.row();
}

void GridRuler::currentChanged(const QModelIndex& current, const QModelIndex& old)
{
    const bool across = orientation() == Qt::Horizontal;
    if ((across ? current.column() != old.column() : current.row() != old.row()) ||
        current.isValid() != old.isValid())
        viewport()->update();
}

int GridRuler::labelRoom(int number) const
{
    const QFontMetrics metrics(labelFont_);
    if (orientation() == Qt::Vertical) return metrics.height();
    return metrics.horizontalAdvance(QString::number(number)) + 2 * padding;
}

int GridRuler::labelRoom() const
{
    return labelRoom(std::max(1, count()));
}

int GridRuler::sectionMiddle(int section) const
{
    const qint64 step = std::max(1, defaultSectionSize());
    return int(section * step - offset() + step / 2);
}

int GridRuler::labelEvery() const
{
    const int step = std::max(1, defaultSectionSize());
    const int room = labelRoom();
    for (int every = 1;; every *= 10)
        for (int times : {1, 2, 5})
            if (qint64(every) * times * step >= room || qint64(every) * times >= count())
                return every * times;
}

QSize GridRuler::sizeHint() const
{
    const QFontMetrics metrics(labelFont_);
    if (orientation() == Qt::Horizontal) return {0, metrics.height() + 2 * padding};
    return {metrics.horizontalAdvance(QString::number(std::max(1, count()))) + 2 * padding, 0};
}

void GridRuler::wheelEvent(QWheelEvent* event)
{
    auto* grid = qobject_cast<QAbstractScrollArea*>(parentWidget());
    if (!grid) {
        QHeaderView::wheelEvent(event);
        return;
    }
    QWidget* cells = grid->viewport();
    const QPointF at = cells->mapFromGlobal(event->globalPosition());
    QWheelEvent turned(at, event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                       event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                       event->source());
    QCoreApplication::sendEvent(cells, &turned);
    event->setAccepted(turned.isAccepted());
}

std::vector<GridRuler::Label> GridRuler::labels() const
{
    std::vector<Label> drawn;
    const int n = count();
    if (n == 0) return drawn;
    const bool across = orientation() == Qt::Horizontal;
    const qint64 step = std::max(1, defaultSectionSize());
    const qint64 start = offset();
    const int length = across ? viewport()->width() : viewport()->height();
    const int depth = across ? viewport()->height() : viewport()->width();
    // A number is centred on its section, as wide as its digits or as its
    // section where that is wider.
    const int sectionRoom = int(std::min<qint64>(step, length));
    const auto rectOf = [&](int section) {
        const int room = std::max(labelRoom(section + 1), sectionRoom);
        const int centre = sectionMiddle(section);
        return across ? QRect(centre - room / 2, 0, room, depth)
                      : QRect(0, centre - room / 2, depth, room);
    };
    const QRect shown = viewport()->rect();
    const int current = currentSection();
    QRect currentRect;
    if (current >= 0 && current < n && rectOf(current).intersects(shown)) {
        // Whole, though its section is cut at the ruler's end: moved in.
        currentRect = rectOf(current);
        const int from = across ? currentRect.left() : currentRect.top();
        const int room = across ? currentRect.width() : currentRect.height();
        const int into = std::clamp(from, 0, std::max(0, length - room)) - from;
        currentRect.translate(across ? into : 0, across ? 0 : into);
        drawn.push_back({current, currentRect, true});
    }
    // Numbered: every-th sections counted from 1, the first that may show
    // part of its number on.
    const int every = labelEvery();
    const qint64 firstShown = std::max<qint64>(0, (start - labelRoom()) / step);
    for (qint64 number = (firstShown / every + 1) * qint64(every); number <= n; number += every) {
        const int section = int(number - 1);
        const QRect rect = rectOf(section);
        if ((across ? rect.left() : rect.top()) >= length) break;
        // Beside the current number's highlight, a number's margin may
        // reach into it, but not its digits.
        const QRect body = across ? rect.adjusted(padding / 2, 0, -padding / 2, 0) : rect;
        if (section == current || body.intersects(currentRect) || !rect.intersects(shown)) continue;
        drawn.push_back({section, rect, false});
    }
    return drawn;
}

void GridRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, palette().button());
    const bool across = orientation() == Qt::Horizontal;
    painter.setPen(palette().color(QPalette::Mid));
    // The edge the cells meet.
    if (across)
        painter.drawLine(area.bottomLeft(), area.bottomRight());
    else
        painter.drawLine(area.topRight(), area.bottomRight());
    const int step = std::max(1, defaultSectionSize());
    const bool eachNumbered = labelEvery() == 1;
    if (eachNumbered) {
        // A number for each section: the sections are parted as the cells are.
        const int length = across ? area.width() : area.height();
        for (int at = int(step - 1 - offset() % step); at < length; at += step) {
            if (across)
                painter.drawLine(at, 0, at, area.bottom());
            else
                painter.drawLine(0, at, area.right(), at);
        }
    }
    painter.setFont(labelFont_);
    for (const Label& label : labels()) {
        const QRect& rect = label.rect;
        if (label.current) painter.fillRect(rect, palette().highlight());
        painter.setPen(
            palette().color(label.current ? QPalette::HighlightedText : QPalette::ButtonText));
        painter.drawText(rect.adjusted(0, 0, across ? 0 : -tick, across ? -tick : 0),
                         Qt::AlignCenter, QString::number(label.section + 1));
        // A number for fewer than every section has a tick at its section's
        // middle, where the cells meet the ruler, though the number was moved
        // in from the ruler's end.
        if (eachNumbered) continue;
        const int middle = sectionMiddle(label.section);
        if (across)
            painter.drawLine(middle, area.bottom() - tick, middle, area.bottom());
        else
            painter.drawLine(area.right() - tick, middle, area.right(), middle);
    }
}

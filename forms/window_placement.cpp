// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/window_placement.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// The frame the window manager puts around a window, known once a window of
// ours has been framed (the main window, shown first, serves the others).
// Before that, room is left for a title bar.
QMargins windowFrame(const QWidget& window)
{
    const QMargins guess(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == &window || !shown->isVisible() || shown->windowType() != Qt::Window) continue;
        const QRect outer = shown->frameGeometry();
        const QRect inner = shown->geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        if (!frame.isNull()) return frame;
    }
    return guess;
}

// The title bar and menu bar of the window that window is kept above, frames
// included: what it must leave uncovered. Nothing for a modal window, which
// the owner waits on anyway, or for one without a shown owner.
QRect ownersMenu(const QWidget& window)
{
    if (window.windowModality() != Qt::NonModal || !window.parentWidget()) return {};
    const QWidget* owner = window.parentWidget()->window();
    if (!owner->isVisible() || owner->isMinimized()) return {};
    const QRect outer = owner->frameGeometry();
    int bottom = owner->geometry().top() - 1;
    const auto* main = qobject_cast<const QMainWindow*>(owner);
    const QWidget* menu = main ? main->menuWidget() : nullptr;
    if (menu && menu->isVisible())
        bottom = std::max(bottom, menu->mapToGlobal(QPoint(0, menu->height() - 1)).y());
    if (bottom < outer.top()) return {};
    return QRect(outer.topLeft(), QPoint(outer.right(), bottom));
}

// Where a window goes: inside its frame and with it.
struct Place {
    QRect inner;
    QRect outer;
};

Place placeFor(const QWidget& window, const QPoint& outerTopLeft, const QScreen& screen)
{
    const QMargins frame = windowFrame(window);
    const QRect inner = placeOnScreen(QRect(outerTopLeft, window.size()),
                                      screen.availableGeometry(), frame, ownersMenu(window));
    return {inner, inner.marginsAdded(frame)};
}

// The inner rectangle of a window designed at designed, frame and all
// inside available, as near its designed place as it can be.
QRect placeInside(const QRect& designed, const QRect& available, const QMargins& frame)
{
    const QRect room = available.marginsRemoved(frame);
    const QSize size = designed.size().boundedTo(room.size()).expandedTo(QSize(1, 1));
    const int left = std::clamp(designed.left(), available.left(),
                                std::max(available.left(), available.right() + 1 - frame.left() -
                                                               size.width() - frame.right()));
    const int top = std::clamp(designed.top(), available.top(),
                               std::max(available.top(), available.bottom() + 1 - frame.top() -
                                                             size.height() - frame.bottom()));
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

} // namespace

QRect placeOnScreen(const QRect& designed, const QRect& available, const QMargins& frame,
                    const QRect& keepClear)
{
    const QRect placed = placeInside(designed, available, frame);
    const QRect clear = keepClear & available;
    if (clear.isEmpty() || !placed.marginsAdded(frame).intersects(clear)) return placed;
    // Below first: a menu bar is at the top of its window.
    const std::array<QRect, 4> parts = {
        QRect(QPoint(available.left(), clear.bottom() + 1), available.bottomRight()),
        QRect(QPoint(clear.right() + 1, available.top()), available.bottomRight()),
        QRect(available.topLeft(), QPoint(available.right(), clear.top() - 1)),
        QRect(available.topLeft(), QPoint(clear.left() - 1, available.bottom())),
    };
    QRect best = placed;
    qint64 bestArea = 0;
    for (const QRect& part : parts) {
        if (part.width() <= frame.left() + frame.right() ||
            part.height() <= frame.top() + frame.bottom())
            continue;
        const QRect inPart = placeInside(designed, part, frame);
        const qint64 area = qint64(inPart.width()) * inPart.height();
        if (area > bestArea) {
            best = inPart;
            bestArea = area;
        }
    }
    return best;
}

void placeAsDesigned(QWidget& window, const QPoint& pos)
{
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const Place place = placeFor(window, pos, *screen);
    window.resize(place.inner.size());
    window.move(place.outer.topLeft());
}

void keepOnScreen(QWidget& window)
{
    const QPoint outerTopLeft = window.frameGeometry().topLeft();
    QScreen* screen = QGuiApplication::screenAt(outerTopLeft);
    if (!screen) screen = window.screen();
    if (!screen) return;
    const Place place = placeFor(window, outerTopLeft, *screen);
    if (place.outer.topLeft() == outerTopLeft && place.inner.size() == window.size()) return;
    // As the inner rectangle: before its first showing a window has no frame
    // of its own yet, and a move would take the frame's top left for the
    // inner one's, leaving the title bar where the window was to begin.
    window.setGeometry(place.inner);
}

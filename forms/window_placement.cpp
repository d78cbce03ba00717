// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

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

// Where the window goes, as its frame's top left and its inner size.
QRect placeFor(const QWidget& window, const QPoint& outerTopLeft, const QScreen& screen)
{
    const QMargins frame = windowFrame(window);
    const QRect inner =
        placeOnScreen(QRect(outerTopLeft, window.size()), screen.availableGeometry(), frame);
    return QRect(inner.topLeft() - QPoint(frame.left(), frame.top()), inner.size());
}

} // namespace

QRect placeOnScreen(const QRect& designed, const QRect& available, const QMargins& frame)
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

void placeAsDesigned(QWidget& window, const QPoint& pos)
{
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect place = placeFor(window, pos, *screen);
    window.resize(place.size());
    window.move(place.topLeft());
}

void keepOnScreen(QWidget& window)
{
    const QPoint outerTopLeft = window.frameGeometry().topLeft();
    QScreen* screen = QGuiApplication::screenAt(outerTopLeft);
    if (!screen) screen = window.screen();
    if (!screen) return;
    const QRect place = placeFor(window, outerTopLeft, *screen);
    if (place.size() != window.size()) window.resize(place.size());
    if (place.topLeft() != outerTopLeft) window.move(place.topLeft());
}

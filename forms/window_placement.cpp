// SPDX-License-Identifier: MIT
#include "forms/window_placement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace {

// The frame the window manager puts around a window, known once a window of
// ours has been shown (the main window, shown first, serves the others).
// Before that, room is left for a title bar.
QMargins windowFrame(const QWidget& window)
{
    for (const QWidget* shown : QApplication::topLevelWidgets()) {
        if (shown == &window || !shown->isVisible() || shown->windowType() != Qt::Window) continue;
        const QRect outer = shown->frameGeometry();
        const QRect inner = shown->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                        outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    return QMargins(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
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
    const QMargins frame = windowFrame(window);
    const QRect place =
        placeOnScreen(QRect(pos, window.size()), screen->availableGeometry(), frame);
    window.resize(place.size());
    window.move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Where the windows open: at their designed places, moved onto the screen and
// never larger than its free area, and clear of the menu of the window they
// are kept above.

#include <QMargins>
#include <QPoint>
#include <QRect>

class QWidget;

// Where a window designed as designed (its frame's top left and its inner
// size) opens on a screen whose free area is available, the frame taking
// frame around the inner size: never larger than the free area, and moved
// into it where it would fall outside. The inner rectangle is returned.
// Where the window, frame and all, would cover keepClear, it goes into the
// part of the free area above, below, left or right of keepClear that leaves
// it largest, as near its designed place as that part allows.
QRect placeOnScreen(const QRect& designed, const QRect& available, const QMargins& frame = {},
                    const QRect& keepClear = {});

// Gives a window that has not been shown yet its place at pos, its designed
// position (the forms hold only sizes), on the screen it opens on. Its
// present size is its designed one; it takes no more than the screen's free
// area, so that on a small or magnified screen every cell stays in sight and
// the fitting follows the real size.
void placeAsDesigned(QWidget& window, const QPoint& pos);

// Moves and shrinks a window about to be shown just enough that, frame
// included, it lies inside the free area of its screen. The frame is taken
// from a window of ours already shown, which the window manager has framed
// by then; the first placing could only guess it. A modeless window that is
// kept above its owner leaves the owner's title bar and menu bar uncovered,
// or the owner and its menu could not be reached while it is open.
void keepOnScreen(QWidget& window);

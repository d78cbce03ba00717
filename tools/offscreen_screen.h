// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The screen that the offscreen windows of the screenshots, the benchmarks and
// the window tests open on: the size of a desk's screen, not Qt's default 800
// by 800, so the windows open at their designed sizes. Called before the
// application object exists.

#include <QtGlobal>

inline void useOffscreenScreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SYMMATRIX_OFFSCREEN_SCREEN);
}

// A screen of 1024 by 768 magnified twice (QT_SCALE_FACTOR=2), its windows
// framed: 512 by 384 to the windows, the smallest they must fit.
inline void useSmallMagnifiedScreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SYMMATRIX_SMALL_SCREEN);
    qputenv("QT_SCALE_FACTOR", "2");
}

// A desk's wide screen of 1600 by 1000, its windows framed: the dialogs open
// there as large as their texts want.
inline void useWideScreen()
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SYMMATRIX_WIDE_SCREEN);
}

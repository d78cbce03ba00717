// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The main of a window test binary: the real application object, drawn
// offscreen on the screen useScreen sets up, then the QtTest object's slots.

#include "cells/memory_room.h"
#include "shell/application.h"
#include "support/test_util.h"
#include "tools/offscreen_screen.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

template <class Test>
int windowTestMain(int argc, char** argv, void (*useScreen)() = useOffscreenScreen)
{
    useScreen();
    // The file dialogs keep their columns and folders in the user's Qt
    // settings: each run starts from none, and leaves the user's alone.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    // The refusal of a large order names the memory there is: the same
    // figure every time.
    symmatrix::assumeMemoryRoom(testutil::assumedRoom);
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

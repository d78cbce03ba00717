#pragma once
// The main of a window test binary: the real application object, drawn
// offscreen, then the QtTest object's slots.

#include "shell/application.h"
#include "tools/offscreen_screen.h"

#include <QTest>

template <class Test> int windowTestMain(int argc, char** argv)
{
    useOffscreenScreen();
    Application app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

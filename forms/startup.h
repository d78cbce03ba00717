#pragma once
// The program's start-up: the three windows, created in order (the main
// window first, then the editor and the size dialog, both hidden), each
// reached through its global while it lives.

#include "forms/ufedit.h"
#include "forms/ufmain.h"
#include "forms/ufnew.h"

#include <QMargins>
#include <QRect>
#include <QStringList>

#include <memory>

class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

private:
    std::unique_ptr<TFormMain> main_;
    std::unique_ptr<TFormEdit> editor_;
    std::unique_ptr<TFNewMatr> sizeDialog_;
};

// Where a window designed as designed (its frame's top left and its inner
// size) opens on a screen whose free area is available, the frame taking
// frame around the inner size: never larger than the free area, and moved
// into it where it would fall outside. The inner rectangle is returned.
QRect placeOnScreen(const QRect& designed, const QRect& available, const QMargins& frame = {});

// Gives a window that has not been shown yet its place at pos, its designed
// position (the forms hold only sizes), on the screen it opens on. Its
// present size is its designed one; it takes no more than the screen's free
// area, so that on a small or magnified screen every cell stays in sight and
// the fitting follows the real size.
void placeAsDesigned(QWidget& window, const QPoint& pos);

// Moves and shrinks a window about to be shown just enough that, frame
// included, it lies inside the free area of its screen. The frame is taken
// from the main window, which the window manager has framed by then; the
// first placing could only guess it.
void keepOnScreen(QWidget& window);

// The one file a user may name on the command line (symmatrix FILE, as "Open
// with" from a file manager starts it) is opened as soon as the windows run,
// exactly as a confirmed "Открыть" with that name would open it. Anything
// else is told on stderr with the usage, and the program starts as usual.
void openFromCommandLine(const QStringList& arguments);

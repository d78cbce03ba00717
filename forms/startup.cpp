#include "forms/startup.h"

#include "shell/application.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cstdio>

ProgramWindows::ProgramWindows()
{
    main_ = std::make_unique<TFormMain>();
    FormMain = main_.get();
    // Owned by the main window, so that they stay above it.
    editor_ = std::make_unique<TFormEdit>(main_.get());
    FormEdit = editor_.get();
    sizeDialog_ = std::make_unique<TFNewMatr>(main_.get());
    FNewMatr = sizeDialog_.get();
}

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

namespace {

// The frame the window manager puts around our windows: known once a window
// of ours has been framed; the main window's, shown first, serves the others.
// Before that, room is left for a title bar.
QMargins windowFrame(const QWidget& window)
{
    const QMargins guess(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (!FormMain || !FormMain->isVisible()) return guess;
    const QRect outer = FormMain->frameGeometry();
    const QRect inner = FormMain->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    return frame.isNull() ? guess : frame;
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

ProgramWindows::~ProgramWindows()
{
    TargetGrid = nullptr;
    TargetForm = nullptr;
    sizeDialog_.reset();
    FNewMatr = nullptr;
    editor_.reset();
    FormEdit = nullptr;
    main_.reset();
    FormMain = nullptr;
}

void openFromCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return;
    QStringList names = arguments;
    const bool optionsEnded = names.front() == QStringLiteral("--");
    if (optionsEnded) names.removeFirst();
    const bool oneName = names.size() == 1 && !names.front().isEmpty() &&
                         (optionsEnded || !names.front().startsWith(u'-'));
    if (!oneName) {
        std::fputs("usage: symmatrix [FILE]\n", stderr);
        return;
    }
    // The Open dialog gives full paths; so does the command line, then.
    const QString name = QFileInfo(names.front()).absoluteFilePath();
    QTimer::singleShot(0, FormMain,
                       [name] { Application::dispatch([&] { FormMain->openChosen(name); }); });
}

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

void placeAsDesigned(QWidget& window, const QPoint& pos)
{
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame is known once a window of ours has been shown; the main
    // window's, shown first, serves the others. Before that, room is left for
    // a title bar.
    QMargins frame(0, window.style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (const QWidget* shown = FormMain && FormMain->isVisible() ? FormMain : nullptr) {
        const QRect outer = shown->frameGeometry();
        const QRect inner = shown->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
    const QRect place =
        placeOnScreen(QRect(pos, window.size()), screen->availableGeometry(), frame);
    window.resize(place.size());
    window.move(place.topLeft() - QPoint(frame.left(), frame.top()));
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

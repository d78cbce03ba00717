// symmatrix: the windowed program. Creates the three windows, the main one
// first, opens the file named on the command line if any, and runs until the
// main window closes.

#include "forms/startup.h"
#include "shell/application.h"

#include <QIcon>

#include <csignal>

int main(int argc, char** argv)
{
    // A save past the file size limit or into a pipe whose reader left must
    // fail as a save, with its message, not end the program and its matrix.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    Application app(argc, argv);
    // Both before the first window, so the desktop ties it to symmatrix.desktop
    // and its icon. The built-in icon serves a build that is not installed.
    QGuiApplication::setDesktopFileName(QStringLiteral("symmatrix"));
    QIcon builtIn;
    for (const int size : {16, 32, 48, 128})
        builtIn.addFile(QStringLiteral(":/icons/%1x%1/symmatrix.png").arg(size));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("symmatrix"), builtIn));
    const ProgramWindows windows;
    openFromCommandLine(app.arguments().mid(1));
    return app.exec();
}

// Grabs the README's pictures from the real windows, drawn offscreen: the
// main window with the sample matrix, and the search result.
//
// usage: screenshots MATRIX_FILE OUT_FOLDER

#include "forms/startup.h"
#include "shell/application.h"
#include "shell/dialogs.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: screenshots MATRIX_FILE OUT_FOLDER\n", stderr);
        return 2;
    }
    const QString matrix = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));

    dialogs::TestHooks hooks;
    QString result;
    hooks.fileDialog = [&](QFileDialog&) -> std::optional<QString> { return matrix; };
    hooks.shown = [&](const dialogs::Shown& shown) { result = shown.text; };
    dialogs::setTestHooks(&hooks);

    const ProgramWindows windows;
    TFormMain& main = *FormMain;

    main.findChild<QAction*>(QStringLiteral("MOpen"))->trigger();
    main.findChild<QAction*>(QStringLiteral("MProcBegin"))->trigger();
    bool ok = main.grab().save(out.filePath(QStringLiteral("main-window.png")));

    auto box = dialogs::makeBox(dialogs::Shown::Message, dialogs::applicationTitle(), result);
    box->show();
    ok = box->grab().save(out.filePath(QStringLiteral("result-message.png"))) && ok;
    return ok ? 0 : 1;
}

#include "shell/application.h"

#include "errors/errors.h"
#include "shell/dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <new>
#include <stdexcept>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(dialogs::applicationTitle());
    loadTranslations();
}

void Application::loadTranslations()
{
    // Standard buttons and the file dialogs speak Russian too.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* qtbase = new QTranslator(this);
    if (qtbase->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtbase);
    // Installed last, so asked first: the strings qtbase_ru lacks.
    auto* own = new QTranslator(this);
    if (own->load(QStringLiteral(":/translations/symmatrix_ru.qm"))) installTranslator(own);
}

QString Application::errorText(std::exception_ptr failure)
{
    return QString::fromStdString(symmatrix::reportText(symmatrix::failureMessage(failure)));
}

void Application::reportException(std::exception_ptr failure) noexcept
{
    try {
        dialogs::showError(errorText(failure));
    } catch (...) {
        // Nothing is left to report with.
    }
}

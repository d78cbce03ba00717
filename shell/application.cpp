// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "shell/application.h"

#include "errors/errors.h"
#include "shell/dialogs.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWindow>

#include <stdexcept>

namespace {

// The application as assistive technology sees it: its windows on the
// screen. Qt's own lists every window ever made, the hidden file and size
// dialogs too.
class ShownWindows : public QAccessibleApplication {
public:
    int childCount() const override { return int(shown().size()); }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? int(shown().indexOf(child->object())) : -1;
    }

    QAccessibleInterface* child(int index) const override
    {
        const QObjectList windows = shown();
        return index >= 0 && index < windows.size()
                   ? QAccessible::queryAccessibleInterface(windows.at(index))
                   : nullptr;
    }

private:
    static QObjectList shown()
    {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!window->isVisible() || window->type() == Qt::Popup ||
                window->type() == Qt::Desktop)
                continue;
            if (QAccessibleInterface* root = window->accessibleRoot())
                if (root->object()) list.append(root->object());
        }
        return list;
    }
};

QAccessibleInterface* applicationAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String(Application::staticMetaObject.className()) || object != qApp)
        return nullptr;
    return new ShownWindows;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(dialogs::applicationTitle());
    QAccessible::installFactory(applicationAccessible);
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

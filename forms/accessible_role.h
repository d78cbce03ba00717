// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// The role a window of ours has to assistive technology where a plain
// widget's would mislead it: the editor is a window, the size dialog a
// dialog.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLatin1String>
#include <QWidget>

namespace detail {
template <class Window, QAccessible::Role role>
QAccessibleInterface* accessibleWithRole(const QString& className, QObject* object)
{
    if (className != QLatin1String(Window::staticMetaObject.className()) || !object ||
        !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), role);
}
} // namespace detail

// Makes every Window report role, from the first call on; later calls do
// nothing.
template <class Window, QAccessible::Role role> void giveAccessibleRole()
{
    static const bool installed = [] {
        QAccessible::installFactory(detail::accessibleWithRole<Window, role>);
        return true;
    }();
    (void)installed;
}

#pragma once

#include <QGuiApplication>

namespace wf {

// The names every process of Wrenfold gives Qt (its windows' WM_CLASS is "Wrenfold", the class
// the front-application tracker knows as Wrenfold's own). Call right after the application
// object is made.
inline void setApplicationIdentity()
{
    QGuiApplication::setApplicationName(QStringLiteral("Wrenfold"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("wrenfold.app"));
    QGuiApplication::setApplicationVersion(QStringLiteral(WRENFOLD_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.wrenfold.Wrenfold"));
    // A tray application has no main window; closing a window must not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

} // namespace wf

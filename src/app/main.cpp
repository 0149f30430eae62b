#include "app/app_delegate.h"
#include "app/command_line.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv)
{
    // Commands are handled before any Qt application exists, so the offline ones work without
    // a display.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto code
        = wf::cli::dispatch(wf::cli::commands(), args, std::cin, std::cout, std::cerr))
        return *code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfold"));
    QApplication::setOrganizationDomain(QStringLiteral("wrenfold.app"));
    QApplication::setApplicationVersion(QStringLiteral(WRENFOLD_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("app.wrenfold.Wrenfold"));
    // A tray application has no main window; closing a window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    wf::AppDelegate delegate;
    if (delegate.start() == wf::AppDelegate::StartResult::alreadyRunning) {
        std::cout << "Wrenfold is already running.\n";
        return wf::cli::exitOk;
    }
    return QApplication::exec();
}

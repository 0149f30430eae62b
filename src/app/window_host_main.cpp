// wrenfold-windows: the process that shows Wrenfold's settings window, snippet editor and guide
// (window_host.h). Started by the application only; a program of its own so that it loads only
// what windows need (Qt Quick Controls, not the text recognition, the keyring or the network
// libraries), which is a good part of the time its first window takes.

#include "app/application_identity.h"
#include "app/window_host.h"
#include "core/config/log.h"
#include "gui/app_window.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>

int main(int argc, char** argv)
{
    wf::bindWindowHostToParent();
    // As in the application: large blocks stay returnable.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    // The one argument: the application's program (what "launch at login" starts).
    if (argc != 2 || argv[1][0] != '/' || !std::getenv("DISPLAY")) {
        std::fputs("wrenfold-windows: started by Wrenfold only\n", stderr);
        return 2;
    }
    const std::filesystem::path application = argv[1];
    // Under Wayland the application forced the xcb platform for itself; this process shows its
    // windows beside the application's, on the same X display.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    wf::setApplicationIdentity();
    wf::prepareWindowStyle();
    return wf::runWindowHost(application);
}

// The tests of the tray's pictures and menus run without a display: Qt's offscreen platform
// draws exactly as on screen, and it offers no system tray.
#include "gui/popup_window.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // scripts/with-desktop exports the X11 platform; these tests want the offscreen one anyway.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The widget style's colours are what the tests compare against; keep them fixed.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The picker's window renders as in the application.
    wf::PopupWindow::prepareGraphics();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

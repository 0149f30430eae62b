#pragma once

// The desktop's appearance as this program sees it through Qt.

#include "core/config/theme.h"

#include <QColor>

namespace wf {

// True when the desktop uses a dark appearance: the application palette's window colour has a
// lightness below one half (Qt follows the desktop's colour scheme into that palette). Main
// thread, after the QGuiApplication exists; false before.
bool desktopIsDark();

// Theme::link for the current appearance, as a QColor in sRGB. Main thread.
QColor linkColor();

// A core colour as a QColor (sRGB, components and alpha kept).
QColor toQColor(const Color& color);

} // namespace wf

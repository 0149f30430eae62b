#pragma once

// The application's icon (launchers, the package, the update dialog): the tray icon's clipboard
// drawn in white on a blue tile, from the tray icon's own outline.

#include <QImage>
#include <QString>

namespace wf::AppIcon {

// The icon as a square picture of `pixels` pixels, transparent around the tile. Any thread.
QImage render(int pixels);

// The icon as an SVG document of 128 by 128 units (for the scalable icon of the theme). Pure.
QString svg();

} // namespace wf::AppIcon

#pragma once

// The tray icon's picture: a clipboard with a C-shaped mark, and a dot or pause badge, drawn from
// its vector geometry at whatever pixel size the panel asks for.

#include "core/app/menu_bar_icon.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>

namespace wf::MenuBarIcon {

// The design size of the icon, in logical pixels (points).
inline constexpr int kPointSize = 18;

// The icon for `style` drawn at `scale` × 18 pixels square in `color` on transparency. The
// image's device pixel ratio is `scale`, so it paints as 18 logical pixels. Main thread or any
// thread (QImage only); never fails for a positive scale.
QImage render(Style style, const QColor& color, qreal scale);

// The icon for `style` as an icon holding the 18-point design at 1× and 2× plus the square sizes
// panels commonly request (16 to 64 pixels), each drawn at its own size so that none is a
// blurred scaling of another. Main thread (QPixmap).
QIcon image(Style style, const QColor& color);

// The icon for `style` as one filled outline in the 18-point design square (y pointing down,
// fill rule winding): the board's stroke, the clip and the C as areas, with the gaps cut out.
// The application icon and its SVG are drawn from it. Pure (QPainterPath only); any thread.
QPainterPath shape(Style style);

// The colour the icon is drawn in: the desktop palette's window text colour, which is light on
// a dark theme and dark on a light one. Main thread, after the QGuiApplication exists.
QColor foregroundColor();

} // namespace wf::MenuBarIcon

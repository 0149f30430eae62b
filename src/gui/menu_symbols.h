#pragma once

// The small pictures of the tray menu's rows. The design names them by symbolic names ("photo",
// "lock.fill", …); on the desktop they come from the icon theme, and where the theme has none of
// the matching names, from pictures drawn here so that every row still shows its kind.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <string_view>

namespace wf::MenuSymbols {

// The freedesktop icon names that stand for `symbolName`, best first; empty for a name this
// program does not use. Pure.
QStringList themeNames(std::string_view symbolName);

// The built-in picture for `symbolName` in `color`, at 16 pixels and at 2× (32 pixels); a null
// icon for a name this program does not use. Main thread (QPixmap).
QIcon fallback(std::string_view symbolName, const QColor& color);

// The first of `themeNames` that the desktop's icon theme (or its fallback themes) provides,
// else `fallback` in `color`. Main thread.
QIcon icon(std::string_view symbolName, const QColor& color);

} // namespace wf::MenuSymbols

namespace wf::MenuSymbols {

// The colour swatch of a history row: a 12-point disc (inset 0.5) filled with `fill` and
// outlined 0.5 wide in `outline`, centred in the menu's 16-point picture square so that the menu
// shows it at its own size instead of stretching it; at 1× and 2×. Main thread (QPixmap).
QIcon swatch(const QColor& fill, const QColor& outline);

// The disc of `swatch` alone, at `scale` × 16 pixels (device pixel ratio `scale`). Any thread.
QImage swatchImage(const QColor& fill, const QColor& outline, qreal scale);

} // namespace wf::MenuSymbols

/*
 * Derives light or dark from Qt's palette and converts core colours to QColor; linkColor joins
 * both.
 */
#include "platform/linux/desktop_theme.h"

#include <QGuiApplication>
#include <QPalette>

namespace wf {

bool desktopIsDark()
{
    // Without an application there is no palette to judge.
    if (!QGuiApplication::instance())
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5;
}

QColor linkColor()
{
    return toQColor(Theme::link(desktopIsDark()));
}

QColor toQColor(const Color& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
        static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

} // namespace wf

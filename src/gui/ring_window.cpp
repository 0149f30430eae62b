/*
 * Shows a ring beside the pointer that fills over a given time. show places the window and starts
 * an animation from 0 to 1, whose ticks go through setProgress and so request a repaint.
 * paintEvent and render share paint, so the picture made off screen matches the window.
 */
#include "gui/ring_window.h"

#include "platform/linux/desktop_theme.h"
#include "platform/linux/xcb_support.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QVariantAnimation>
#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

namespace wf {

RingWindow::RingWindow(QWidget* parent)
    : QWidget(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
    , m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize, kSize);
    // The animated value is the progress itself, so with linear easing the fill follows the
    // elapsed time.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setProgress(value.toDouble()); });
}

RingWindow::~RingWindow() = default;

bool RingWindow::compositorRuns()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return true; // not X11 (offscreen tests): translucency is all there is
    // By convention a compositing manager owns the selection _NET_WM_CM_Sn of its screen n; screen
    // 0 is the one asked about.
    return xcb::selectionOwned(x11->connection(), "_NET_WM_CM_S0");
}

void RingWindow::show(ScreenPoint pointer, double duration)
{
    // A compositor may start or stop at any time; without one, transparent corners show black.
    if (compositorRuns())
        clearMask();
    else
        setMask(QRegion(0, 0, kSize, kSize, QRegion::Ellipse));
    // A pointer at (100, 200) puts the top-left corner at (114, 206); fractions are cut off.
    move(static_cast<int>(pointer.x) + kOffsetRight, static_cast<int>(pointer.y) + kOffsetBelow);
    // Starting a running animation does nothing, so it is stopped first and a repeated show begins
    // again from an empty ring.
    m_animation->stop();
    setProgress(0);
    // Seconds become whole milliseconds, 0.5 giving 500. The minimum of 1 covers zero and negative
    // durations.
    m_animation->setDuration(std::max(1, static_cast<int>(duration * 1000)));
    QWidget::show();
    raise();
    m_animation->start();
}

void RingWindow::hide()
{
    // The animation stops with the window: nothing ticks while no hold is shown.
    m_animation->stop();
    QWidget::hide();
}

void RingWindow::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void RingWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, m_progress);
}

QImage RingWindow::render(double progress, qreal scale)
{
    // At scale 2 the image has 80×80 device pixels, while the device pixel ratio lets paint keep
    // its 40×40 coordinates.
    QImage image(QSize(kSize, kSize) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, std::clamp(progress, 0.0, 1.0));
    return image;
}

// Expects progress within 0…1; both callers pass a clamped value. The arc's span is in sixteenths
// of a degree: 0.25 gives -1440, a quarter turn from the top to three o'clock.
void RingWindow::paint(QPainter& painter, double progress)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette palette = QGuiApplication::palette();
    // The backing disc: the window colour, slightly translucent, like a menu's material.
    QColor disc = palette.color(QPalette::Window);
    disc.setAlphaF(0.88f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(QRectF(0, 0, kSize, kSize));

    // The inset leaves a circle 24 across. Half of the 3.5 pen falls outside it, so the stroke
    // reaches 6.25 from the edge and stays on the disc.
    const QRectF circle(8, 8, kSize - 16, kSize - 16);
    QColor track = palette.color(QPalette::WindowText);
    track.setAlphaF(0.35f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 3.5));
    painter.drawEllipse(circle);

    if (progress <= 0)
        return;
    QPen fill(linkColor(), 3.5);
    fill.setCapStyle(Qt::RoundCap);
    painter.setPen(fill);
    // From twelve o'clock, clockwise (Qt counts sixteenths of a degree, counter-clockwise).
    painter.drawArc(circle, 90 * 16, -static_cast<int>(progress * 360 * 16));
}

} // namespace wf

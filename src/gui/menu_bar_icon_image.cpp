#include "gui/menu_bar_icon_image.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace wf::MenuBarIcon {

namespace {

// The geometry is given with the origin at the lower left and y pointing up; Qt's y points down.
QRectF box(qreal x, qreal y, qreal width, qreal height)
{
    return { x, kPointSize - y - height, width, height };
}

void erase(QPainter& painter, const QPainterPath& path)
{
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(path, Qt::black);
    painter.restore();
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath disc(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

void draw(QPainter& painter, Style style, const QColor& color)
{
    painter.setRenderHint(QPainter::Antialiasing);

    // The board.
    QPen pen(color, 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(roundedRect(box(2.5, 1.0, 13.0, 14.2), 2.8));

    // The clip sits in a gap cut into the board's top edge, so it reads as a separate part.
    erase(painter, roundedRect(box(4.8, 12.2, 8.4, 5.2), 2.0));
    painter.fillPath(roundedRect(box(6.0, 13.0, 6.0, 3.6), 1.5), color);

    // The C: from 42° to 318° counter-clockwise around (9.1, 7.4). With the centre flipped into
    // Qt's coordinates, Qt's angles (counter-clockwise on screen) are the same numbers.
    const qreal radius = 3.3;
    const QRectF arcBox = box(9.1 - radius, 7.4 - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(arcBox, 42.0);
    arc.arcTo(arcBox, 42.0, 318.0 - 42.0);
    QPen arcPen(color, 1.9, Qt::SolidLine, Qt::RoundCap);
    painter.strokePath(arc, arcPen);

    switch (style) {
    case Style::normal:
        break;
    case Style::warning:
        erase(painter, disc(box(10.0, -0.8, 8.4, 8.4)));
        painter.fillPath(disc(box(11.2, 0.4, 6.0, 6.0)), color);
        break;
    case Style::paused:
        erase(painter, disc(box(10.0, -0.8, 8.4, 8.4)));
        painter.fillPath(disc(box(10.8, 0.0, 6.8, 6.8)), color);
        QPainterPath bars;
        bars.addRect(box(12.5, 1.7, 1.2, 3.4));
        bars.addRect(box(14.7, 1.7, 1.2, 3.4));
        erase(painter, bars);
        break;
    }
}

} // namespace

QPainterPath shape(Style style)
{
    // Qt's path operations turn curves into straight segments of a fixed length in path units,
    // which at 18 units is coarse: the outline is built 32 times larger and scaled back.
    constexpr qreal kFine = 32.0;
    const QTransform up = QTransform::fromScale(kFine, kFine);
    auto stroked = [&up](const QPainterPath& path, qreal width, Qt::PenCapStyle cap) {
        QPainterPathStroker stroker;
        stroker.setWidth(width * kFine);
        stroker.setCapStyle(cap);
        stroker.setJoinStyle(Qt::RoundJoin);
        return stroker.createStroke(up.map(path)).simplified();
    };
    auto fine = [&up](const QPainterPath& path) { return up.map(path); };
    // The same steps as `draw`: the board, the gap for the clip, the clip, the C, the badge.
    QPainterPath result = stroked(roundedRect(box(2.5, 1.0, 13.0, 14.2), 2.8), 1.5, Qt::FlatCap);
    result = result.subtracted(fine(roundedRect(box(4.8, 12.2, 8.4, 5.2), 2.0)));
    result = result.united(fine(roundedRect(box(6.0, 13.0, 6.0, 3.6), 1.5)));
    const qreal radius = 3.3;
    const QRectF arcBox = box(9.1 - radius, 7.4 - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(arcBox, 42.0);
    arc.arcTo(arcBox, 42.0, 318.0 - 42.0);
    result = result.united(stroked(arc, 1.9, Qt::RoundCap));
    switch (style) {
    case Style::normal:
        break;
    case Style::warning:
        result = result.subtracted(fine(disc(box(10.0, -0.8, 8.4, 8.4))));
        result = result.united(fine(disc(box(11.2, 0.4, 6.0, 6.0))));
        break;
    case Style::paused: {
        result = result.subtracted(fine(disc(box(10.0, -0.8, 8.4, 8.4))));
        result = result.united(fine(disc(box(10.8, 0.0, 6.8, 6.8))));
        QPainterPath bars;
        bars.addRect(box(12.5, 1.7, 1.2, 3.4));
        bars.addRect(box(14.7, 1.7, 1.2, 3.4));
        result = result.subtracted(fine(bars));
        break;
    }
    }
    result = QTransform::fromScale(1 / kFine, 1 / kFine).map(result);
    result.setFillRule(Qt::WindingFill);
    return result;
}

QImage render(Style style, const QColor& color, qreal scale)
{
    const int pixels = qMax(1, qRound(kPointSize * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(pixels / qreal(kPointSize), pixels / qreal(kPointSize));
        draw(painter, style, color);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

QIcon image(Style style, const QColor& color)
{
    QIcon icon;
    for (const int pixels : { 16, 18, 22, 24, 32, 36, 48, 64 }) {
        QImage picture = render(style, color, pixels / qreal(kPointSize));
        // Each size is its own entry; the 2× entry of the design size comes from the 36-pixel one.
        picture.setDevicePixelRatio(1.0);
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    return icon;
}

QColor foregroundColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace wf::MenuBarIcon

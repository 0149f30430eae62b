/*
 * Draws one icon in two forms, a raster image and an SVG text, from the same constants, colours
 * and glyph outline. Both work in a 128-unit square: a rounded tile with a vertical gradient, then
 * the white glyph on top, placed by a shared transform. A change to those shared helpers therefore
 * reaches both outputs, while the drawing steps themselves are written twice and have to be kept
 * in step.
 */
#include "gui/app_icon.h"

#include "core/config/theme.h"
#include "gui/menu_bar_icon_image.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>

namespace wf::AppIcon {

namespace {

// The tile in a 128-unit square: the margins and corner radius of the usual desktop icon grid.
constexpr qreal kCanvas = 128.0;
constexpr qreal kTileInset = 8.0;
constexpr qreal kTileRadius = 26.0;
// The 18-point glyph grows to this many units and is centred on the tile.
constexpr qreal kGlyphSize = 78.0;

// Multiplies the three colour channels and leaves alpha alone; a factor of 1.0 gives the colour
// unchanged. QColor::fromRgbF expects results from 0 to 1.
QColor shade(const Color& color, qreal factor)
{
    return QColor::fromRgbF(float(color.red * factor), float(color.green * factor),
        float(color.blue * factor), float(color.alpha));
}

// Top and bottom of the tile's gradient: the light appearance's link colour, lighter above.
QColor topColor()
{
    return QColor(QStringLiteral("#2f7cf6"));
}
QColor bottomColor()
{
    return shade(Theme::kLinkLight, 1.0);
}

QTransform glyphTransform()
{
    // With an 18-point glyph the scale is 78 / 18, about 4.33, and the offset (128 - 78) / 2 = 25
    // units on each side.
    const qreal scale = kGlyphSize / MenuBarIcon::kPointSize;
    const qreal offset = (kCanvas - kGlyphSize) / 2.0;
    // Points are scaled first and moved second, so the offset counts in canvas units and is not
    // itself enlarged.
    return QTransform::fromTranslate(offset, offset).scale(scale, scale);
}

// Two fixed decimals, then trailing zeros go: 26.00 becomes 26 and 4.50 becomes 4.5. The decimal
// point is there every time, so the zeros of a whole number such as 100 survive.
QString number(qreal value)
{
    return QString::number(value, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

QImage render(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are canvas units: at 32 pixels one unit is a quarter pixel.
    painter.scale(pixels / kCanvas, pixels / kCanvas);
    const QRectF tile(kTileInset, kTileInset, kCanvas - 2 * kTileInset, kCanvas - 2 * kTileInset);
    QLinearGradient gradient(tile.topLeft(), tile.bottomLeft());
    gradient.setColorAt(0, topColor());
    gradient.setColorAt(1, bottomColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, kTileRadius, kTileRadius);
    painter.setBrush(Qt::white);
    painter.drawPath(glyphTransform().map(MenuBarIcon::shape(MenuBarIcon::Style::normal)));
    return image;
}

QString svg()
{
    const QPainterPath glyph = glyphTransform().map(MenuBarIcon::shape(MenuBarIcon::Style::normal));
    QString d;
    for (int i = 0; i < glyph.elementCount(); ++i) {
        const QPainterPath::Element e = glyph.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::LineToElement:
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
            break;
        case QPainterPath::CurveToElement: {
            const auto c2 = glyph.elementAt(i + 1);
            const auto end = glyph.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                         number(end.y));
            // A cubic curve takes three elements, this one and two data elements holding the
            // second control point and the end; skip those two.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    const qreal side = kCanvas - 2 * kTileInset;
    // The gradient runs in canvas units from 8 to 120, the tile's top and bottom edges, as in the
    // raster drawing.
    return QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
        "viewBox=\"0 0 128 128\">\n"
        "  <defs>\n"
        "    <linearGradient id=\"tile\" x1=\"0\" y1=\"%1\" x2=\"0\" y2=\"%2\" "
        "gradientUnits=\"userSpaceOnUse\">\n"
        "      <stop offset=\"0\" stop-color=\"%3\"/>\n"
        "      <stop offset=\"1\" stop-color=\"%4\"/>\n"
        "    </linearGradient>\n"
        "  </defs>\n"
        "  <rect x=\"%1\" y=\"%1\" width=\"%5\" height=\"%5\" rx=\"%6\" fill=\"url(#tile)\"/>\n"
        "  <path fill=\"#ffffff\" fill-rule=\"nonzero\" d=\"%7\"/>\n"
        "</svg>\n")
        .arg(number(kTileInset), number(kTileInset + side), topColor().name(), bottomColor().name(),
            number(side), number(kTileRadius), d);
}

} // namespace wf::AppIcon

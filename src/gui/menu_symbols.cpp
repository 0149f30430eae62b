/*
 * Turns a symbolic name into a menu picture. icon() tries the theme names in order and, when the
 * theme has none of them, uses fallback(), which looks the name up in a table of drawing functions
 * and runs the match at two sizes. The drawings share one 16-unit canvas, and draw() scales the
 * painter so that they never deal with pixels. The colour swatches are separate: they use neither
 * the names nor the table, only the same canvas size.
 */
#include "gui/menu_symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>
#include <map>
#include <string>

namespace wf::MenuSymbols {

namespace {

using Drawing = std::function<void(QPainter&, const QColor&)>;

// Every drawing works on a 16 × 16 canvas with a 1.2-wide pen, like the theme's symbolic icons.
QPen pen(const QColor& color)
{
    // Round caps and joins let strokes that meet at a corner, such as the fold of the page, run
    // together without notches.
    return QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Strokes a sheet with its top right corner cut off, then the fold as a second subpath from (9.5,
// 1.5) down and across to (12.5, 4.5). Shared by "doc" and "doc.richtext".
void page(QPainter& p, const QColor& color)
{
    QPainterPath path;
    path.moveTo(3.5, 1.5);
    path.lineTo(9.5, 1.5);
    path.lineTo(12.5, 4.5);
    path.lineTo(12.5, 14.5);
    path.lineTo(3.5, 14.5);
    path.closeSubpath();
    path.moveTo(9.5, 1.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(12.5, 4.5);
    p.strokePath(path, pen(color));
}

// Built once, on first use. The transparent comparator std::less<> lets find() take a string_view
// without making a std::string. Keys match those in themeNames(); a new symbol needs an entry in
// both to have a theme picture and a fallback.
const std::map<std::string, Drawing, std::less<>>& drawings()
{
    static const std::map<std::string, Drawing, std::less<>> table {
        { "lock.fill",
            [](QPainter& p, const QColor& c) {
                QPainterPath shackle;
                shackle.moveTo(5, 7);
                shackle.lineTo(5, 5);
                // Qt counts positive angles counter-clockwise, so a sweep of -180 from the left
                // end (5, 5) goes over the top to (11, 5).
                shackle.arcTo(QRectF(5, 2, 6, 6), 180, -180);
                shackle.lineTo(11, 7);
                // Flat caps end the shackle exactly at y = 7, where the body starts.
                p.strokePath(shackle, QPen(c, 1.5, Qt::SolidLine, Qt::FlatCap));
                QPainterPath body;
                body.addRoundedRect(QRectF(3, 7, 10, 7.5), 1.5, 1.5);
                p.fillPath(body, c);
            } },
        { "photo",
            [](QPainter& p, const QColor& c) {
                QPainterPath frame;
                frame.addRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
                p.strokePath(frame, pen(c));
                QPainterPath hills;
                hills.moveTo(3, 12);
                hills.lineTo(6.5, 7.5);
                hills.lineTo(9, 10.5);
                hills.lineTo(10.5, 9);
                hills.lineTo(13, 12);
                hills.closeSubpath();
                p.fillPath(hills, c);
                QPainterPath sun;
                sun.addEllipse(QPointF(10.5, 5.5), 1.3, 1.3);
                p.fillPath(sun, c);
            } },
        { "doc", [](QPainter& p, const QColor& c) { page(p, c); } },
        { "doc.richtext",
            [](QPainter& p, const QColor& c) {
                page(p, c);
                p.setPen(pen(c));
                // The lines start at 7.5, clear of the fold that ends at 4.5, and keep 2 units
                // from both sides of the sheet.
                for (const qreal y : { 7.5, 9.5, 11.5 })
                    p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
            } },
        { "link",
            [](QPainter& p, const QColor& c) {
                // With the origin at the centre, the links span -7 to 1 and -1 to 7, so they
                // overlap by 2 units around the middle, and the rotation tilts them together. The
                // moved painter isn't restored, which works because draw() makes a new one for
                // each picture.
                p.translate(8, 8);
                p.rotate(-45);
                QPainterPath links;
                links.addRoundedRect(QRectF(-7, -2.5, 8, 5), 2.5, 2.5);
                links.addRoundedRect(QRectF(-1, -2.5, 8, 5), 2.5, 2.5);
                p.strokePath(links, pen(c));
            } },
        { "folder",
            [](QPainter& p, const QColor& c) {
                QPainterPath path;
                path.moveTo(1.5, 3.5);
                path.lineTo(6, 3.5);
                path.lineTo(7.5, 5);
                path.lineTo(14.5, 5);
                path.lineTo(14.5, 13.5);
                path.lineTo(1.5, 13.5);
                path.closeSubpath();
                p.strokePath(path, pen(c));
                p.setPen(pen(c));
                p.drawLine(QPointF(1.5, 7), QPointF(14.5, 7));
            } },
        { "text.quote",
            [](QPainter& p, const QColor& c) {
                // A block quote: a bar beside lines of text.
                p.fillRect(QRectF(2, 3, 1.6, 10), c);
                p.setPen(pen(c));
                p.drawLine(QPointF(6, 4), QPointF(14, 4));
                p.drawLine(QPointF(6, 8), QPointF(14, 8));
                p.drawLine(QPointF(6, 12), QPointF(11, 12));
            } },
        { "questionmark.circle",
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c));
                p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
                QPainterPath hook;
                hook.moveTo(6, 6.2);
                // Runs clockwise by 220 degrees from the left of a circle of radius 2 around (8,
                // 6), over the top to about (9.5, 7.3); the next line leads back to the middle
                // above the dot.
                hook.arcTo(QRectF(6, 4, 4, 4), 180, -220);
                hook.lineTo(8, 9.5);
                p.strokePath(hook, pen(c));
                QPainterPath dot;
                dot.addEllipse(QPointF(8, 11.6), 0.9, 0.9);
                p.fillPath(dot, c);
            } },
    };
    return table;
}

QPixmap draw(const Drawing& drawing, const QColor& color, int pixels)
{
    QPixmap pixmap(pixels, pixels);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit canvas to the pixmap: at 32 pixels the factor is 2, and the 1.2 pen becomes
    // 2.4 pixels wide.
    painter.scale(pixels / 16.0, pixels / 16.0);
    drawing(painter, color);
    return pixmap;
}

} // namespace

QStringList themeNames(std::string_view symbolName)
{
    static const std::map<std::string, QStringList, std::less<>> names {
        { "lock.fill", { "changes-prevent", "dialog-password" } },
        { "photo", { "image-x-generic" } },
        { "doc", { "text-x-generic", "folder" } },
        { "doc.richtext", { "application-pdf" } },
        { "link", { "text-html", "emblem-web" } },
        { "folder", { "folder" } },
        { "text.quote", { "insert-text", "accessories-text-editor" } },
        { "questionmark.circle", { "help-contents", "help-about" } },
    };
    const auto found = names.find(symbolName);
    return found == names.end() ? QStringList {} : found->second;
}

QIcon fallback(std::string_view symbolName, const QColor& color)
{
    const auto found = drawings().find(symbolName);
    if (found == drawings().end())
        return {};
    // Each size is drawn from the geometry, so the 32-pixel picture isn't an enlarged 16-pixel
    // one.
    QIcon icon;
    icon.addPixmap(draw(found->second, color, 16));
    icon.addPixmap(draw(found->second, color, 32));
    return icon;
}

QIcon icon(std::string_view symbolName, const QColor& color)
{
    for (const QString& name : themeNames(symbolName)) {
        // Asking first matters: fromTheme() gives a null icon for a missing name, which would end
        // the search too early. A theme icon keeps its own colours; color reaches only the
        // fallback.
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return fallback(symbolName, color);
}

} // namespace wf::MenuSymbols

namespace wf::MenuSymbols {

QImage swatchImage(const QColor& fill, const QColor& outline, qreal scale)
{
    // Rounds to whole pixels and keeps at least one: scale 1.25 gives 20, and 1.3 gives 20.8, so
    // 21. The painter below scales by pixels / 16, not by scale, so the canvas fills the rounded
    // image exactly.
    const int pixels = qMax(1, qRound(16 * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(pixels / 16.0, pixels / 16.0);
        // Spans 2.5 to 13.5 on both axes. The 0.5 outline is centred on that edge, so it reaches
        // 0.25 further out, to 2.25 and 13.75.
        const QRectF disc(2.0 + 0.5, 2.0 + 0.5, 12.0 - 1.0, 12.0 - 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        painter.setPen(QPen(outline, 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

QIcon swatch(const QColor& fill, const QColor& outline)
{
    QIcon icon;
    for (const qreal scale : { 1.0, 2.0 }) {
        QImage image = swatchImage(fill, outline, scale);
        // Drops the ratio so that the icon holds plain 16 and 32 pixel entries, as fallback()
        // does.
        image.setDevicePixelRatio(1.0);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace wf::MenuSymbols

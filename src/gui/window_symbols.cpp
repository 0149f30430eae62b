/*
 * Draws the symbols that QML requests by name and supplies the theme's link colours. A request is
 * split into name and colour; the name is looked up first in a table of drawing functions, then in
 * MenuSymbols, and the application icon is handled apart. The table's functions work in a 16 × 16
 * unit square with y pointing down, and requestPixmap scales the painter to the wanted size. Each
 * drawing gets a fresh painter, so it may leave pen and brush changed, but it relies on the pixmap
 * starting out transparent.
 */
#include "gui/window_symbols.h"

#include "core/config/theme.h"
#include "gui/app_icon.h"
#include "gui/menu_symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>
#include <map>

namespace wf {

namespace {

using Drawing = std::function<void(QPainter&, const QColor&)>;

// The round cap matters beyond looks: drawPoint with such a pen gives a round dot as wide as the
// pen, which the keyboard and ellipsis symbols use.
QPen pen(const QColor& color, qreal width = 1.3)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Centred near (8, 8). At scale 1 the tick runs from (5, 8.2) down to (7.2, 10.2) and up to (11.2,
// 5.6). The pen width does not follow the scale argument.
void check(QPainter& p, const QColor& color, qreal scale = 1.0)
{
    QPainterPath tick;
    tick.moveTo(8 - 3 * scale, 8.2);
    tick.lineTo(8 - 0.8 * scale, 8 + 2.2 * scale);
    tick.lineTo(8 + 3.2 * scale, 8 - 2.4 * scale);
    p.strokePath(tick, pen(color, 1.6));
}

// Erases the tick from what is already painted, so the background shows through it. Clear mode
// ignores the colour, which only serves to build the pen. The shape must be filled before this
// call, and the target needs an alpha channel.
void cutOutCheck(QPainter& p, const QColor& color)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    check(p, color);
    p.restore();
}

// Built on the first call and kept from then on. The keys are the names used in the image address;
// a new symbol needs only an entry here to be both drawn and known.
const std::map<QString, Drawing>& drawings()
{
    static const std::map<QString, Drawing> table {
        { QStringLiteral("doc.on.clipboard"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(2.5, 3.5, 9, 11), 1.5, 1.5);
                p.drawRoundedRect(QRectF(5, 2, 4, 2.5), 0.8, 0.8);
                for (const qreal y : { 7.5, 9.5, 11.5 })
                    p.drawLine(QPointF(5, y), QPointF(9, y));
                p.drawLine(QPointF(13.5, 6), QPointF(13.5, 13.5));
            } },
        { QStringLiteral("keyboard"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c));
                p.drawRoundedRect(QRectF(1.5, 4, 13, 8.5), 1.5, 1.5);
                p.setPen(pen(c, 1.5));
                for (const qreal x : { 4.0, 6.7, 9.3, 12.0 })
                    p.drawPoint(QPointF(x, 6.8));
                for (const qreal x : { 4.0, 12.0 })
                    p.drawPoint(QPointF(x, 9.5));
                p.setPen(pen(c));
                p.drawLine(QPointF(6, 9.7), QPointF(10, 9.7));
            } },
        { QStringLiteral("magnifyingglass"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.5));
                p.drawEllipse(QPointF(6.8, 6.8), 4.3, 4.3);
                // The handle starts where the lens ends: on the diagonal the circle reaches 6.8 +
                // 4.3 × 0.707, about 9.84, so the strokes overlap without a gap.
                p.drawLine(QPointF(10, 10), QPointF(14, 14));
            } },
        { QStringLiteral("return"),
            [](QPainter& p, const QColor& c) {
                QPainterPath path;
                path.moveTo(13, 3);
                path.lineTo(13, 9);
                path.lineTo(3.5, 9);
                p.strokePath(path, pen(c, 1.5));
                QPainterPath head;
                // The tip repeats the end point of the line above, (3.5, 9); the two must move
                // together.
                head.moveTo(6.5, 6);
                head.lineTo(3.5, 9);
                head.lineTo(6.5, 12);
                p.strokePath(head, pen(c, 1.5));
            } },
        { QStringLiteral("lock.shield"),
            [](QPainter& p, const QColor& c) {
                QPainterPath shield;
                shield.moveTo(8, 1.5);
                shield.cubicTo(10, 2.8, 12, 3.2, 13.5, 3.2);
                shield.cubicTo(13.5, 9, 11.5, 12.5, 8, 14.5);
                shield.cubicTo(4.5, 12.5, 2.5, 9, 2.5, 3.2);
                shield.cubicTo(4, 3.2, 6, 2.8, 8, 1.5);
                p.strokePath(shield, pen(c));
                p.setPen(pen(c, 1.1));
                p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree, counterclockwise from three
                // o'clock, so this is the upper half. It ends at y 6.8, and the round caps reach
                // down into the body, which starts at 7.2.
                p.drawArc(QRectF(6.3, 4.8, 3.4, 4), 0, 180 * 16);
                p.fillRect(QRectF(5.6, 7.2, 4.8, 3.8), c);
            } },
        { QStringLiteral("hand.tap"),
            [](QPainter& p, const QColor& c) {
                QPainterPath finger;
                finger.moveTo(6.5, 14);
                finger.lineTo(4, 10.5);
                finger.cubicTo(3.4, 9.6, 4.6, 8.6, 5.4, 9.4);
                finger.lineTo(6.5, 10.5);
                finger.lineTo(6.5, 5);
                finger.cubicTo(6.5, 3.8, 8.5, 3.8, 8.5, 5);
                finger.lineTo(8.5, 8.5);
                finger.lineTo(12, 9.3);
                finger.cubicTo(13, 9.5, 13.3, 10.3, 13, 11.2);
                finger.lineTo(12, 14);
                p.strokePath(finger, pen(c));
                p.setPen(pen(c, 1.1));
                // From 20 to 160 degrees, symmetric about the vertical through the fingertip at x
                // 7.5.
                p.drawArc(QRectF(4.5, 1, 6, 6), 20 * 16, 140 * 16);
            } },
        { QStringLiteral("wand.and.stars"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.6));
                p.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
                p.setPen(pen(c, 1.1));
                for (const QPointF& star : { QPointF(12, 3), QPointF(6, 3.5), QPointF(12.5, 9) }) {
                    p.drawLine(star - QPointF(1.5, 0), star + QPointF(1.5, 0));
                    p.drawLine(star - QPointF(0, 1.5), star + QPointF(0, 1.5));
                }
            } },
        { QStringLiteral("checklist"),
            [](QPainter& p, const QColor& c) {
                for (const qreal y : { 4.0, 8.0, 12.0 }) {
                    QPainterPath tick;
                    // Offsets are relative to the row: for y 4 the tick goes through (1.8, 4), (3,
                    // 5.2) and (5.2, 2.7).
                    tick.moveTo(1.8, y);
                    tick.lineTo(3, y + 1.2);
                    tick.lineTo(5.2, y - 1.3);
                    p.strokePath(tick, pen(c, 1.2));
                    p.setPen(pen(c));
                    p.drawLine(QPointF(7.5, y), QPointF(14, y));
                }
            } },
        { QStringLiteral("app.badge"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(1.5, 3.5, 11, 11), 2.5, 2.5);
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                // The dot sits on the square's upper right corner, 1.5 + 11 = 12.5, and reaches to
                // 15, still inside the 16 units.
                p.drawEllipse(QPointF(12.5, 3.5), 2.5, 2.5);
            } },
        { QStringLiteral("checkmark.circle.fill"),
            [](QPainter& p, const QColor& c) {
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
                cutOutCheck(p, c);
            } },
        { QStringLiteral("checkmark.seal.fill"),
            [](QPainter& p, const QColor& c) {
                QPainterPath seal;
                // Points 15 degrees apart alternate between radius 7.3 and 6, which gives twelve
                // teeth. The first lies at (15.3, 8), the second at about (13.8, 9.55).
                for (int i = 0; i < 24; ++i) {
                    const qreal radius = i % 2 ? 6.0 : 7.3;
                    const qreal angle = i * M_PI / 12;
                    const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
                    i ? seal.lineTo(point) : seal.moveTo(point);
                }
                seal.closeSubpath();
                p.fillPath(seal, c);
                cutOutCheck(p, c);
            } },
        { QStringLiteral("circle.dashed"),
            [](QPainter& p, const QColor& c) {
                QPen dashed = pen(c, 1.4);
                // Dash lengths count in pen widths: 2.2 × 1.4 is about 3.1 units drawn and 1.8 ×
                // 1.4 about 2.5 left open. Round caps would add 0.7 at both ends of a dash and
                // close more than half of the gap.
                dashed.setCapStyle(Qt::FlatCap);
                dashed.setDashPattern({ 2.2, 1.8 });
                p.setPen(dashed);
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(8, 8), 6.2, 6.2);
            } },
        { QStringLiteral("plus"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.5));
                p.drawLine(QPointF(8, 3), QPointF(8, 13));
                p.drawLine(QPointF(3, 8), QPointF(13, 8));
            } },
        { QStringLiteral("minus"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.5));
                p.drawLine(QPointF(3, 8), QPointF(13, 8));
            } },
        { QStringLiteral("plus.square.on.square"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(QRectF(5, 5, 9.5, 9.5), 1.5, 1.5);
                // Only the left and top edges of the rear square are drawn, as the front one is
                // not filled and would let the others show through.
                QPainterPath back;
                back.moveTo(3, 11);
                back.lineTo(3, 3);
                back.lineTo(11, 3);
                p.strokePath(back, pen(c, 1.2));
                p.drawLine(QPointF(9.75, 7.5), QPointF(9.75, 12));
                p.drawLine(QPointF(7.5, 9.75), QPointF(12, 9.75));
            } },
        { QStringLiteral("ellipsis.circle"),
            [](QPainter& p, const QColor& c) {
                p.setPen(pen(c, 1.2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
                p.setPen(pen(c, 1.7));
                for (const qreal x : { 5.0, 8.0, 11.0 })
                    p.drawPoint(QPointF(x, 8));
            } },
    };
    return table;
}

} // namespace

QVariantMap windowTheme()
{
    const auto color = [](const Color& c) {
        // QColor expects fractions from 0 to 1 here, not values up to 255.
        return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.alpha));
    };
    return { { QStringLiteral("linkLight"), color(Theme::kLinkLight) },
        { QStringLiteral("linkDark"), color(Theme::kLinkDark) } };
}

WindowSymbolProvider::WindowSymbolProvider()
    : QQuickImageProvider(QQuickImageProvider::Pixmap)
{ }

bool WindowSymbolProvider::knows(const QString& name)
{
    // Follows the same sources as requestPixmap. Black is an arbitrary choice, since only the
    // presence of an icon is tested.
    return name == QLatin1String("app") || drawings().count(name) > 0
        || !MenuSymbols::fallback(name.toStdString(), Qt::black).isNull();
}

QPixmap WindowSymbolProvider::requestPixmap(const QString& id, QSize* size, const QSize& requested)
{
    // Only the width counts, as the symbols are square; without a usable width the side is 32
    // pixels.
    const int side = requested.isValid() && requested.width() > 0 ? requested.width() : 32;
    const QString name = id.section(QLatin1Char('/'), 0, 0);
    if (name == QLatin1String("app")) {
        QPixmap icon = QPixmap::fromImage(AppIcon::render(side));
        if (size)
            *size = icon.size();
        return icon;
    }
    // For "plus/336699" the name is "plus" and the colour "#336699". The address leaves the "#"
    // out because it would start a URL fragment.
    const QColor color(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
    QPixmap pixmap(side, side);
    // A new pixmap has undefined contents. The transparent fill also provides the alpha that
    // cutOutCheck needs, and it is the result for an unknown name.
    pixmap.fill(Qt::transparent);
    const auto found = drawings().find(name);
    if (found != drawings().end()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At a side of 32 the factor is 2, so the usual 1.3 unit stroke becomes 2.6 pixels wide.
        painter.scale(side / 16.0, side / 16.0);
        found->second(painter, color);
    } else if (const QIcon icon = MenuSymbols::fallback(name.toStdString(), color);
               !icon.isNull()) {
        pixmap = icon.pixmap(side, side);
    }
    // Read from the finished pixmap, as an icon may deliver a smaller picture than the one asked
    // for.
    if (size)
        *size = pixmap.size();
    return pixmap;
}

} // namespace wf

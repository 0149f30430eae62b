/*
 * Checks the drawn tray icon by sampling single pixels instead of comparing it with stored
 * pictures. A table of design points says whether each must be painted in each style, and
 * `alphaAt` maps such a point to a pixel at any scale. The parameterised tests run once per style,
 * at 8× for the geometry and at 1× and 2× for the sizes in use, where the QIcon is compared as
 * well. A separate test checks that the given colour is the one painted.
 */
#include "gui/menu_bar_icon_image.h"

#include <QDir>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace wf::test {
namespace {

using MenuBarIcon::Style;

// Alpha of the pixel under the design point (x, y), whose origin is the lower left.
int alphaAt(const QImage& image, qreal scale, qreal x, qreal y)
{
    const int px = static_cast<int>(std::floor(x * scale));
    // Image rows count downwards, so y is flipped. For an 18-point icon at 8×, the point (9.0,
    // 14.8) is pixel (72, 25). A y of 0 would fall one row below the image.
    const int py = static_cast<int>(std::floor((MenuBarIcon::kPointSize - y) * scale));
    return image.pixelColor(px, py).alpha();
}

// The result ends up in test names and picture file names, so each style needs its own name made
// of letters.
std::string styleName(Style style)
{
    switch (style) {
    case Style::normal:
        return "normal";
    case Style::warning:
        return "warning";
    case Style::paused:
        return "paused";
    }
    return "?";
}

struct Probe {
    const char* what;
    qreal x;
    qreal y;
    bool normal; // opaque in the normal icon
    bool warning;
    bool paused;
};

// Points well inside each part of the drawing (checked at 8× so that no sample straddles an edge).
const Probe kProbes[] = {
    { "clip", 9.0, 14.8, true, true, true },
    { "gap beside the clip", 5.3, 15.2, false, false, false },
    { "board's left edge", 2.5, 8.0, true, true, true },
    { "C's back", 5.8, 7.4, true, true, true },
    { "C's top", 9.1, 10.7, true, true, true },
    { "C's opening", 12.4, 7.4, false, false, false },
    { "inside the board", 4.5, 3.0, false, false, false },
    { "badge centre", 14.2, 3.4, false, true, true },
    { "left pause bar", 13.1, 3.4, false, true, false },
    { "right pause bar (on the board edge)", 15.3, 3.4, true, true, false },
    { "board edge in the badge's margin", 11.3, 1.0, true, false, false },
};

class MenuBarIconImageTest : public testing::TestWithParam<Style> { };

TEST_P(MenuBarIconImageTest, GeometryOfEachStyle)
{
    const Style style = GetParam();
    const QImage image = MenuBarIcon::render(style, Qt::black, 8);
    for (const auto& probe : kProbes) {
        const bool opaque = style == Style::normal ? probe.normal
            : style == Style::warning              ? probe.warning
                                                   : probe.paused;
        const int alpha = alphaAt(image, 8, probe.x, probe.y);
        // Alpha from 40 to 200 fails either way, so a half-covered edge pixel cannot pass as
        // painted or as empty.
        if (opaque)
            EXPECT_GT(alpha, 200) << probe.what;
        else
            EXPECT_LT(alpha, 40) << probe.what;
    }
}

// At the sizes a panel shows, the badge is still there (1×) and the bars are still apart (2×).
TEST_P(MenuBarIconImageTest, CrispAtOneAndTwoTimes)
{
    const Style style = GetParam();
    const QImage one = MenuBarIcon::render(style, Qt::black, 1);
    const QImage two = MenuBarIcon::render(style, Qt::black, 2);
    EXPECT_EQ(one.size(), QSize(18, 18));
    EXPECT_EQ(two.size(), QSize(36, 36));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // Pixel (14, 12) lies in the badge, which both styles other than normal have.
    EXPECT_EQ(alphaAt(one, 1, 14.2, 5.6) > 200, style != Style::normal);
    // Pixel (26, 29) lies in the left pause bar: painted over by the warning badge, cut out of the
    // paused one, and empty in the normal icon.
    EXPECT_EQ(alphaAt(two, 2, 13.1, 3.4) > 200, style == Style::warning);

    const QIcon icon = MenuBarIcon::image(style, Qt::black);
    // QImages of different formats do not compare equal, so the pixmap's image is converted first.
    EXPECT_EQ(icon.pixmap(QSize(18, 18), 1.0).toImage().convertToFormat(one.format()), one);
    const QImage fromIcon = icon.pixmap(QSize(18, 18), 2.0).toImage();
    EXPECT_EQ(fromIcon.width(), 36) << "the 2× picture is drawn, not scaled up";

    // Pictures for viewing are saved only when the variable names a folder.
    if (const QByteArray dir = qgetenv("WRENFOLD_TEST_PICTURES"); !dir.isEmpty()) {
        const QString name = QString::fromStdString(styleName(style));
        MenuBarIcon::render(style, Qt::black, 8)
            .save(QDir(dir).filePath(QString("icon-%1-8x.png").arg(name)));
        two.save(QDir(dir).filePath(QString("icon-%1-2x.png").arg(name)));
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, MenuBarIconImageTest,
    testing::Values(Style::normal, Style::warning, Style::paused),
    [](const auto& info) { return styleName(info.param); });

TEST(MenuBarIconColorTest, DrawnInTheGivenColour)
{
    for (const QColor color : { QColor(Qt::white), QColor(0x20, 0x20, 0x20) }) {
        const QImage image = MenuBarIcon::render(Style::paused, color, 2);
        // At 2×, pixel (18, 6) is the table's clip point (9.0, 14.8).
        EXPECT_EQ(image.pixelColor(18, 6).rgb(), color.rgb()) << "clip";
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only fully opaque pixels are compared, as colour can be rounded where alpha is
                // partial and means nothing where it is zero.
                if (pixel.alpha() == 255) {
                    ASSERT_EQ(pixel.rgb(), color.rgb()) << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace wf::test

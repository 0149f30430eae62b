#include "gui/ring_window.h"
#include "platform/linux/desktop_theme.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// The colour of the stroke at angle `degrees` (clockwise from twelve o'clock) on the ring's
// circle (inset 8 on a 40 picture).
QColor strokeAt(const QImage& image, double degrees)
{
    const double radians = degrees * M_PI / 180.0;
    const double radius = (RingWindow::kSize - 16) / 2.0;
    const double x = 20 + radius * std::sin(radians);
    const double y = 20 - radius * std::cos(radians);
    return image.pixelColor(static_cast<int>(x), static_cast<int>(y));
}

bool isLink(const QColor& c)
{
    const QColor link = linkColor();
    return std::abs(c.red() - link.red()) < 40 && std::abs(c.green() - link.green()) < 40
        && std::abs(c.blue() - link.blue()) < 40 && c.alpha() > 200;
}

TEST(RingWindowTest, FillsClockwiseFromTwelveOClock)
{
    struct Case {
        double progress;
        // Whether the stroke at 45°, 135°, 225° and 315° is filled.
        bool filled[4];
    };
    const char* dir = std::getenv("WRENFOLD_RING_PNG_DIR");
    for (const Case& c :
        { Case { 0.0, { false, false, false, false } }, Case { 0.5, { true, true, false, false } },
            Case { 1.0, { true, true, true, true } } }) {
        const QImage image = RingWindow::render(c.progress);
        if (dir) {
            // Four device pixels per pixel, as on a high-density screen, to look at.
            RingWindow::render(c.progress, 4)
                .save(QDir(dir).filePath(QString("ring-%1.png").arg(int(c.progress * 100))));
        }
        for (int i = 0; i < 4; ++i) {
            const double angle = 45 + 90 * i;
            EXPECT_EQ(isLink(strokeAt(image, angle)), c.filled[i])
                << c.progress << " at " << angle << "°";
        }
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corners are not transparent";
        EXPECT_GT(image.pixelColor(20, 20).alpha(), 150) << "the backing disc is missing";
    }
}

TEST(RingWindowTest, SitsBesideThePointerAndNeverTakesInput)
{
    RingWindow ring;
    ring.show(ScreenPoint { 300, 200 }, 0.3);
    EXPECT_TRUE(ring.isVisible());
    EXPECT_EQ(ring.geometry(), QRect(314, 206, 40, 40));
    EXPECT_TRUE(ring.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(ring.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(ring.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(ring.isActiveWindow());
    ring.hide();
    EXPECT_FALSE(ring.isVisible());
}

} // namespace
} // namespace wf::test

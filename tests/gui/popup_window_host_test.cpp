// The picker's window is made only when it is needed, and whatever the controller set up before
// (its key handler, its resign callback, the paste-target hook) reaches every window that is made.

#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_store.h"
#include "gui/popup_bridge.h"
#include "gui/popup_window.h"
#include "gui/popup_window_host.h"
#include "gui/store_parts.h"
#include "platform/linux/qt_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

class PopupWindowHostTest : public testing::Test, protected StoreParts {
protected:
    PopupWindowHostTest()
    {
        controller.onClose = [this] { ++closes; };
        host.beforeShow = [this] { ++targetsRemembered; };
        store.add(ClipContent::text("older"), std::nullopt);
        store.add(ClipContent::text("newest"), std::nullopt);
    }

    void press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(host.window(), &event);
    }

    PopupModel model { store, snippets, pasteboard, queue };
    PopupBridge bridge { model, settings };
    PopupWindowHost host { bridge };
    PopupController controller { { model, store, snippets, pasteboard, settings, queue, queue, host,
        [] {}, [] { return std::string("Etc/UTC"); } } };
    int closes = 0;
    int targetsRemembered = 0;
};

TEST_F(PopupWindowHostTest, TheFirstOpeningMakesTheWindowAndItsKeysReachTheController)
{
    EXPECT_EQ(host.window(), nullptr) << "nothing is made before it is needed";
    EXPECT_FALSE(controller.isVisible());
    controller.hide();
    EXPECT_EQ(closes, 0) << "a picker never shown is not closed";

    controller.show();
    ASSERT_NE(host.window(), nullptr);
    EXPECT_TRUE(host.window()->isVisible());
    EXPECT_EQ(targetsRemembered, 1);

    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(pasteboard.readString(PasteboardType::string), "older");
    EXPECT_FALSE(controller.isVisible());
    EXPECT_EQ(closes, 1);
}

TEST_F(PopupWindowHostTest, AWindowGivenBackIsMadeAgainWithEverythingItNeeds)
{
    host.prepare();
    PopupWindow* first = host.window();
    ASSERT_NE(first, nullptr);
    controller.show();
    EXPECT_EQ(host.window(), first) << "the prepared window is the one shown";
    host.release();
    EXPECT_EQ(host.window(), first) << "a shown window is kept";
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller.isVisible());

    host.release();
    EXPECT_EQ(host.window(), nullptr);
    controller.show();
    ASSERT_NE(host.window(), nullptr);
    EXPECT_EQ(targetsRemembered, 2);
    press(Qt::Key_Return);
    EXPECT_EQ(pasteboard.readString(PasteboardType::string), "newest") << "the key handler";

    // A press outside the window closes it without a paste: the resign callback.
    controller.show();
    const auto before = pasteboard.changeCount();
    const QPointF outside(-50, -50);
    QMouseEvent click(QEvent::MouseButtonPress, outside, host.window()->mapToGlobal(outside),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host.window(), &click);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller.isVisible(); }, 2000));
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(closes, 3);
}

// The hidden picker once held a copy of the newest picture (megabytes for a screenshot) for as
// long as that entry was selected.
TEST_F(PopupWindowHostTest, OnlyAShownPickerHoldsThePictureItPreviews)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    host.prepare();
    store.add(ClipContent::image(Bytes(png.begin(), png.end())), std::nullopt);
    bridge.flush();
    EXPECT_EQ(bridge.previewKind(), "none");
    EXPECT_TRUE(bridge.previewImage().isEmpty());

    controller.show();
    EXPECT_EQ(bridge.previewKind(), "image");
    const QString shown = bridge.previewImage();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(bridge.images()->get(shown.section('/', -1)), png);

    controller.hide();
    EXPECT_TRUE(bridge.previewImage().isEmpty());
    EXPECT_TRUE(bridge.images()->get(shown.section('/', -1)).isEmpty());
}

// Qt's reader refuses a picture whose whole size is beyond its allocation limit, even when asked
// for a small one: such a preview stayed empty.
TEST(PopupImageProviderTest, AHugePictureIsPreviewedAtTheSizeShown)
{
    // Left half black, right half white, one bit a pixel.
    QImage picture(20000, 3000, QImage::Format_Mono);
    picture.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    for (int y = 0; y < picture.height(); ++y) {
        std::memset(picture.scanLine(y), 0x00, 1250);
        std::memset(picture.scanLine(y) + 1250, 0xff, 1250);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    auto bytes = std::make_shared<PopupImageBytes>();
    bytes->put(QStringLiteral("huge"), png);
    PopupImageProvider provider(bytes);
    QSize size;
    const QImage shown = provider.requestImage(QStringLiteral("huge"), &size, QSize(232, 200));
    ASSERT_EQ(shown.size(), QSize(232, 34));
    EXPECT_EQ(size, shown.size());
    const QColor first = shown.pixelColor(0, 17), last = shown.pixelColor(231, 17);
    EXPECT_NE(first, last);
    EXPECT_TRUE(first == QColor(Qt::black) || first == QColor(Qt::white))
        << first.name().toStdString();
}

} // namespace
} // namespace wf::test

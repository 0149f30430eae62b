// Paste synthesis on a real X server with openbox: the keys reach another program (xev), which
// reports every key event it gets, after that program's window was made active again.
#include "integration/desktop_support.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/x11_paste_synthesizer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace wf {
namespace {

using namespace std::chrono_literals;

// Another application: xev, whose output lists the key events its window receives.
class KeyReporter {
public:
    bool start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Line-buffered, so each event is readable as soon as it is printed.
        m_process.start("stdbuf", { "-oL", "xev", "-event", "keyboard", "-name", "paste-target" });
        if (!m_process.waitForStarted(5000))
            return false;
        const QRegularExpression outer("Outer window is (0x[0-9a-f]+)");
        return test::waitUntil([&] {
            m_output += m_process.readAll();
            const auto match = outer.match(QString::fromLatin1(m_output));
            if (match.hasMatch())
                m_window = match.captured(1).toUInt(nullptr, 16);
            return m_window != 0;
        });
    }
    ~KeyReporter()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    std::uint32_t window() const { return m_window; }
    // The (state, keysym) of every KeyPress printed since the last call.
    std::vector<std::pair<unsigned, unsigned>> takeKeyPresses()
    {
        m_output += m_process.readAll();
        std::vector<std::pair<unsigned, unsigned>> presses;
        const QRegularExpression press(
            "KeyPress event[^\\n]*\\n[^\\n]*\\n[^\\n]*state (0x[0-9a-f]+), keycode \\d+ "
            "\\(keysym (0x[0-9a-f]+)");
        auto it = press.globalMatch(QString::fromLatin1(m_output));
        while (it.hasNext()) {
            const auto m = it.next();
            presses.emplace_back(
                m.captured(1).toUInt(nullptr, 16), m.captured(2).toUInt(nullptr, 16));
        }
        m_output.clear();
        return presses;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    std::uint32_t m_window = 0;
};

constexpr unsigned kShiftMask = 0x1;
constexpr unsigned kControlMask = 0x4;
constexpr unsigned kKeysymV = 0x76;

class PasteSynthesizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!test::desktopApp(&why))
            GTEST_SKIP() << why;
        if (QStandardPaths::findExecutable("xev").isEmpty())
            GTEST_SKIP() << "xev is not installed (x11-utils)";
        m_queue = std::make_unique<QtMainQueue>();
        m_synth = std::make_unique<X11PasteSynthesizer>(*m_queue);
        if (!m_synth->isAvailable())
            GTEST_SKIP() << "the X server offers no XTEST";
        ASSERT_TRUE(m_reporter.start());
        ASSERT_TRUE(test::waitUntil([&] { return m_synth->activeWindow() == m_reporter.window(); }))
            << "xev's window never became active";
        test::settle(100ms);
        m_reporter.takeKeyPresses();
    }

    // Presses (or releases) a key by keysym through XTEST on a connection of the test's own.
    static void fakeKey(unsigned keycode, bool press)
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
            XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    std::unique_ptr<QtMainQueue> m_queue;
    std::unique_ptr<X11PasteSynthesizer> m_synth;
    KeyReporter m_reporter;
};

TEST_F(PasteSynthesizerTest, GivesTheFocusBackToTheRememberedWindowThenPastesThere)
{
    m_synth->rememberFrontWindow();
    ASSERT_EQ(m_synth->rememberedWindow(), m_reporter.window());

    // Our own window (a picker, say) takes the focus; recording again keeps the user's window.
    QWindow own;
    own.resize(200, 100);
    own.show();
    own.requestActivate();
    ASSERT_TRUE(test::waitUntil([&] { return m_synth->activeWindow() != m_reporter.window(); }));
    m_synth->rememberFrontWindow();
    EXPECT_EQ(m_synth->rememberedWindow(), m_reporter.window());

    m_synth->postPaste(60ms);
    std::vector<std::pair<unsigned, unsigned>> presses;
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto p : m_reporter.takeKeyPresses())
            presses.push_back(p);
        return !presses.empty() && presses.back().second == kKeysymV;
    })) << "no V reached the remembered window";
    EXPECT_EQ(m_synth->activeWindow(), m_reporter.window());
    EXPECT_EQ(presses.back().first & (kControlMask | kShiftMask), kControlMask);
    EXPECT_FALSE(m_synth->rememberedWindow()) << "a record is used once";
}

TEST_F(PasteSynthesizerTest, PostsExactlyCtrlVWhileShiftIsHeld)
{
    const unsigned shiftL = 50; // the evdev keycode of Shift_L under Xvfb's default map
    fakeKey(shiftL, true);
    ASSERT_TRUE(m_synth->postPasteNow());
    std::vector<std::pair<unsigned, unsigned>> presses;
    ASSERT_TRUE(test::waitUntil([&] {
        for (auto p : m_reporter.takeKeyPresses())
            presses.push_back(p);
        return !presses.empty() && presses.back().second == kKeysymV;
    }));
    fakeKey(shiftL, false);
    EXPECT_EQ(presses.back().first & (kControlMask | kShiftMask), kControlMask)
        << "Shift turned the paste into another chord";
}

} // namespace
} // namespace wf

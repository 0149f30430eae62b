/*
 * Tests hotkeys from three sides: turning key codes and modifiers into text or into a verdict on a
 * recorded press, registering a hotkey through a grabber, and recording one from the user's key
 * presses. Presses arrive with event flags, while a Hotkey keeps a different modifier mask, and
 * HotkeyRecording::interpret converts the first into the second. The recorder offers a usable
 * candidate to a callback and stores it in Settings if the callback accepts. HotkeyCenter is
 * tested on its own with a fake grabber.
 */
#include "core/base/notification_center.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/input/hotkey.h"
#include "core/input/key_event.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using Kind = HotkeyRecording::Kind;
// These flags turn into other bits in a Hotkey: M into 0x100, shown as Ctrl; S into 0x200, Shift;
// O into 0x800, Alt; C into 0x1000, shown as Super. So M | O becomes 0x100 + 0x800 = 2304.
constexpr std::uint64_t S = key_flag::shift, C = key_flag::control, O = key_flag::option,
                        M = key_flag::command;

TEST(HotkeyTest, DisplayStringFollowsThePortableOrder)
{
    struct Case {
        Hotkey hotkey;
        const char* text;
    };
    // Modifiers are written in the order Ctrl, Alt, Shift, Super, and a key code without a name,
    // such as 105, as # and its number.
    for (const Case& c : {
             Case { { 49, 0x100 | 0x800 }, "Ctrl+Alt+Space" },
             Case { { 105, 0x1000 | 0x200 }, "Shift+Super+#105" },
             Case { { 9, 0x1900 | 0x200 }, "Ctrl+Alt+Shift+Super+V" },
             Case { { 42, 0x800 }, "Alt+\\" },
             Case { { 122, 0x100 }, "Ctrl+F1" },
         })
        EXPECT_EQ(displayString(c.hotkey), c.text);
    EXPECT_EQ(hotkeyKeyNames().size(), 68u);
}

TEST(HotkeyTest, InterpretsRecordedPresses)
{
    struct Case {
        std::uint32_t keyCode;
        std::uint64_t flags;
        HotkeyRecording expected;
    };
    const std::uint64_t capsLock = key_flag::alphaShift;
    // A letter key alone or with just Shift is invalid. Some keys are reserved with M alone but
    // free with a further modifier: 9 with M is refused, 9 with M | S is recorded as 0x300. Caps
    // Lock affects neither the decision nor the stored mask.
    for (const Case& c : {
             Case { 53, 0, { Kind::cancel, {} } },
             Case { 51, 0, { Kind::clear, {} } },
             Case { 117, capsLock, { Kind::clear, {} } },
             Case { 0, 0, { Kind::invalid, {} } },
             Case { 0, S, { Kind::invalid, {} } },
             Case { 0, M, { Kind::reserved, {} } },
             Case { 8, M, { Kind::reserved, {} } },
             Case { 9, M, { Kind::reserved, {} } },
             Case { 7, M, { Kind::reserved, {} } },
             Case { 6, M, { Kind::reserved, {} } },
             Case { 12, M, { Kind::reserved, {} } },
             Case { 13, M, { Kind::reserved, {} } },
             Case { 4, M, { Kind::reserved, {} } },
             Case { 46, M, { Kind::reserved, {} } },
             Case { 9, M | S, { Kind::hotkey, { 9, 0x300 } } },
             Case { 9, C, { Kind::hotkey, { 9, 0x1000 } } },
             Case { 49, O, { Kind::hotkey, { 49, 0x800 } } },
             Case { 49, M | O | capsLock, { Kind::hotkey, { 49, 2304 } } },
             Case { 1, M, { Kind::hotkey, { 1, 0x100 } } },
         })
        EXPECT_EQ(HotkeyRecording::interpret(c.keyCode, c.flags), c.expected)
            << c.keyCode << " " << c.flags;
}

// Holds one hotkey at a time and refuses the one in taken. A refused grab leaves held as it was,
// so a center that fails to release the old hotkey shows up in the test.
struct FakeGrabbing : HotkeyGrabbing {
    bool grab(const Hotkey& hotkey) override
    {
        if (taken && *taken == hotkey)
            return false;
        held = hotkey;
        return true;
    }
    void release() override { held.reset(); }
    std::optional<Hotkey> held;
    std::optional<Hotkey> taken;
};

TEST(HotkeyCenterTest, RegistersReplacesAndRefuses)
{
    FakeGrabbing grabbing;
    int presses = 0;
    {
        // The center lives in an inner block so that its destructor runs while grabbing still
        // exists and can be checked.
        HotkeyCenter center(grabbing);
        center.onTrigger = [&] { ++presses; };
        const Hotkey space { 49, 2304 };
        EXPECT_TRUE(center.registerHotkey(space));
        EXPECT_EQ(grabbing.held, space);
        center.pressed();
        EXPECT_EQ(presses, 1);

        // Each refusal leaves no hotkey at all, even one registered before.
        for (const Hotkey refused : { Hotkey { 0, 0x200 }, Hotkey { 9, 0x100 } }) {
            // Registers anew in each round, since the refusal before it removed the hotkey. As
            // taken is still empty, the refusals are the center's own: Shift alone, then the
            // reserved M with key 9.
            EXPECT_TRUE(center.registerHotkey(space));
            EXPECT_FALSE(center.registerHotkey(refused));
            EXPECT_FALSE(grabbing.held);
            EXPECT_FALSE(center.registered());
        }
        grabbing.taken = Hotkey { 1, 0x1100 };
        EXPECT_FALSE(center.registerHotkey(grabbing.taken));
        EXPECT_FALSE(center.registered());
        center.pressed();
        EXPECT_EQ(presses, 1) << "a press without a registration reached the picker";

        EXPECT_TRUE(center.registerHotkey(Hotkey { 9, 0x300 }));
        // An empty optional removes the hotkey and counts as success. The next registration gives
        // the destructor something to release.
        EXPECT_TRUE(center.registerHotkey(std::nullopt));
        EXPECT_FALSE(grabbing.held);
        EXPECT_TRUE(center.registerHotkey(space));
    }
    EXPECT_FALSE(grabbing.held) << "the registration outlived the center";
}

class HotkeyRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        notifications.observe(kHotkeyDidChange, [this] { ++posts; });
    }
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    int posts = 0;
    bool accept = true;
    std::vector<Hotkey> tried;
    HotkeyRecorder recorder { settings, [this](const Hotkey& h) {
                                 tried.push_back(h);
                                 return accept;
                             } };
};

TEST_F(HotkeyRecorderTest, RecordsAHotkeyAfterMessagesAndStoresIt)
{
    EXPECT_EQ(recorder.title(), L10n::lookup("settings.hotkey.none"));
    recorder.toggle();
    EXPECT_TRUE(recorder.recording());
    EXPECT_EQ(recorder.title(), L10n::lookup("settings.hotkey.recording"));
    // An invalid or reserved press sets a message and keeps recording, so the user can try again
    // at once.
    recorder.keyPressed(0, S);
    EXPECT_EQ(recorder.messageKey(), "settings.hotkey.invalid");
    recorder.keyPressed(8, M);
    EXPECT_EQ(recorder.messageKey(), "settings.hotkey.reserved");
    EXPECT_TRUE(recorder.recording());
    recorder.keyPressed(49, M | O);
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 2304 }));
    EXPECT_EQ(recorder.title(), "Ctrl+Alt+Space");
    EXPECT_EQ(posts, 1);
    recorder.toggle();
    EXPECT_FALSE(recorder.messageKey()) << "a new recording starts without the old message";
}

TEST_F(HotkeyRecorderTest, RefusedCandidateKeepsTheOldHotkey)
{
    settings.setHotkey(Hotkey { 49, 2304 });
    HotkeyRecorder fresh { settings, [](const Hotkey&) { return false; } };
    fresh.toggle();
    // Key 1 with M | S is a usable combination, so it gets as far as the callback. Unlike an
    // invalid press, a refusal there ends the recording.
    fresh.keyPressed(1, M | S);
    EXPECT_EQ(fresh.messageKey(), "settings.hotkey.failed");
    EXPECT_FALSE(fresh.recording());
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 2304 }));
    // The current hotkey recorded again is held by this application and is kept as it is.
    fresh.toggle();
    fresh.keyPressed(49, M | O);
    EXPECT_FALSE(fresh.messageKey());
}

TEST_F(HotkeyRecorderTest, EscapeCancelsAndDeleteClears)
{
    settings.setHotkey(Hotkey { 49, 2304 });
    // Forgets any post caused by the setup above, so the count at the end covers the recorder
    // alone: none for the cancel and one for the clear.
    posts = 0;
    HotkeyRecorder fresh { settings, [](const Hotkey&) { return true; } };
    fresh.toggle();
    fresh.keyPressed(53, 0);
    EXPECT_FALSE(fresh.recording());
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 2304 }));
    fresh.toggle();
    fresh.keyPressed(117, 0);
    EXPECT_FALSE(settings.hotkey());
    EXPECT_FALSE(fresh.hotkey());
    EXPECT_EQ(posts, 1);
    fresh.keyPressed(49, M | O);
    EXPECT_FALSE(settings.hotkey()) << "a key press while not recording changed the hotkey";
}

} // namespace
} // namespace wf

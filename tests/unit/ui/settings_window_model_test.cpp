/*
 * Drives the settings window's model, its hotkey recorder and the tab router with GoogleTest, and
 * checks what they show, store and signal. The model tests share a fixture in which the model and
 * a Settings object sit on one in-memory store. Values go in either through the model, as a
 * control would send them, or straight into the store, as a hand edit would. They are then read
 * back through the model, through Settings or from the raw store. A fake login item and a flag for
 * hotkey acceptance let a test choose success or refusal.
 */
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/input/key_event.h"
#include "core/install/login_item.h"
#include "core/install/update_checking.h"
#include "core/ui/settings_router.h"
#include "core/ui/settings_window_model.h"
#include "support/memory_defaults.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

// Stands in for the system's login item and keeps its state in plain fields, so a test can set up
// a refusal and read the result without touching the machine.
class FakeLoginItem final : public LoginItemService {
public:
    bool enabled = false;
    bool refuse = false;
    bool isEnabled() const override { return enabled; }
    Result<void> registerItem() override
    {
        // The refusal returns before enabled is touched, so a failed registration leaves the
        // earlier state. Unregistering does not look at refuse.
        if (refuse)
            return Error { "read-only folder" };
        enabled = true;
        return {};
    }
    Result<void> unregisterItem() override
    {
        enabled = false;
        return {};
    }
};

// GoogleTest builds a new fixture object for each test, so every test starts with its own store,
// default settings and zeroed counters.
class SettingsWindowModelTest : public ::testing::Test {
protected:
    // Declaration order matters here: members are built from top to bottom, and settings and model
    // are handed the ones above them.
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    FakeLoginItem loginItem;
    bool acceptHotkeys = true;
    // The null pointer leaves the model without an update service, which is why hasUpdates() is
    // false later. The lambda captures this and reads acceptHotkeys at each call, so a test can
    // change the answer after the model is built.
    SettingsWindowModel model { { defaults, settings, &loginItem, nullptr,
        [this](const Hotkey&) { return acceptHotkeys; } } };
    int changes = 0;
    int languageChanges = 0;
    void SetUp() override
    {
        model.changed.connect([this] { ++changes; });
        model.languageChanged.connect([this] { ++languageChanges; });
    }
};

TEST(SettingsTabTest, RawNamesRoundTripAndUnknownNamesAreRefused)
{
    for (const SettingsTab tab : kSettingsTabs)
        EXPECT_EQ(settingsTabFromRaw(rawValue(tab)), tab);
    // Pins one literal name, because the round trip above would still pass if both conversions
    // changed together.
    EXPECT_EQ(settingsTabFromRaw("ignored"), SettingsTab::ignored);
    // Matching is exact: no case folding, no trimming, and the empty name is refused too.
    for (const char* bad : { "", "General", "shortcuts", " general" })
        EXPECT_EQ(settingsTabFromRaw(bad), std::nullopt) << bad;
}

TEST(SettingsRouterTest, KeepsTheSelectionAndSignalsOnlyMoves)
{
    SettingsRouter router;
    int changes = 0;
    router.changed.connect([&] { ++changes; });
    EXPECT_EQ(router.selected(), SettingsTab::general);
    router.select(SettingsTab::shortcut);
    // Selecting the tab that is already selected must stay silent, so two calls give one signal.
    router.select(SettingsTab::shortcut);
    EXPECT_EQ(router.selected(), SettingsTab::shortcut);
    EXPECT_EQ(changes, 1);
}

TEST_F(SettingsWindowModelTest, EmptyStoreShowsEveryDefault)
{
    for (const char* on : { "holdHaptics", "holdRing", "autoPaste", "releaseToPaste",
             "confirmClear", "colorPreview", "ocrEnabled", "keepClipboard" })
        EXPECT_TRUE(model.toggle(on)) << on;
    // An unknown key reads as off instead of failing.
    for (const char* off : { "persistHistory", "autoDeleteSensitive", "noSuchKey" })
        EXPECT_FALSE(model.toggle(off)) << off;
    const std::pair<const char*, std::int64_t> numbers[]
        = { { "holdThresholdMs", 450 }, { "maxItems", 50 }, { "previewChars", 50 },
              { "menuHistoryCount", 20 }, { "menuGroupSize", 10 }, { "menuTitleChars", 20 } };
    for (const auto& [key, value] : numbers)
        EXPECT_EQ(model.number(key), value) << key;
    EXPECT_EQ(model.choice("popupPosition"), "cursor");
    EXPECT_EQ(model.choice("multiPasteSeparator"), "newline");
    EXPECT_EQ(model.choice("sortOrder"), "lastUsed");
    EXPECT_EQ(model.choice("appLanguage"), "");
    EXPECT_TRUE(defaults.snapshot().empty()) << "reading must not write";
}

TEST_F(SettingsWindowModelTest, SwitchesWriteAtOnceAndFollowHandEdits)
{
    model.setToggle("persistHistory", true);
    EXPECT_EQ(defaults.boolean("persistHistory"), true);
    EXPECT_TRUE(settings.persistHistory()) << "the application sees the change at once";
    // Asks for at least one signal, not an exact count.
    EXPECT_GE(changes, 1);

    // A hand edit of the file, and a value of the wrong type, as the application reads them.
    defaults.setValue("holdRing", false);
    EXPECT_FALSE(model.toggle("holdRing"));
    // Text in a boolean's place is not parsed: "no" is ignored and the default, on, applies.
    defaults.setValue("ocrEnabled", std::string("no"));
    EXPECT_TRUE(model.toggle("ocrEnabled"));
}

TEST_F(SettingsWindowModelTest, NumbersAreClampedToTheirControlAndStoredWithTheirType)
{
    struct Case {
        const char* key;
        std::int64_t written;
        std::int64_t shown;
    };
    // Values below the range rise to its minimum and values above it drop to its maximum: 5 items
    // become 10, and 4000 become 1000. The writes also leave both keys checked below in the store,
    // so dereferencing their values is valid.
    for (const Case& c :
        { Case { "holdThresholdMs", 100, 300 }, Case { "holdThresholdMs", 5000, 1500 },
            Case { "maxItems", 5, 10 }, Case { "maxItems", 4000, 1000 },
            Case { "previewChars", 10, 20 }, Case { "menuTitleChars", 60, 50 } }) {
        model.setNumber(c.key, c.written);
        EXPECT_EQ(model.number(c.key), c.shown) << c.key << " " << c.written;
    }
    // The threshold is a double in the file, the counts are integers.
    EXPECT_TRUE(std::holds_alternative<double>(*defaults.value("holdThresholdMs")));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(*defaults.value("maxItems")));
}

TEST_F(SettingsWindowModelTest, StepsMoveByTheControlsStepAndStopAtTheEnds)
{
    // One step is 10 for maxItems, so the default 50 gives 60. The step belongs to the control:
    // menuTitleChars moves by 2, from 20 to 22.
    EXPECT_EQ(model.stepped("maxItems", +1), 60);
    model.setNumber("maxItems", 10);
    EXPECT_EQ(model.stepped("maxItems", -1), 10);
    model.setNumber("maxItems", 1000);
    EXPECT_EQ(model.stepped("maxItems", +1), 1000);
    EXPECT_EQ(model.stepped("menuTitleChars", +1), 22);
    EXPECT_EQ(model.stepped("holdThresholdMs", -1), 440);
    // A hand edit beyond the range shows as the application reads it; a step brings it back.
    defaults.setValue("maxItems", std::int64_t { 100000 });
    EXPECT_EQ(model.number("maxItems"), 100000);
    // Reading does not clamp but stepping does: 100000 less one step is still above the range, so
    // the result is the maximum, 1000.
    EXPECT_EQ(model.stepped("maxItems", -1), 1000);
    // A threshold written by hand with a fraction shows in whole milliseconds.
    defaults.setValue("holdThresholdMs", 512.6);
    // Rounded to the nearest whole number; cutting off the fraction would give 512.
    EXPECT_EQ(model.number("holdThresholdMs"), 513);
}

TEST_F(SettingsWindowModelTest, PickersOfferTheirEntriesInOrderAndRefuseOthers)
{
    const auto separators = SettingsWindowModel::choices("multiPasteSeparator");
    // ASSERT stops the test here on a wrong size, so the indexing below cannot run past the end.
    ASSERT_EQ(separators.size(), 4u);
    EXPECT_EQ(separators[2].value, "comma");
    const auto languages = SettingsWindowModel::choices("appLanguage");
    ASSERT_EQ(languages.size(), 8u);
    EXPECT_EQ(languages[0].value, "");
    EXPECT_EQ(languages[5].value, "de");
    EXPECT_EQ(languages[5].label, "Deutsch");

    model.setChoice("sortOrder", "created");
    EXPECT_EQ(settings.sortOrder(), SortOrder::created);
    // Neither the wrong case nor a language outside the list is stored: sortOrder keeps "created",
    // and appLanguage stays absent.
    model.setChoice("sortOrder", "Created");
    model.setChoice("appLanguage", "it");
    EXPECT_EQ(defaults.string("sortOrder"), "created");
    EXPECT_FALSE(defaults.value("appLanguage").has_value());
    // A stored text the application does not know reads as the first entry.
    defaults.setValue("popupPosition", std::string("top"));
    EXPECT_EQ(model.choice("popupPosition"), "cursor");
}

TEST_F(SettingsWindowModelTest, LanguageChangesAreAnnouncedOnceEach)
{
    model.setChoice("appLanguage", "de");
    // Neither a change to another key nor writing the same language again may count as a language
    // change.
    defaults.setValue("maxItems", std::int64_t { 80 });
    defaults.setValue("appLanguage", std::string("de"));
    EXPECT_EQ(languageChanges, 1);
    model.setChoice("appLanguage", "");
    EXPECT_EQ(languageChanges, 2);
    EXPECT_EQ(model.choice("appLanguage"), "");
}

TEST_F(SettingsWindowModelTest, FormatsStartAllOnAndWriteTheOthersInCaseOrder)
{
    for (const ClipKind kind : { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files,
             ClipKind::url, ClipKind::image })
        EXPECT_TRUE(model.kindEnabled(kind));
    model.setKindEnabled(ClipKind::image, false);
    EXPECT_EQ(defaults.string("enabledKinds"), "text,rich,pdf,files,url");
    EXPECT_FALSE(model.kindEnabled(ClipKind::image));
    for (const ClipKind kind :
        { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files, ClipKind::url })
        model.setKindEnabled(kind, false);
    EXPECT_EQ(defaults.string("enabledKinds"), "") << "all off records nothing";
    // Switched on in the order url, text, yet stored as "text,url": the order of the kinds
    // decides, not the order of the clicks.
    model.setKindEnabled(ClipKind::url, true);
    model.setKindEnabled(ClipKind::text, true);
    EXPECT_EQ(defaults.string("enabledKinds"), "text,url");
}

TEST_F(SettingsWindowModelTest, ApplicationListsNormaliseAndNeverDuplicate)
{
    // Typed by hand with stray separators: listed once each.
    defaults.setValue("extraIgnoredApps", std::string(";Gimp,, firefox;\n;Gimp"));
    EXPECT_EQ(model.apps("extraIgnoredApps"), (std::vector<std::string> { "Gimp", "firefox" }));
    // The name is trimmed before it is added, and the whole list is written back one name per
    // line. Capitals sort before small letters, so KeePassXC lands between Gimp and firefox.
    model.addApp("extraIgnoredApps", "  KeePassXC\n");
    EXPECT_EQ(defaults.string("extraIgnoredApps"), "Gimp\nKeePassXC\nfirefox");
    model.addApp("extraIgnoredApps", "Gimp");
    // A name of blanks alone is dropped, just as a duplicate is.
    model.addApp("extraIgnoredApps", "   ");
    EXPECT_EQ(defaults.string("extraIgnoredApps"), "Gimp\nKeePassXC\nfirefox");
    model.removeApp("extraIgnoredApps", "Gimp");
    EXPECT_EQ(
        model.apps("extraIgnoredApps"), (std::vector<std::string> { "KeePassXC", "firefox" }));
    // The other list is separate, and other keys are not lists.
    model.addApp("holdDisabledApps", "Remmina");
    model.addApp("maxItems", "x");
    EXPECT_EQ(defaults.string("holdDisabledApps"), "Remmina");
    EXPECT_FALSE(defaults.value("maxItems").has_value());
}

TEST_F(SettingsWindowModelTest, LaunchAtLoginShowsWhatTheServiceReports)
{
    EXPECT_TRUE(model.hasLaunchAtLogin());
    EXPECT_TRUE(model.setLaunchAtLogin(true));
    EXPECT_TRUE(model.launchAtLogin());
    // The return value is the state after the call, not success: switching off works and returns
    // false.
    EXPECT_FALSE(model.setLaunchAtLogin(false));
    loginItem.refuse = true;
    // Taken after the earlier switches, so the later comparison counts only signals from the
    // refused attempt.
    const int before = changes;
    EXPECT_FALSE(model.setLaunchAtLogin(true)) << "a refused change flips back";
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_GT(changes, before) << "the switch is told to redraw";
    EXPECT_FALSE(model.hasUpdates());
}

TEST_F(SettingsWindowModelTest, RecorderStoresAcceptedHotkeysAndFollowsHandEdits)
{
    HotkeyRecorder& recorder = model.recorder();
    recorder.toggle();
    recorder.keyPressed(49, key_flag::command | key_flag::option); // Ctrl+Alt+Space
    // The command and option flags together are stored as modifiers 0x900, next to key code 49.
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 0x900 }));
    // An accepted hotkey ends the recording by itself, so the next toggle() starts a new one.
    EXPECT_FALSE(recorder.recording());

    acceptHotkeys = false;
    recorder.toggle();
    recorder.keyPressed(40, key_flag::command | key_flag::shift);
    EXPECT_EQ(recorder.messageKey(), "settings.hotkey.failed");
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 0x900 })) << "a refused one keeps the old";

    // The setting removed by other means: the control shows no hotkey.
    defaults.remove("openHotkey");
    EXPECT_EQ(recorder.hotkey(), std::nullopt);
}

} // namespace
} // namespace wf

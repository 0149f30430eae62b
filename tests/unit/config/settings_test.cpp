/*
 * Writes raw values, including out-of-range, wrongly typed and undecodable ones, into an in-memory
 * store and checks what Settings makes of them on reading. The fixture tests share one path: a
 * value goes in under its key, and a typed getter clamps it, decodes it or falls back to a
 * default. Hotkey writes run the other way, through Settings into the store, with a notification
 * counted for each. The SettingsLists tests need no store, as they call static text functions that
 * parse and rebuild lists.
 */
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "support/memory_defaults.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace wf {
namespace {

// Settings is built from the other two members, so they must stay declared above it: members are
// constructed in declaration order and destroyed in reverse. GoogleTest makes a new fixture for
// each test and each parameter, so a stored value cannot leak into the next case.
class SettingsTest : public ::testing::Test {
protected:
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults)
{
    // The wrong-type cases further down expect these same numbers, such as 50 for maxItems, 20 for
    // menuTitleChars and 0.45 for the threshold. Changing a default means changing those tables
    // too.
    EXPECT_EQ(settings.maxItems(), 50);
    EXPECT_EQ(settings.sortOrder(), SortOrder::lastUsed);
    EXPECT_FALSE(settings.persistHistory());
    EXPECT_FALSE(settings.autoDeleteSensitive());
    EXPECT_TRUE(settings.ocrEnabled());
    EXPECT_DOUBLE_EQ(settings.holdThreshold(), 0.45);
    EXPECT_TRUE(settings.holdRing());
    EXPECT_TRUE(settings.holdHaptics());
    EXPECT_TRUE(settings.releaseToPaste());
    EXPECT_TRUE(settings.autoPaste());
    EXPECT_EQ(settings.multiSeparator(), PasteSeparator::newline);
    EXPECT_EQ(settings.popupPosition(), PopupPosition::cursor);
    EXPECT_TRUE(settings.colorPreview());
    EXPECT_TRUE(settings.confirmClear());
    EXPECT_TRUE(settings.keepClipboard());
    EXPECT_EQ(settings.menuHistoryCount(), 20);
    EXPECT_EQ(settings.menuGroupSize(), 10);
    EXPECT_EQ(settings.menuTitleChars(), 20);
    EXPECT_FALSE(settings.hotkey());
}

// The stored value is the store's variant type, so that strings, Booleans, doubles and bytes can
// sit in the same table as integers. The expected value is in the unit of the key, which is MiB
// for maxEntrySizeMiB.
struct IntegerCase {
    const char* key;
    DefaultsValue stored;
    std::int64_t expected;
};

class SettingsIntegerTest : public SettingsTest,
                            public ::testing::WithParamInterface<IntegerCase> { };

TEST_P(SettingsIntegerTest, ClampsStoredIntegersAndFallsBackOnOtherTypes)
{
    const auto& c = GetParam();
    defaults.setValue(c.key, c.stored);
    // Picks the getter by key. A key used in the case table but absent here makes at() throw, so a
    // new setting needs an entry in both. The size getter returns bytes, and shifting right by 20
    // turns them back into MiB: 536870912 >> 20 is 512.
    const std::map<std::string, std::function<std::int64_t()>> read = {
        { "maxItems", [&] { return settings.maxItems(); } },
        { "menuHistoryCount", [&] { return settings.menuHistoryCount(); } },
        { "menuGroupSize", [&] { return settings.menuGroupSize(); } },
        { "menuTitleChars", [&] { return settings.menuTitleChars(); } },
        { "maxEntrySizeMiB", [&] { return settings.maxEntryBytes() >> 20; } },
    };
    EXPECT_EQ(read.at(c.key)(), c.expected);
}

// An integer out of range moves to the nearest bound, so 3 gives 10, while a wrong type gives the
// default, so "200" gives 50. A double is a wrong type even when integral, as 30.0 shows. 1 << 50
// MiB would be 2^70 bytes, too many for 64 bits, so the limit of 512 has to apply before the
// conversion to bytes.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsIntegerTest,
    ::testing::Values(IntegerCase { "maxItems", std::int64_t(3), 10 },
        IntegerCase { "maxItems", std::int64_t(10), 10 },
        IntegerCase { "maxItems", std::int64_t(11), 11 },
        IntegerCase { "maxItems", std::int64_t(100000), 100000 },
        IntegerCase { "maxItems", std::int64_t(-5), 10 },
        IntegerCase { "maxItems", std::string("200"), 50 }, IntegerCase { "maxItems", true, 50 },
        IntegerCase { "maxItems", 30.0, 50 },
        IntegerCase { "menuHistoryCount", std::int64_t(2), 5 },
        IntegerCase { "menuHistoryCount", std::int64_t(99), 50 },
        IntegerCase { "menuHistoryCount", std::int64_t(33), 33 },
        IntegerCase { "menuGroupSize", std::int64_t(99), 30 },
        IntegerCase { "menuGroupSize", std::int64_t(1), 5 },
        IntegerCase { "menuTitleChars", std::int64_t(5), 10 },
        IntegerCase { "menuTitleChars", std::int64_t(51), 50 },
        IntegerCase { "menuTitleChars", Bytes { 1, 2 }, 20 },
        IntegerCase { "maxEntrySizeMiB", std::int64_t(0), 1 },
        IntegerCase { "maxEntrySizeMiB", std::int64_t(100), 100 },
        IntegerCase { "maxEntrySizeMiB", std::int64_t(1) << 50, 512 },
        IntegerCase { "maxEntrySizeMiB", 64.5, 64 }));

struct ThresholdCase {
    DefaultsValue stored;
    double seconds;
};

class SettingsThresholdTest : public SettingsTest,
                              public ::testing::WithParamInterface<ThresholdCase> { };

TEST_P(SettingsThresholdTest, HoldThresholdIsClampedMillisecondsInSeconds)
{
    defaults.setValue("holdThresholdMs", GetParam().stored);
    // Compared with a tolerance of a few units in the last place, since fractions such as 0.3 have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(settings.holdThreshold(), GetParam().seconds);
}

// The range is 300 to 1500 ms, so 100 reads as 0.3 s and 5000 as 1.5 s. Infinity is still a number
// and clamps to the upper bound. NaN compares false with both bounds, so clamping alone would let
// it through; it takes the default instead.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsThresholdTest,
    ::testing::Values(ThresholdCase { 100.0, 0.3 }, ThresholdCase { 300.0, 0.3 },
        ThresholdCase { 800.0, 0.8 }, ThresholdCase { 5000.0, 1.5 },
        ThresholdCase { std::int64_t(800), 0.8 }, ThresholdCase { std::string("abc"), 0.45 },
        ThresholdCase { false, 0.45 },
        ThresholdCase { std::numeric_limits<double>::infinity(), 1.5 },
        // A NaN must not become the hold timer's delay.
        ThresholdCase { std::nan(""), 0.45 }));

TEST_F(SettingsTest, BooleansFallBackToTheirOwnDefaultOnWrongTypes)
{
    // The two settings have opposite defaults, and each stored value would flip its setting if it
    // were converted to a Boolean: "no" to false, 1 to true.
    defaults.setValue("ocrEnabled", std::string("no"));
    defaults.setValue("persistHistory", std::int64_t(1));
    EXPECT_TRUE(settings.ocrEnabled());
    EXPECT_FALSE(settings.persistHistory());
    defaults.setValue("ocrEnabled", false);
    defaults.setValue("persistHistory", true);
    EXPECT_FALSE(settings.ocrEnabled());
    EXPECT_TRUE(settings.persistHistory());

    // Only a stored Boolean is a choice about persistence.
    EXPECT_EQ(settings.persistHistoryStored(), true);
    // persistHistory() would read false both here and after the removal, so only the optional
    // tells a stored false from no choice at all.
    defaults.setValue("persistHistory", std::string("false"));
    EXPECT_EQ(settings.persistHistoryStored(), std::nullopt);
    defaults.remove("persistHistory");
    EXPECT_EQ(settings.persistHistoryStored(), std::nullopt);
}

TEST_F(SettingsTest, EnumerationsMatchRawStringsExactlyElseFirstCase)
{
    defaults.setValue("sortOrder", std::string("created"));
    defaults.setValue("popupPosition", std::string("center"));
    defaults.setValue("multiPasteSeparator", std::string("comma"));
    EXPECT_EQ(settings.sortOrder(), SortOrder::created);
    EXPECT_EQ(settings.popupPosition(), PopupPosition::center);
    EXPECT_EQ(settings.multiSeparator(), PasteSeparator::comma);

    // Three ways to miss: wrong letter case, an integer that must not be taken as an index, and a
    // name that is no separator.
    defaults.setValue("sortOrder", std::string("Created"));
    defaults.setValue("popupPosition", std::int64_t(1));
    defaults.setValue("multiPasteSeparator", std::string("tab"));
    EXPECT_EQ(settings.sortOrder(), SortOrder::lastUsed);
    EXPECT_EQ(settings.popupPosition(), PopupPosition::cursor);
    EXPECT_EQ(settings.multiSeparator(), PasteSeparator::newline);

    EXPECT_EQ(separatorText(PasteSeparator::newline), "\n");
    EXPECT_EQ(separatorText(PasteSeparator::space), " ");
    EXPECT_EQ(separatorText(PasteSeparator::comma), ", ");
    EXPECT_EQ(separatorText(PasteSeparator::none), "");
}

TEST_F(SettingsTest, HotkeyRoundTripsAsJsonDataAndEveryWritePostsTheNotification)
{
    int posts = 0;
    // The count is cumulative and is checked straight after each write, so the notification has to
    // arrive before setHotkey returns.
    notifications.observe(kHotkeyDidChange, [&] { ++posts; });

    // Removing when nothing is stored still tells the shell to re-register.
    settings.setHotkey(std::nullopt);
    EXPECT_EQ(posts, 1);

    settings.setHotkey(Hotkey { 9, 0x100 | 0x800 });
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(settings.hotkey(), (Hotkey { 9, 0x900 }));
    const auto stored = defaults.data("openHotkey");
    ASSERT_TRUE(stored) << "stored as binary data, not as a string";
    // Parses the stored bytes independently of Settings, which pins the saved format. If the two
    // field names changed only in Settings, a round trip would still pass but hotkeys already
    // saved would no longer decode.
    const auto json = nlohmann::json::parse(stored->begin(), stored->end());
    EXPECT_EQ(json.at("keyCode"), 9);
    EXPECT_EQ(json.at("modifiers"), 0x900);

    settings.setHotkey(std::nullopt);
    EXPECT_EQ(posts, 3);
    EXPECT_FALSE(defaults.value("openHotkey"));
}

TEST_F(SettingsTest, UndecodableHotkeyReadsAsNoneAndIsLeftInPlace)
{
    const auto bytes = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    // Both fields must be present as whole numbers that fit 32 unsigned bits: 4294967296 is 2^32,
    // one too many, and 9.5 is not rounded.
    const DefaultsValue undecodable[] = {
        bytes("not json"), bytes("[9, 256]"), bytes(R"({"keyCode": 9})"),
        bytes(R"({"keyCode": -1, "modifiers": 256})"),
        bytes(R"({"keyCode": 4294967296, "modifiers": 256})"),
        bytes(R"({"keyCode": "9", "modifiers": 256})"),
        bytes(R"({"keyCode": 9.5, "modifiers": 256})"), bytes("\xff\xfe"),
        std::string(R"({"keyCode": 9, "modifiers": 256})"), // a string, not data
    };
    for (const auto& value : undecodable) {
        defaults.setValue("openHotkey", value);
        EXPECT_FALSE(settings.hotkey());
        // Reading must not erase or rewrite what it cannot decode.
        EXPECT_EQ(defaults.value("openHotkey"), value);
    }
    // The accepted edges: key code 0 is a real key and not "none", 4294967295 is the largest
    // 32-bit value, and neither field order nor an unknown field matters.
    defaults.setValue("openHotkey", bytes(R"({"modifiers": 4294967295, "keyCode": 0, "x": 1})"));
    EXPECT_EQ(settings.hotkey(), (Hotkey { 0, 0xFFFFFFFF }));
}

TEST(SettingsLists, ParseBundleIDsSplitsAtWhitespaceCommasAndSemicolons)
{
    using Set = std::set<std::string>;
    // The repeated com.a.x collapses because the result is a set. Below, the no-break space and
    // the line separator are two and three UTF-8 bytes long, so each has to be recognised as a
    // whole character.
    EXPECT_EQ(Settings::parseBundleIDs("com.a.x, com.b.y;com.a.x\n\n  com.c.z"),
        (Set { "com.a.x", "com.b.y", "com.c.z" }));
    // Tabs, CR LF, no-break space and line separator are separators too; case is kept.
    EXPECT_EQ(Settings::parseBundleIDs("\tA.b\r\nA.B\xC2\xA0x\xE2\x80\xA8y;;,"),
        (Set { "A.b", "A.B", "x", "y" }));
    // Runs of separators leave no empty identifier behind.
    EXPECT_EQ(Settings::parseBundleIDs(" ,;\n"), Set {});
    EXPECT_EQ(Settings::parseBundleIDs(""), Set {});
}

TEST(SettingsLists, AddingAndRemovingNormaliseTheList)
{
    // Both results start from the same list; removal is not applied to the outcome of adding.
    struct Case {
        std::string_view id;
        std::string_view list;
        std::string added;
        std::string removed;
    };
    // Results are sorted, free of duplicates and joined by newlines, even when the identifier
    // changes nothing. Adding trims first, so "  com.z.app\n" goes in as com.z.app and a blank one
    // adds nothing.
    const Case cases[] = {
        { "  com.z.app\n", "com.b.app,com.a.app", "com.a.app\ncom.b.app\ncom.z.app",
            "com.a.app\ncom.b.app" },
        { "   ", "com.b.app,com.a.app", "com.a.app\ncom.b.app", "com.a.app\ncom.b.app" },
        { "com.a.app", "com.a.app com.b.app", "com.a.app\ncom.b.app", "com.b.app" },
        { "com.x.app", "com.b.app;;com.b.app, com.a.app\n", "com.a.app\ncom.b.app\ncom.x.app",
            "com.a.app\ncom.b.app" },
        // Removing takes the identifier as given: a padded one matches nothing.
        { " com.a.app", "com.a.app", "com.a.app", "com.a.app" },
        { "com.a.app", "", "com.a.app", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Settings::adding(c.id, c.list), c.added) << c.id << " + " << c.list;
        EXPECT_EQ(Settings::removing(c.id, c.list), c.removed) << c.id << " - " << c.list;
    }
}

TEST(SettingsLists, EnabledKindsTextRoundTrip)
{
    using Kinds = std::set<ClipKind>;
    // Only commas separate here and names are not trimmed, so " rich" with its space is dropped
    // just like "bogus".
    EXPECT_EQ(
        Settings::kinds("text,,image,bogus, rich"), (Kinds { ClipKind::text, ClipKind::image }));
    EXPECT_EQ(Settings::kinds(""), Kinds {});
    EXPECT_EQ(Settings::kinds(",url,"), Kinds { ClipKind::url });
    // The output order is fixed, whatever order the set was written in.
    EXPECT_EQ(Settings::raw({ ClipKind::image, ClipKind::text }), "text,image");
    EXPECT_EQ(Settings::raw({}), "");
    const Kinds all { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files, ClipKind::url,
        ClipKind::image };
    EXPECT_EQ(Settings::raw(all), "text,rich,pdf,files,url,image");
    EXPECT_EQ(Settings::kinds(Settings::raw(all)), all);
}

} // namespace
} // namespace wf

// The settings file (defaults.json) as a user may leave it after a hand edit, read through the
// typed settings, then rewritten by a setting change.

#include "core/base/notification_center.h"
#include "core/config/json_file_defaults.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "fuzz/fuzz_check.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <array>
#include <fstream>

using namespace wf;
namespace fs = std::filesystem;

namespace {

// Every key the settings read, and one the program does not know.
constexpr std::array keys = { settings_key::maxItems, settings_key::sortOrder,
    settings_key::persistHistory, settings_key::autoDeleteSensitive, settings_key::ocrEnabled,
    settings_key::enabledKinds, settings_key::extraIgnoredApps, settings_key::holdDisabledApps,
    settings_key::holdThresholdMs, settings_key::holdRing, settings_key::holdHaptics,
    settings_key::releaseToPaste, settings_key::autoPaste, settings_key::multiPasteSeparator,
    settings_key::popupPosition, settings_key::previewChars, settings_key::colorPreview,
    settings_key::confirmClear, settings_key::menuHistoryCount, settings_key::menuGroupSize,
    settings_key::menuTitleChars, settings_key::appLanguage, settings_key::openHotkey,
    settings_key::guideShown, "a" };

// Reads through the typed getters and checks those with a stated range. The bounds must hold
// whatever the file contains: a stored group size of 1000 may not come out above 30. The calls
// without a check only have to return on odd values.
void readEverySetting(const Settings& settings)
{
    WF_FUZZ_CHECK(settings.maxItems() >= 10);
    const double hold = settings.holdThreshold();
    // A NaN fails this check too, since both comparisons are false for it.
    WF_FUZZ_CHECK(hold >= 0.3 && hold <= 1.5);
    WF_FUZZ_CHECK(settings.menuHistoryCount() >= 5 && settings.menuHistoryCount() <= 50);
    WF_FUZZ_CHECK(settings.menuGroupSize() >= 5 && settings.menuGroupSize() <= 30);
    WF_FUZZ_CHECK(settings.menuTitleChars() >= 10 && settings.menuTitleChars() <= 50);
    (void)settings.sortOrder();
    (void)settings.persistHistory();
    (void)settings.multiSeparator();
    (void)settings.popupPosition();
    (void)settings.hotkey();
    // These two parsers take the raw stored string, so they are called directly; a key that yields
    // no string is parsed as empty text.
    const auto& defaults = settings.defaults();
    (void)Settings::kinds(defaults.string(settings_key::enabledKinds).value_or(""));
    (void)Settings::parseBundleIDs(defaults.string(settings_key::extraIgnoredApps).value_or(""));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static const bool quiet = (log::setSink([](log::Level, std::string_view) {}), true);
    (void)quiet;
    static const TemporaryDirectory root;
    static ManualMainQueue queue;
    const fs::path folder = root / "config";
    // `root` is static and serves every input of the process, so the folder is recreated each
    // time. Files left by an earlier input could otherwise change the result, and a failure would
    // not repeat from its own input.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "defaults.json";
    {
        // The inner block closes the stream, which flushes the bytes to disk before
        // JsonFileDefaults reads the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        WF_FUZZ_CHECK(out.good());
    }

    NotificationCenter notifications;
    std::array<std::optional<DefaultsValue>, keys.size()> before;
    {
        // This instance lives only in the block, so `reread` below is a separate object built
        // after it is gone and cannot share its memory.
        JsonFileDefaults defaults(
            file, queue, queue, JsonFileDefaults::OutsideChanges::reportedByOwner);
        Settings settings(defaults, notifications);
        readEverySetting(settings);
        // Takes the raw values, not the getters' results, and before the change below: an
        // out-of-range number in the file must survive the rewrite as it was, not as a getter
        // would correct it.
        for (std::size_t i = 0; i < keys.size(); ++i)
            before[i] = defaults.value(keys[i]);
        // A change made in the program rewrites the file with every other member kept.
        defaults.setValue("guideShown", true);
    }
    JsonFileDefaults reread(file, queue, queue, JsonFileDefaults::OutsideChanges::reportedByOwner);
    WF_FUZZ_CHECK(reread.boolean("guideShown") == true);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // `guideShown` was just set, so it may differ from its earlier value. The string_view
        // makes this a comparison of text; the array holds plain character pointers, which would
        // compare by address.
        if (keys[i] != std::string_view("guideShown"))
            WF_FUZZ_CHECK(reread.value(keys[i]) == before[i]);
    }
    return 0;
}

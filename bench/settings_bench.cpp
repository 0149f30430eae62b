// The key tap reads the hold threshold and the hold-disabled list on every Ctrl+V, on its own
// thread, straight from the defaults store (settings are never cached).
#include "core/base/notification_center.h"
#include "core/config/json_file_defaults.h"
#include "core/config/settings.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <benchmark/benchmark.h>

namespace wf {
namespace {

struct Fixture {
    TemporaryDirectory folder;
    ManualMainQueue queue;
    JsonFileDefaults defaults { folder / "defaults.json", queue, queue };
    NotificationCenter notifications;
    Settings settings { defaults, notifications };

    Fixture()
    {
        // A realistic file: every key set, a few dozen identifiers in the lists.
        std::string ids;
        for (int i = 0; i < 40; ++i)
            ids += "org.example.app" + std::to_string(i) + "\n";
        defaults.setValue(settings_key::holdDisabledApps, ids);
        defaults.setValue(settings_key::extraIgnoredApps, ids);
        defaults.setValue(settings_key::holdThresholdMs, 600.0);
        defaults.setValue(settings_key::maxItems, std::int64_t(200));
        settings.setHotkey(Hotkey { 9, 0x900 });
    }
};

void BM_HoldThreshold(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.settings.holdThreshold());
}
BENCHMARK(BM_HoldThreshold);

void BM_HoldDisabledAppsParse(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        const auto ids
            = Settings::parseBundleIDs(f.defaults.string(settings_key::holdDisabledApps).value());
        benchmark::DoNotOptimize(ids.contains("org.example.app39"));
    }
}
BENCHMARK(BM_HoldDisabledAppsParse);

// One own write: encode, atomic replace with two fsyncs, signal.
void BM_DefaultsWrite(benchmark::State& state)
{
    Fixture f;
    std::int64_t n = 0;
    for (auto _ : state)
        f.defaults.setValue(settings_key::maxItems, ++n);
}
BENCHMARK(BM_DefaultsWrite)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wf

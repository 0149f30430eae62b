// The key tap's own cost per event (CPU, no X server): a key that is not V, and the decision on
// a fresh Ctrl+V press. The X11 grab only ever hands the tap V events, so the first figure is
// the cost the tap would add to every other key of a session if it saw them all.
#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/input/hotkey_tap.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <benchmark/benchmark.h>

namespace wf {
namespace {

class IdleSource : public KeyEventSource {
public:
    bool start(KeyEventSink&) override { return true; }
    std::string threadName() const override { return "bench"; }
    TaskHandle after(Duration, std::function<void()>) override
    {
        return TaskHandle(std::make_shared<std::atomic<bool>>(false));
    }
};

struct Fixture {
    MemoryDefaults defaults { { { settings_key::holdDisabledApps,
        std::string("org.keepassxc.KeePassXC 1Password Bitwarden") } } };
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    ManualMainQueue queue;
    IdleSource source;
    HotkeyTap tap { settings, source, queue, [] {},
        [] { return std::optional<std::string>("org.example.Editor"); }, std::string("Wrenfold") };
};

void BM_TapPassesAKeyThatIsNotV(benchmark::State& state)
{
    Fixture f;
    const KeyEvent key { KeyEvent::Type::keyDown, 8, key_flag::command };
    for (auto _ : state)
        benchmark::DoNotOptimize(f.tap.handle(key));
}
BENCHMARK(BM_TapPassesAKeyThatIsNotV);

// A whole short press: the exclusion check (front application, "holdDisabledApps" read and
// parsed), the decision, the hold timer and the main-thread hand-offs.
void BM_TapShortPress(benchmark::State& state)
{
    Fixture f;
    const KeyEvent down { KeyEvent::Type::keyDown, kKeyCodeV, key_flag::command };
    const KeyEvent up { KeyEvent::Type::keyUp, kKeyCodeV, key_flag::command };
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.tap.handle(down));
        benchmark::DoNotOptimize(f.tap.handle(up));
        state.PauseTiming();
        f.queue.runUntilIdle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TapShortPress);

} // namespace
} // namespace wf

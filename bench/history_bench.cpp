// Hot paths of clipboard capture: secret detection of every captured text, the five-times-a-second
// poll when nothing changed, and recording one text into a full history. The targets are medians:
// run with --benchmark_repetitions=10 --benchmark_report_aggregates_only=true.

#include "core/base/notification_center.h"
#include "core/base/unicode_text.h"
#include "core/history/clip_preview.h"
#include "core/history/clipboard_store.h"
#include "core/history/sensitive_text.h"
#include "core/history/text_recognizing.h"
#include "support/header_only_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace wf {
namespace {

// Ordinary prose, cut to `chars` characters.
std::string prose(std::size_t chars)
{
    static const std::string sentence
        = "The quarterly report is attached; please review sections 3 and 4 before Friday's "
          "meeting at 10:30. Numbers changed since the draft, mostly in the regional totals. ";
    std::string out;
    while (out.size() < chars)
        out += sentence;
    out.resize(chars);
    return out;
}

// Prose that contains the literal beginnings of the token patterns ("gh", "sk-", "eyJ",
// "SG." …) without being a secret, so every regular expression runs over the whole text.
std::string proseWithNearMisses(std::size_t chars)
{
    static const std::string sentence
        = "Light through high windows; ask-me later about eyJunk and SG.x notes, npm_ and xox "
          "mentions, AKIA or AIza words, glpat- and rk_live_ labels in the github_pat_ docs. ";
    std::string out;
    while (out.size() < chars)
        out += sentence;
    out.resize(chars);
    return out;
}

void detect(benchmark::State& state, const std::string& text)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveText::detect(text));
}

void BM_DetectProse(benchmark::State& state)
{
    detect(state, prose(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DetectProse)->Arg(200)->Arg(4000);

void BM_DetectNearMisses(benchmark::State& state)
{
    detect(state, proseWithNearMisses(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_DetectNearMisses)->Arg(200)->Arg(4000);

// Korean prose: Hangul syllables are counted without ICU's break iterator too.
void BM_DetectKorean(benchmark::State& state)
{
    const std::string sentence
        = "회의는 금요일 오전 열 시로 옮겨졌습니다. 보고서를 미리 읽어 주세요. ";
    std::string text;
    while (text::graphemeCount(text) + 40 < static_cast<std::size_t>(state.range(0)))
        text += sentence;
    text = text::graphemePrefix(text, static_cast<std::size_t>(state.range(0)));
    detect(state, text);
}
BENCHMARK(BM_DetectKorean)->Arg(200)->Arg(4000);

// Text whose letters carry combining marks falls back to the full cluster algorithm.
void BM_DetectDecomposed(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += i % 5 == 4 ? " " : "e\xCC\x81";
    detect(state, text);
}
BENCHMARK(BM_DetectDecomposed)->Arg(200)->Arg(4000);

void BM_DetectToken(benchmark::State& state)
{
    detect(state, "Zx9Qw2Lm7Rt4Vb8Np3Hs6Kd1Jf5Gc0Ye2Ua7Io9P");
}
BENCHMARK(BM_DetectToken);

void BM_DetectLongText(benchmark::State& state)
{
    // Beyond 4000 characters only the private-key test runs; it must stay linear.
    detect(state, prose(static_cast<std::size_t>(state.range(0))));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DetectLongText)->Arg(100'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// A one-line row of a huge text: the tray menu and the command line list every entry this way,
// on the main thread. Lines every 100 characters so that line feeds are replaced too.
void BM_PreviewLongText(benchmark::State& state)
{
    std::string text = prose(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 99; i < text.size(); i += 100)
        text[i] = '\n';
    ClipItem item;
    item.content = ClipContent::text(std::move(text));
    for (auto _ : state)
        benchmark::DoNotOptimize(preview(item, 80));
}
BENCHMARK(BM_PreviewLongText)->Arg(1000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// A secret's mask reads its first line: here one line of the whole text.
void BM_MaskLongLine(benchmark::State& state)
{
    const std::string text = "sk-" + prose(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SensitiveText::mask(text));
}
BENCHMARK(BM_MaskLongLine)->Arg(1000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// A store over the in-memory doubles, holding `entries` texts.
struct StoreFixture {
    explicit StoreFixture(std::size_t entries)
    {
        defaults.setValue("maxItems", static_cast<std::int64_t>(entries));
        store = std::make_unique<ClipboardStore>(
            pasteboard, settings, codec,
            [] {
                return ClipboardStore::FrontApp { "org.example.Editor", "Editor" };
            },
            queue, queue, recognizer, nullptr);
        for (std::size_t i = 0; i < entries; ++i)
            store->add(ClipContent::text("history entry number " + std::to_string(i)), "Editor");
    }

    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    MemoryPasteboard pasteboard;
    HeaderOnlyImageCodec codec;
    ManualMainQueue queue;
    SilentTextRecognizer recognizer;
    std::unique_ptr<ClipboardStore> store;
};

void BM_PollWithoutChange(benchmark::State& state)
{
    StoreFixture fixture(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        fixture.store->poll();
    if (fixture.pasteboard.dataReadCount() != 0)
        state.SkipWithError("a poll without change read clipboard data");
}
BENCHMARK(BM_PollWithoutChange)->Arg(50)->Arg(10'000);

// With "autoDeleteSensitive" on every poll walks the list looking for expired secrets.
void BM_PollWithoutChangeAutoDelete(benchmark::State& state)
{
    StoreFixture fixture(static_cast<std::size_t>(state.range(0)));
    fixture.defaults.setValue("autoDeleteSensitive", true);
    for (auto _ : state)
        fixture.store->poll();
}
BENCHMARK(BM_PollWithoutChangeAutoDelete)->Arg(50)->Arg(10'000);

// Recording one new text into a full 10,000-entry history: merge check, secret detection,
// insertion, ordering and trimming of the oldest entry.
void BM_AddTextToFullHistory(benchmark::State& state)
{
    StoreFixture fixture(10'000);
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto content = ClipContent::text(prose(200) + std::to_string(n++));
        state.ResumeTiming();
        fixture.store->add(std::move(content), "Editor");
    }
}
BENCHMARK(BM_AddTextToFullHistory)->Unit(benchmark::kMicrosecond);

// The same through the clipboard: another program copies, one poll records it.
void BM_CaptureTextIntoFullHistory(benchmark::State& state)
{
    StoreFixture fixture(10'000);
    std::size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.pasteboard.copyTextFromOtherApp(prose(200) + std::to_string(n++));
        state.ResumeTiming();
        fixture.store->poll();
    }
}
BENCHMARK(BM_CaptureTextIntoFullHistory)->Unit(benchmark::kMicrosecond);

// Re-copying an entry from the bottom of the history moves it to the top.
void BM_RecopyOldestOfFullHistory(benchmark::State& state)
{
    StoreFixture fixture(10'000);
    for (auto _ : state) {
        const auto oldest = fixture.store->items().back().content;
        fixture.store->add(oldest, "Editor");
    }
}
BENCHMARK(BM_RecopyOldestOfFullHistory)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wf

// The picker's search while the user types: `PopupModel::filtered` over large histories of
// 200-character texts with 3-character queries. Targets: 10,000 entries ≤ 5 ms, 100,000 ≤ 50 ms.
// Run a Release build with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true.
//
//   BM_FilterTyping       a new query over an unchanged history (folded texts cached): each key
//                         press in the search field
//   BM_FilterTypingRowsOnly  the same, read as a list view reads it (count and rows by index,
//                         without copying the matching entries)
//   BM_FilterFirstSearch  the first search of a new model: every entry folded once (texts with
//                         accented words, and plain ASCII texts, which fold without ICU)
//   BM_FilterAfterPin     a pin flipped (the store re-sorts and announces), then the same query
//                         again: the cache re-checks every entry and folds nothing new
//   BM_PinOnly            the store's share of BM_FilterAfterPin
//   BM_FilterByTheRule    the rule written out with text::containsIgnoringCase per entry, for
//                         comparison (what each key press would cost without the cache)

#include "core/base/notification_center.h"
#include "core/base/unicode_text.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/persistence/history_persistence.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_store.h"
#include "support/header_only_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace wf {
namespace {

// Hands the store a ready-made history at restore, which is much faster than recording 100,000
// copies one by one.
class PreparedHistory : public HistoryPersistence {
public:
    explicit PreparedHistory(std::vector<StoredItem> items)
        : m_items(std::move(items))
    { }
    Result<void> save(std::vector<StoredItem>) override { return {}; }
    std::vector<StoredItem> load() override { return m_items; }
    void wipe() override { }

private:
    std::vector<StoredItem> m_items;
};

// Distinct 200-character texts of mixed-case words, from a fixed seed; with `accented`, a few
// words are accented (nearly every text then has one), else all are plain ASCII.
std::vector<StoredItem> texts(std::size_t count, bool accented = true)
{
    static const char* words[] = { "report", "Quarter", "meeting", "café", "Résumé", "total",
        "north", "SOUTH", "draft", "review", "section", "number", "changed", "regional", "Friday",
        "note", "order", "invoice", "straße", "address", "phone", "ticket", "deploy", "branch",
        "commit", "merge", "portal", "sport", "export", "import" };
    std::mt19937 random(42);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    auto isAscii = [](std::string_view w) {
        return std::all_of(w.begin(), w.end(), [](char c) { return c >= 0; });
    };
    std::vector<StoredItem> items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Words take at most two bytes per character: 400 bytes hold 200 characters.
        std::string text = std::to_string(i);
        while (text.size() < 400) {
            const char* word = words[pick(random)];
            if (accented || isAscii(word))
                text += std::string(" ") + word;
        }
        StoredItem item;
        item.kind = StoredItem::Kind::text;
        item.text = text::graphemePrefix(text, 200);
        item.source = i % 3 == 0 ? "Terminal" : "Mail";
        item.createdSeq = item.usedSeq = static_cast<std::int64_t>(count - i);
        items.push_back(std::move(item));
    }
    return items;
}

struct Harness {
    explicit Harness(std::size_t count, bool accented = true)
        : history(texts(count, accented))
    {
        defaults.setValue(settings_key::persistHistory, true);
        defaults.setValue(settings_key::maxItems, static_cast<std::int64_t>(count));
        defaults.setValue(settings_key::ocrEnabled, false);
        store.restore();
        model = std::make_unique<PopupModel>(store, snippets, pasteboard, queue);
    }

    ManualMainQueue queue;
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    MemoryPasteboard pasteboard;
    HeaderOnlyImageCodec codec;
    SilentTextRecognizer recognizer;
    PreparedHistory history;
    ClipboardStore store { pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; },
        queue, queue, recognizer, &history };
    SnippetStore snippets { std::nullopt, queue };
    std::unique_ptr<PopupModel> model;
};

// Three-character queries: frequent, rare, accented and absent.
const std::vector<std::string> kQueries = { "ort", "CAF", "sum", "zqx", "aße", "ick" };

void BM_FilterTyping(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0, matches = 0;
    h.model->setQuery("warm");
    benchmark::DoNotOptimize(h.model->filtered());
    for (auto _ : state) {
        h.model->setQuery(kQueries[i++ % kQueries.size()]);
        const auto rows = h.model->filtered();
        matches += rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["matches/query"]
        = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FilterTyping)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The same key presses read the way a list view does: row count and rows by index, no copies.
void BM_FilterTypingRowsOnly(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    h.model->setQuery("warm");
    benchmark::DoNotOptimize(h.model->filteredCount());
    for (auto _ : state) {
        h.model->setQuery(kQueries[i++ % kQueries.size()]);
        benchmark::DoNotOptimize(h.model->filteredCount());
        benchmark::DoNotOptimize(h.model->filteredItem(0));
    }
}
BENCHMARK(BM_FilterTypingRowsOnly)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_FilterFirstSearch(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<PopupModel>(h.store, h.snippets, h.pasteboard, h.queue);
        state.ResumeTiming();
        model->setQuery("ort");
        benchmark::DoNotOptimize(model->filtered().data());
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
// Second argument: 1 = texts with accented words, 0 = plain ASCII texts.
BENCHMARK(BM_FilterFirstSearch)
    ->Args({ 10'000, 1 })
    ->Args({ 100'000, 1 })
    ->Args({ 10'000, 0 })
    ->Args({ 100'000, 0 })
    ->Unit(benchmark::kMillisecond);

void BM_FilterAfterPin(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)));
    h.model->setQuery("ort");
    benchmark::DoNotOptimize(h.model->filtered());
    for (auto _ : state) {
        h.store.togglePin(h.store.items().back().id);
        benchmark::DoNotOptimize(h.model->filtered().data());
    }
}
BENCHMARK(BM_FilterAfterPin)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The store's own share of BM_FilterAfterPin: the pin flip and re-sort, no search.
void BM_PinOnly(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        h.store.togglePin(h.store.items().back().id);
}
BENCHMARK(BM_PinOnly)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_FilterByTheRule(benchmark::State& state)
{
    Harness h(static_cast<std::size_t>(state.range(0)));
    const std::string locale = text::currentLocale();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& query = kQueries[i++ % kQueries.size()];
        std::vector<ClipItem> rows;
        for (const ClipItem& item : h.store.items()) {
            if (text::containsIgnoringCase(item.searchText(), query, locale))
                rows.push_back(item);
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_FilterByTheRule)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wf

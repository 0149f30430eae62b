// Saving and loading the encrypted history file: 1,000 ordinary texts, and a full 50 MiB budget.
// Targets: 1,000 texts of 200 characters prepare+save and load within 20 ms each; a full budget
// within 1 s each.

#include "core/history/clip_item.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "support/fixed_key_provider.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <benchmark/benchmark.h>
#include <random>

using namespace wf;

namespace {

// Builds text and image histories in memory and times an encrypted file store writing and reading
// them. The data builders run before the timed loops, so generating random content is not
// measured. One path prepares and saves on each pass; the other saves once and then only loads, so
// both go through the same preparation step. Each run has its own fixture and temporary directory.
std::vector<ClipItem> texts(int count, std::size_t length)
{
    // The fixed seed repeats the same characters on every run, so timings stay comparable; only
    // the ids differ.
    std::mt19937 generator(1);
    const std::string alphabet
        = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,";
    std::vector<ClipItem> items;
    for (int i = 0; i < count; ++i) {
        std::string text(length, ' ');
        // The alphabet has 66 single-byte characters, so length is also the size in bytes. The
        // space occurs twice and is drawn about 2 times in 66.
        for (auto& c : text)
            c = alphabet[generator() % alphabet.size()];
        ClipItem item;
        item.id = Uuid::random();
        item.content = ClipContent::text(std::move(text));
        item.date = TimePoint(std::chrono::seconds(1'700'000'000 + i));
        item.source = "Terminal";
        // Sequence numbers fall along the list: with a count of 1,000, the first item gets 1000
        // and the last gets 1.
        item.createdSeq = item.usedSeq = count - i;
        items.push_back(std::move(item));
    }
    return items;
}

// Ten images of 5 MiB (incompressible bytes, as PNG data is): exactly the 50 MiB budget.
std::vector<ClipItem> fullBudgetOfImages()
{
    std::mt19937_64 generator(2);
    std::vector<ClipItem> items;
    for (int i = 0; i < 10; ++i) {
        // The size follows the store's limit but the count of ten is fixed, so a changed limit
        // also changes the total.
        Bytes png(EncryptedFileHistoryPersistence::maxBinaryBytes);
        for (auto& byte : png)
            byte = static_cast<std::uint8_t>(generator());
        ClipItem item;
        item.id = Uuid::random();
        item.content = ClipContent::image(std::move(png));
        item.createdSeq = item.usedSeq = 10 - i;
        items.push_back(std::move(item));
    }
    return items;
}

// Member order matters: persistence takes the directory, keys and clock, so it is declared last,
// built after them and destroyed before them.
struct Fixture {
    TemporaryDirectory directory;
    ManualMainQueue clock;
    FixedKeyProvider keys;
    EncryptedFileHistoryPersistence persistence { directory / "app" / "history.bin", keys, clock };
};

void prepareAndSave(benchmark::State& state, const std::vector<ClipItem>& items)
{
    Fixture fixture;
    for (auto _ : state) {
        // Preparing inside the loop makes it part of the measured time.
        auto records = EncryptedFileHistoryPersistence::prepare(
            items, EncryptedFileHistoryPersistence::maxTotalBytes);
        if (!fixture.persistence.save(records))
            state.SkipWithError("save failed");
    }
}

void load(benchmark::State& state, const std::vector<ClipItem>& items)
{
    Fixture fixture;
    const auto records = EncryptedFileHistoryPersistence::prepare(
        items, EncryptedFileHistoryPersistence::maxTotalBytes);
    if (!fixture.persistence.save(records)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = fixture.persistence.load();
        // Compared with the prepared records, not the items passed in, because preparation works
        // to a byte budget.
        if (loaded.size() != records.size())
            state.SkipWithError("load gave a different count");
        benchmark::DoNotOptimize(loaded);
    }
}

void BM_PrepareAndSave_1000Texts(benchmark::State& state)
{
    prepareAndSave(state, texts(1000, 200));
}
void BM_Load_1000Texts(benchmark::State& state)
{
    load(state, texts(1000, 200));
}
void BM_PrepareAndSave_50MiBImages(benchmark::State& state)
{
    prepareAndSave(state, fullBudgetOfImages());
}
void BM_Load_50MiBImages(benchmark::State& state)
{
    load(state, fullBudgetOfImages());
}
// The budget filled with text instead: 50 texts of 1 MiB.
void BM_PrepareAndSave_50MiBTexts(benchmark::State& state)
{
    // 1 << 20 is 1,048,576 characters of one byte each, so 50 texts hold 52,428,800 bytes.
    prepareAndSave(state, texts(50, 1 << 20));
}
void BM_Load_50MiBTexts(benchmark::State& state)
{
    load(state, texts(50, 1 << 20));
}

} // namespace

BENCHMARK(BM_PrepareAndSave_1000Texts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_1000Texts)->Unit(benchmark::kMillisecond);
// Five fixed iterations replace the library's own choice of count, which bounds the run time of
// the large cases.
BENCHMARK(BM_PrepareAndSave_50MiBImages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load_50MiBImages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PrepareAndSave_50MiBTexts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load_50MiBTexts)->Unit(benchmark::kMillisecond)->Iterations(5);

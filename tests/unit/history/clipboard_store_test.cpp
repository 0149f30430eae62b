#include "core/base/notification_center.h"
#include "core/config/log.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "core/persistence/history_persistence.h"
#include "support/fixed_key_provider.h"
#include "support/header_only_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/temporary_directory.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace wf {
namespace {

using namespace std::chrono_literals;
using Offer = MemoryPasteboard::Offer;

// Keeps every request; the test decides when (and whether) each one completes.
class HeldTextRecognizer : public TextRecognizing {
public:
    struct Request {
        Bytes png;
        Completion completion;
    };
    void recognize(const Bytes& png, Completion completion) override
    {
        requests.push_back({ png, std::move(completion) });
    }
    std::vector<Request> requests;
};

// The history file in memory: remembers every save; can be made to fail.
class MemoryHistoryPersistence : public HistoryPersistence {
public:
    Result<void> save(std::vector<StoredItem> items) override
    {
        ++saveCalls;
        if (failSaves)
            return Error { "key store locked" };
        stored = items;
        return {};
    }
    std::vector<StoredItem> load() override
    {
        ++loadCalls;
        return stored;
    }
    void wipe() override
    {
        ++wipeCalls;
        stored.clear();
    }
    std::vector<StoredItem> stored;
    bool failSaves = false;
    int saveCalls = 0;
    int loadCalls = 0;
    int wipeCalls = 0;
};

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

const std::string kSecret = "sk-abcdefghij0123456789XYZ";

StoredItem record(StoredItem::Kind kind, std::optional<std::string> text, TimePoint date,
    bool pinned, std::int64_t createdSeq, std::int64_t usedSeq)
{
    StoredItem item;
    item.kind = kind;
    item.text = std::move(text);
    item.date = date;
    item.pinned = pinned;
    item.createdSeq = createdSeq;
    item.usedSeq = usedSeq;
    return item;
}

class ClipboardStoreTest : public testing::Test {
protected:
    ClipboardStoreTest()
    {
        pasteboard.setClock(queue);
        resetStore();
    }

    void resetStore(HistoryPersistence* withPersistence = nullptr)
    {
        store.reset();
        store = std::make_unique<ClipboardStore>(
            pasteboard, settings, codec, [this] { return front; }, queue, queue, recognizer,
            withPersistence);
    }

    // Another program copies, and the store's next poll runs.
    void copy(Offer offer)
    {
        pasteboard.copyFromOtherApp(std::move(offer));
        store->poll();
    }
    void copyText(const std::string& text) { copy({ .string = text }); }

    // Pins the entry whose search text is `text`.
    void pin(const std::string& text)
    {
        for (const auto& item : store->items()) {
            if (item.searchText() == text && !item.pinned) {
                store->togglePin(item.id);
                return;
            }
        }
        FAIL() << "no unpinned entry " << text;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& item : store->items())
            out.push_back(item.searchText());
        return out;
    }

    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    MemoryPasteboard pasteboard;
    HeaderOnlyImageCodec codec;
    ManualMainQueue queue;
    HeldTextRecognizer recognizer;
    MemoryHistoryPersistence persistence;
    ClipboardStore::FrontApp front { "org.example.Editor", "Editor" };
    std::unique_ptr<ClipboardStore> store;
};

// ---- Capture ------------------------------------------------------------------------------

TEST_F(ClipboardStoreTest, WhatIsOnTheClipboardAtStartIsNotRecorded)
{
    pasteboard.copyTextFromOtherApp("from before");
    resetStore();
    store->poll();
    EXPECT_TRUE(store->items().empty());
    copyText("after");
    EXPECT_EQ(texts(), std::vector<std::string> { "after" });
    EXPECT_EQ(store->items()[0].source, "Editor");
}

TEST_F(ClipboardStoreTest, PollWithoutChangeReadsNoClipboardData)
{
    copyText("one");
    pasteboard.resetReadCounts();
    for (int i = 0; i < 5; ++i)
        store->poll();
    EXPECT_EQ(pasteboard.dataReadCount(), 0);
    EXPECT_EQ(pasteboard.typesReadCount(), 0);
    EXPECT_EQ(store->items().size(), 1u);
}

// The application polls on its timer and also when the X11 clipboard reports a change.
TEST_F(ClipboardStoreTest, TimerAndChangeSignalRecordEachChangeOnce)
{
    int changes = 0;
    store->itemsChanged.connect([&] { ++changes; });
    store->start();
    pasteboard.copyTextFromOtherApp("a");
    store->poll(); // the change signal
    queue.advance(1s); // five timer ticks
    store->poll();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(store->items().size(), 1u);
    const auto firstUse = store->items()[0].usedSeq;

    pasteboard.copyTextFromOtherApp("b");
    queue.advance(200ms);
    store->poll();
    EXPECT_EQ(texts(), (std::vector<std::string> { "b", "a" }));
    EXPECT_EQ(store->items()[1].usedSeq, firstUse);

    // After the store is gone its timer does nothing.
    store.reset();
    pasteboard.copyTextFromOtherApp("c");
    queue.advance(1s);
}

// Where the clipboard announces its changes, the store records them without polling and keeps
// no timer unless something is due at a time.
class AnnouncingStoreTest : public ClipboardStoreTest {
protected:
    AnnouncingStoreTest()
    {
        pasteboard.setAnnouncesChanges(true);
        resetStore();
        store->start();
        queue.runUntilIdle();
    }

    bool timerRuns() const { return queue.repeatingCount() > 0; }
};

TEST_F(ClipboardStoreTest, OnlyAClipboardThatAnnouncesNothingIsPolledWhileIdle)
{
    for (const bool announces : { false, true }) {
        pasteboard.setAnnouncesChanges(announces);
        resetStore();
        store->start();
        queue.advance(1s);
        EXPECT_EQ(queue.repeatingCount(), announces ? 0u : 1u) << announces;
    }
}

TEST_F(AnnouncingStoreTest, AnnouncedChangeIsRecordedOnceOutsideTheAnnouncement)
{
    int changes = 0;
    store->itemsChanged.connect([&] { ++changes; });
    pasteboard.copyTextFromOtherApp("a");
    EXPECT_TRUE(store->items().empty()) << "read inside the platform's clipboard handling";
    queue.runUntilIdle();
    EXPECT_EQ(texts(), std::vector<std::string> { "a" });
    store->poll();
    queue.advance(10s);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(queue.pendingCount(), 0u) << "an idle store schedules nothing";

    // An announcement still queued when the store goes does nothing.
    pasteboard.copyTextFromOtherApp("b");
    store.reset();
    queue.runUntilIdle();
}

TEST_F(AnnouncingStoreTest, ReadPolicyAsksForWhatARecordingWouldRead)
{
    using T = PasteboardType;
    const auto wanted = [&] {
        const auto& policy = pasteboard.readPolicy();
        return policy.readsAt(queue.now()) ? policy.wanted : std::vector<T> {};
    };
    const std::vector<std::pair<std::string, std::vector<T>>> cases {
        { "", {} },
        { "text", { T::string } },
        { "rich", { T::string, T::rtf } },
        { "pdf", { T::string, T::pdf } },
        { "image,url", { T::png, T::tiff, T::url } },
        { "files,image,text,rich,pdf,url",
            { T::fileURL, T::png, T::tiff, T::string, T::url, T::rtf, T::pdf } },
    };
    for (const auto& [kinds, expected] : cases) {
        defaults.setValue("enabledKinds", kinds);
        store->settingsDidChange();
        EXPECT_EQ(wanted(), expected) << kinds;
    }
    defaults.remove("enabledKinds");
    defaults.setValue("maxEntrySizeMiB", std::int64_t(3));
    store->settingsDidChange();
    EXPECT_EQ(wanted().size(), 7u) << "every kind when unset";
    EXPECT_EQ(pasteboard.readPolicy().maxBytes, 3u << 20);
    EXPECT_EQ(pasteboard.readPolicy().markerTypes.size(), kMarkerTypes.size());

    // Nothing while a copy would be held back before its data is read.
    front = { "KeePassXC", "KeePassXC" };
    store->frontAppDidChange();
    EXPECT_TRUE(wanted().empty()) << "ignored application in front";
    front = { "org.example.Editor", "Editor" };
    store->frontAppDidChange();
    store->pauseRecording(1);
    EXPECT_TRUE(wanted().empty()) << "paused";
    queue.setNow(queue.now() + 61s); // the pause is over before the tick ends it
    EXPECT_EQ(wanted().size(), 7u);

    store.reset();
    EXPECT_TRUE(wanted().empty()) << "the store is gone";
}

// What the policy leaves unread is never recorded: an offer read while an ignored application
// was in front stays unrecorded, and the read happens once per change, not once per look.
TEST_F(AnnouncingStoreTest, EachChangeIsReadOnceUnderThePolicyOfItsMoment)
{
    pasteboard.resetReadCounts();
    pasteboard.copyFromOtherApp({ .string = "styled", .rtf = Bytes { '{', '}' } });
    queue.runUntilIdle();
    store->poll();
    EXPECT_EQ(pasteboard.typesReadCount(), 1);
    EXPECT_EQ(pasteboard.dataReadCount(), 7) << "each wanted representation once";
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].content.kind(), ClipKind::rich);

    front = { "KeePassXC", "KeePassXC" };
    store->frontAppDidChange();
    pasteboard.resetReadCounts();
    pasteboard.copyTextFromOtherApp("vault secret");
    front = { "org.example.Editor", "Editor" };
    store->frontAppDidChange();
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.dataReadCount() + pasteboard.typesReadCount(), 0);
    EXPECT_EQ(store->items().size(), 1u);
}

TEST_F(AnnouncingStoreTest, ATimedPauseRunsTheTimerUntilItEnds)
{
    store->pauseRecording(std::nullopt);
    EXPECT_FALSE(timerRuns()) << "a pause without an end waits for a resume";
    store->pauseRecording(1);
    EXPECT_TRUE(timerRuns());
    pasteboard.copyTextFromOtherApp("while paused");
    queue.advance(59'999ms);
    EXPECT_TRUE(store->recordingPause());
    queue.advance(200ms);
    EXPECT_FALSE(store->recordingPause());
    EXPECT_FALSE(timerRuns());
    EXPECT_TRUE(store->items().empty());

    store->pauseRecording(1);
    store->setRecordingPause(std::nullopt);
    EXPECT_FALSE(timerRuns());
}

TEST_F(AnnouncingStoreTest, ASecretExpiresOnTimeThenTheTimerStops)
{
    defaults.setValue("autoDeleteSensitive", true);
    store->settingsDidChange();
    EXPECT_FALSE(timerRuns());
    pasteboard.copyTextFromOtherApp(kSecret);
    queue.runUntilIdle();
    EXPECT_TRUE(timerRuns());

    // A pinned secret never expires: nothing to wait for.
    store->togglePin(store->items()[0].id);
    queue.runUntilIdle();
    EXPECT_FALSE(timerRuns());
    store->togglePin(store->items()[0].id);
    queue.runUntilIdle();
    EXPECT_TRUE(timerRuns());

    pasteboard.copyTextFromOtherApp("note");
    queue.advance(59'999ms);
    EXPECT_EQ(texts(), (std::vector<std::string> { "note", kSecret }));
    queue.advance(1ms);
    EXPECT_EQ(texts(), std::vector<std::string> { "note" });
    EXPECT_FALSE(timerRuns());
}

TEST_F(AnnouncingStoreTest, TurningAutoDeleteOnOrOffStartsOrStopsTheTimer)
{
    pasteboard.copyTextFromOtherApp(kSecret);
    queue.runUntilIdle();
    EXPECT_FALSE(timerRuns());

    defaults.setValue("autoDeleteSensitive", true);
    store->settingsDidChange();
    EXPECT_TRUE(timerRuns());
    queue.advance(1s); // the first tick gives the secret its 60 s
    defaults.setValue("autoDeleteSensitive", false);
    store->settingsDidChange();
    EXPECT_FALSE(timerRuns());
    queue.advance(120s);
    EXPECT_EQ(store->items().size(), 1u);

    defaults.setValue("autoDeleteSensitive", true);
    store->settingsDidChange();
    queue.advance(120s);
    EXPECT_TRUE(store->items().empty());
    EXPECT_FALSE(timerRuns());
}

// ---- The clipboard kept when its owner quits --------------------------------------------

TEST_F(AnnouncingStoreTest, AClipboardLeftWithoutOwnerGetsTheRecordedCopyBackWhole)
{
    EXPECT_TRUE(pasteboard.keepsClipboard());
    const Offer styled { .string = "bold words", .rtf = bytes("{\\rtf1 {\\b bold} words}") };
    pasteboard.copyFromOtherApp(styled);
    queue.runUntilIdle();
    ASSERT_EQ(store->items().size(), 1u);
    const auto used = store->items()[0].usedSeq;
    const auto count = pasteboard.changeCount();

    pasteboard.ownerQuits();
    EXPECT_EQ(pasteboard.offer(), Offer {}) << "written inside the platform's announcement";
    queue.runUntilIdle();
    EXPECT_EQ(pasteboard.offer(), styled);
    EXPECT_NE(pasteboard.changeCount(), count);
    // Offered again, not used again, and not taken for a new copy.
    store->poll();
    queue.runUntilIdle();
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].usedSeq, used);
}

TEST_F(AnnouncingStoreTest, NothingOutsideTheHistoryIsOfferedAgain)
{
    struct Case {
        const char* name;
        std::function<void()> lastCopy;
    };
    const std::vector<Case> cases {
        { "keepClipboard off",
            [&] {
                defaults.setValue("keepClipboard", false);
                store->settingsDidChange();
                EXPECT_FALSE(pasteboard.keepsClipboard());
                pasteboard.copyTextFromOtherApp("kept only in the history");
            } },
        { "copied while paused",
            [&] {
                store->pauseRecording(std::nullopt);
                pasteboard.copyTextFromOtherApp("never recorded");
            } },
        { "marked transient",
            [&] {
                pasteboard.copyFromOtherApp(
                    { .string = "one-time code", .extraTypes = { kTransientType } });
            } },
        { "removed from the history",
            [&] {
                pasteboard.copyTextFromOtherApp(kSecret);
                queue.runUntilIdle();
                store->remove(store->items()[0].id);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setValue("keepClipboard", true);
        resetStore();
        store->start();
        pasteboard.copyTextFromOtherApp("recorded earlier");
        queue.runUntilIdle();
        c.lastCopy();
        queue.runUntilIdle();
        pasteboard.ownerQuits();
        queue.runUntilIdle();
        EXPECT_EQ(pasteboard.offer(), Offer {});
    }
}

struct CaptureCase {
    const char* name;
    Offer offer;
    std::optional<ClipContent> expected; // nullopt: nothing recorded
    std::optional<std::string> enabledKinds = std::nullopt;
};

class CaptureTest : public ClipboardStoreTest, public testing::WithParamInterface<CaptureCase> { };

TEST_P(CaptureTest, RecordsTheBestEnabledCandidate)
{
    const auto& c = GetParam();
    if (c.enabledKinds)
        defaults.setValue("enabledKinds", *c.enabledKinds);
    copy(c.offer);
    if (!c.expected) {
        EXPECT_TRUE(store->items().empty());
        return;
    }
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].content, *c.expected);
}

const Bytes kRtf = bytes("{\\rtf1 styled}");
const Bytes kPdf = bytes("%PDF-1.7 ...");
const Bytes kPng = HeaderOnlyImageCodec::png(64, 32, 7);

Bytes ofSize(std::size_t size, std::string_view head)
{
    Bytes out(size, 'x');
    std::copy(head.begin(), head.end(), out.begin());
    return out;
}
Bytes truncated(Bytes data, std::size_t size)
{
    data.resize(size);
    return data;
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureTest,
    testing::Values(CaptureCase { "plain text", { .string = "hello" }, ClipContent::text("hello") },
        CaptureCase { "text kept untrimmed", { .string = "  hi\n" }, ClipContent::text("  hi\n") },
        CaptureCase { "blank text", { .string = " \n\t\n" }, std::nullopt },
        CaptureCase {
            "styled text", { .string = "styled", .rtf = kRtf }, ClipContent::rich(kRtf, "styled") },
        CaptureCase { "styled text, rich disabled", { .string = "styled", .rtf = kRtf },
            ClipContent::text("styled"), "text,pdf,files,url,image" },
        CaptureCase { "RTF without plain text", { .rtf = kRtf }, std::nullopt },
        CaptureCase { "nothing enabled", { .string = "hello" }, std::nullopt, "" },
        CaptureCase { "web address",
            { .string = "https://example.org/a", .url = "https://example.org/a" },
            ClipContent::url("https://example.org/a") },
        CaptureCase { "web address, url disabled",
            { .string = "https://example.org/a", .url = "https://example.org/a" },
            ClipContent::text("https://example.org/a"), "text,rich" },
        CaptureCase { "file: URL is no url", { .string = "/tmp/x", .url = "file:///tmp/x" },
            ClipContent::text("/tmp/x") },
        CaptureCase { "URL that does not parse", { .string = "two words", .url = "two words" },
            ClipContent::text("two words") },
        CaptureCase { "files before text",
            { .string = "a.txt", .files = std::vector<std::string> { "/h/a.txt", "/h/b" } },
            ClipContent::files({ "/h/a.txt", "/h/b" }) },
        CaptureCase {
            "image before text", { .string = "caption", .png = kPng }, ClipContent::image(kPng) },
        CaptureCase { "TIFF only, converted", { .tiff = HeaderOnlyImageCodec::tiff(5, 6, 9) },
            ClipContent::image(HeaderOnlyImageCodec::png(5, 6, 9)) },
        CaptureCase { "PNG over 10 MiB, no fallback to TIFF",
            { .png = ofSize(12'000'000, "\x89PNG"), .tiff = HeaderOnlyImageCodec::tiff(5, 6) },
            std::nullopt },
        CaptureCase { "PNG of exactly 10 MiB",
            { .png = HeaderOnlyImageCodec::png(9, 9, 1, 10'485'760 - 50) },
            ClipContent::image(HeaderOnlyImageCodec::png(9, 9, 1, 10'485'760 - 50)) },
        CaptureCase { "empty PNG", { .png = Bytes {} }, std::nullopt },
        CaptureCase { "empty PNG with a TIFF",
            { .png = Bytes {}, .tiff = HeaderOnlyImageCodec::tiff(5, 6, 9) },
            ClipContent::image(HeaderOnlyImageCodec::png(5, 6, 9)) },
        CaptureCase { "truncated PNG with text", { .string = "t", .png = truncated(kPng, 20) },
            ClipContent::text("t") },
        CaptureCase { "broken TIFF", { .tiff = bytes("II*\0") }, std::nullopt },
        CaptureCase { "PDF with its text", { .string = "page text", .pdf = kPdf },
            ClipContent::text("page text") },
        CaptureCase { "PDF alone", { .pdf = kPdf }, ClipContent::pdf(kPdf) },
        CaptureCase {
            "PDF with blank text", { .string = "  ", .pdf = kPdf }, ClipContent::pdf(kPdf) },
        CaptureCase { "PDF over 10 MiB", { .pdf = ofSize(11'000'000, "%PDF") }, std::nullopt },
        CaptureCase { "empty PDF", { .pdf = Bytes {} }, std::nullopt },
        CaptureCase { "text that is not UTF-8", { .string = "caf\xE9 ok" },
            ClipContent::text("caf\xEF\xBF\xBD ok") },
        CaptureCase {
            "concealed", { .string = "pw", .extraTypes = { kConcealedType } }, std::nullopt },
        CaptureCase { "transient", { .string = "pw", .extraTypes = { "a/b", kTransientType } },
            std::nullopt },
        CaptureCase { "auto-generated", { .string = "pw", .extraTypes = { kAutoGeneratedType } },
            std::nullopt },
        CaptureCase { "password manager type",
            { .string = "pw", .extraTypes = { kOnePasswordType } }, std::nullopt },
        CaptureCase { "marker compared exactly",
            { .string = "pw", .extraTypes = { "org.nspasteboard.transienttype" } },
            ClipContent::text("pw") }),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(ClipboardStoreTest, LargeTextIsRecordedWithoutSecretPatternTests)
{
    std::string big(50 * 1024 * 1024, 'a');
    big.replace(1000, kSecret.size(), kSecret); // a key inside a long text is not looked for
    copyText(big);
    ASSERT_EQ(store->items().size(), 1u);
    EXPECT_EQ(store->items()[0].content.as<ClipContent::Text>()->text.size(), big.size());
    EXPECT_FALSE(store->items()[0].sensitive);
}

TEST_F(ClipboardStoreTest, IgnoredApplicationsAreNeverRecorded)
{
    defaults.setValue("extraIgnoredApps", std::string("org.example.Vault, com.other.app"));
    for (const char* id :
        { "com.bitwarden.desktop", "org.keepassxc.keepassxc", "org.example.Vault" }) {
        front = { id, "Vault" };
        copyText(std::string("secret from ") + id);
    }
    // The held-back change is not picked up later either.
    front = { "org.example.Editor", "Editor" };
    store->poll();
    EXPECT_TRUE(store->items().empty());

    // Without an identifier the lists cannot apply.
    front = { std::nullopt, std::nullopt };
    copyText("anonymous");
    ASSERT_EQ(texts(), std::vector<std::string> { "anonymous" });
    EXPECT_EQ(store->items()[0].source, std::nullopt);
}

TEST_F(ClipboardStoreTest, PausedCopiesAreNotRecordedLater)
{
    int pauseChanges = 0;
    store->recordingPauseChanged.connect([&] { ++pauseChanges; });
    store->pauseRecording(std::nullopt);
    EXPECT_EQ(store->recordingPause(), RecordingPause {});
    copyText("while paused");
    store->setRecordingPause(std::nullopt);
    store->poll();
    EXPECT_TRUE(store->items().empty());
    copyText("after");
    EXPECT_EQ(texts(), std::vector<std::string> { "after" });
    EXPECT_EQ(pauseChanges, 2);
}

TEST_F(ClipboardStoreTest, TimedPauseEndsAtTheFirstPollAfterItsDate)
{
    const auto start = queue.now();
    store->pauseRecording(15);
    EXPECT_EQ(store->recordingPause()->until, start + 900s);
    queue.advance(899s);
    store->poll();
    EXPECT_TRUE(store->recordingPause());
    queue.advance(1s);
    store->poll(); // nothing was copied
    EXPECT_FALSE(store->recordingPause());
}

TEST_F(ClipboardStoreTest, RecopyMovesToTopKeepingPinFirstSequenceAndRecognizedText)
{
    copy({ .png = kPng });
    ASSERT_EQ(recognizer.requests.size(), 1u);
    recognizer.requests[0].completion("INVOICE");
    copyText("b");
    const auto first = store->items()[1];
    store->togglePin(first.id);

    copy({ .png = kPng });
    ASSERT_EQ(store->items().size(), 2u);
    const auto& again = store->items()[0];
    EXPECT_NE(again.id, first.id);
    EXPECT_EQ(again.createdSeq, first.createdSeq);
    EXPECT_GT(again.usedSeq, store->items()[1].usedSeq);
    EXPECT_TRUE(again.pinned);
    EXPECT_EQ(again.recognizedText, "INVOICE");
    EXPECT_TRUE(again.thumbnail);
    EXPECT_EQ(recognizer.requests.size(), 1u); // already recognised
}

TEST_F(ClipboardStoreTest, SortOrderCreatedKeepsARecopiedEntryInPlace)
{
    defaults.setValue("sortOrder", std::string("created"));
    for (const char* t : { "a", "b", "c" })
        copyText(t);
    copyText("a");
    EXPECT_EQ(texts(), (std::vector<std::string> { "c", "b", "a" }));
    defaults.setValue("sortOrder", std::string("lastUsed"));
    store->normalize();
    EXPECT_EQ(texts(), (std::vector<std::string> { "a", "c", "b" }));
}

TEST_F(ClipboardStoreTest, TrimmingRemovesOnlyTheOldestUnpinned)
{
    defaults.setValue("maxItems", std::int64_t { 10 });
    for (int i = 0; i < 15; ++i) {
        copyText("t" + std::to_string(i));
        if (i < 3)
            pin("t" + std::to_string(i));
    }
    // 3 pinned, then the 7 newest unpinned.
    EXPECT_EQ(texts(),
        (std::vector<std::string> {
            "t2", "t1", "t0", "t14", "t13", "t12", "t11", "t10", "t9", "t8" }));

    // Pins are never trimmed, not even for a new copy.
    resetStore();
    defaults.setValue("maxItems", std::int64_t { 50 });
    for (int i = 0; i < 12; ++i) {
        copyText("p" + std::to_string(i));
        pin("p" + std::to_string(i));
    }
    defaults.setValue("maxItems", std::int64_t { 10 });
    copyText("new");
    EXPECT_EQ(store->items().size(), 12u);
    for (const auto& item : store->items())
        EXPECT_TRUE(item.pinned);
}

TEST_F(ClipboardStoreTest, UnreadableMaximumTrimsNothingUntilMended)
{
    // A hand edit that writes the number as text must not count as the default of 50.
    defaults.setValue("maxItems", std::string("200"));
    for (int i = 0; i < 60; ++i)
        copyText("t" + std::to_string(i));
    EXPECT_EQ(store->items().size(), 60u);
    defaults.setValue("maxItems", std::int64_t { 20 });
    copyText("mended");
    EXPECT_EQ(store->items().size(), 20u);
    EXPECT_EQ(texts().front(), "mended");
}

TEST_F(ClipboardStoreTest, SecretsAreMarkedAndExpireWhenAutoDeleteIsOn)
{
    defaults.setValue("autoDeleteSensitive", true);
    copyText(kSecret);
    ASSERT_EQ(store->items()[0].sensitive, SensitiveReason::apiKey);
    EXPECT_EQ(store->items()[0].expiresAt, queue.now() + 60s);
    store->togglePin(store->items()[0].id);
    copyText("other");
    copyText(kSecret);
    EXPECT_TRUE(store->items()[0].pinned);
    EXPECT_EQ(store->items()[0].expiresAt, std::nullopt);
}

TEST_F(ClipboardStoreTest, ImagesGetAThumbnailAndRecognition)
{
    copy({ .png = HeaderOnlyImageCodec::png(360, 180, 1) });
    ASSERT_EQ(store->items().size(), 1u);
    const auto& image = store->items()[0];
    ASSERT_TRUE(image.thumbnail);
    EXPECT_DOUBLE_EQ(image.thumbnail->width, 36);
    EXPECT_DOUBLE_EQ(image.thumbnail->height, 18);
    EXPECT_FALSE(image.sensitive);
    ASSERT_EQ(recognizer.requests.size(), 1u);

    // Recognised text is cut to 5000 characters (here two bytes each).
    std::string long6000;
    for (int i = 0; i < 6000; ++i)
        long6000 += "é";
    recognizer.requests[0].completion(long6000);
    EXPECT_EQ(store->items()[0].recognizedText->size(), 10000u);

    // Without OCR no recognition starts.
    defaults.setValue("ocrEnabled", false);
    copy({ .png = HeaderOnlyImageCodec::png(10, 10, 2) });
    EXPECT_EQ(recognizer.requests.size(), 1u);
}

TEST_F(ClipboardStoreTest, RecognitionThatEndsTooLateChangesNothing)
{
    copy({ .png = kPng });
    ASSERT_EQ(recognizer.requests.size(), 1u);
    int changes = 0;
    store->itemsChanged.connect([&] { ++changes; });
    store->remove(store->items()[0].id);
    recognizer.requests[0].completion("late");
    recognizer.requests[0].completion(std::nullopt);
    EXPECT_EQ(changes, 1);

    copy({ .png = kPng });
    ASSERT_EQ(recognizer.requests.size(), 2u);
    store.reset();
    recognizer.requests[1].completion("store gone"); // must not touch freed memory
}

// ---- Maintenance -------------------------------------------------------------------------

TEST_F(ClipboardStoreTest, PinningAdjustsTheExpiryOfASecret)
{
    const struct {
        bool autoDelete;
        bool expectExpiryAfterUnpin;
    } cases[] = { { true, true }, { false, false } };
    for (const auto& c : cases) {
        resetStore();
        defaults.setValue("autoDeleteSensitive", c.autoDelete);
        copyText(kSecret);
        const auto id = store->items()[0].id;
        store->togglePin(id);
        EXPECT_EQ(store->items()[0].expiresAt, std::nullopt);
        queue.advance(30s);
        store->togglePin(id);
        if (c.expectExpiryAfterUnpin)
            EXPECT_EQ(store->items()[0].expiresAt, queue.now() + 60s);
        else
            EXPECT_EQ(store->items()[0].expiresAt, std::nullopt);
    }
}

TEST_F(ClipboardStoreTest, RemoveClearAndUnknownIds)
{
    copyText("a");
    copyText("b");
    store->togglePin(store->items()[0].id); // b
    store->clear();
    EXPECT_EQ(texts(), std::vector<std::string> { "b" });
    store->clear(); // only pinned entries: unchanged
    EXPECT_EQ(texts(), std::vector<std::string> { "b" });
    store->togglePin(Uuid::random());
    store->remove(Uuid::random());
    EXPECT_EQ(texts(), std::vector<std::string> { "b" });
    store->remove(store->items()[0].id);
    EXPECT_TRUE(store->items().empty());
}

TEST_F(ClipboardStoreTest, AnExpiredSecretLeavesHistoryAndClipboard)
{
    defaults.setValue("autoDeleteSensitive", true);
    copyText(kSecret);
    copyText("note");
    pasteboard.copyTextFromOtherApp(kSecret); // still (again) on the clipboard
    store->poll();
    queue.advance(59s);
    store->poll();
    EXPECT_EQ(texts(), (std::vector<std::string> { kSecret, "note" }));
    queue.advance(1s);
    store->poll();
    EXPECT_EQ(texts(), std::vector<std::string> { "note" });
    EXPECT_EQ(pasteboard.offer(), Offer {});
    store->poll(); // the emptying is not a copy
    EXPECT_EQ(texts(), std::vector<std::string> { "note" });
}

TEST_F(ClipboardStoreTest, AnExpiredSecretLeavesTheClipboardAloneAfterAnotherCopy)
{
    defaults.setValue("autoDeleteSensitive", true);
    copyText(kSecret);
    queue.advance(10s);
    copyText("later");
    queue.advance(50s);
    store->poll();
    EXPECT_EQ(texts(), std::vector<std::string> { "later" });
    EXPECT_EQ(pasteboard.offer().string, "later");
}

TEST_F(ClipboardStoreTest, TurningAutoDeleteOnGivesOldSecretsSixtySeconds)
{
    copyText(kSecret);
    queue.advance(300s);
    store->poll();
    EXPECT_EQ(store->items()[0].expiresAt, std::nullopt);
    defaults.setValue("autoDeleteSensitive", true);
    store->poll();
    EXPECT_EQ(store->items()[0].expiresAt, queue.now() + 60s);
    queue.advance(60s);
    store->poll();
    EXPECT_TRUE(store->items().empty());
}

struct WriteCase {
    const char* name;
    ClipContent content;
    bool plainOnly;
    Offer expected;
};

TEST_F(ClipboardStoreTest, WriteBackOffersTheEntryAndIsNotTakenForACopy)
{
    const Bytes png = HeaderOnlyImageCodec::png(4, 3, 5);
    const WriteCase cases[] = {
        { "text", ClipContent::text("t"), false, { .string = "t" } },
        { "rich", ClipContent::rich(kRtf, "p"), false, { .string = "p", .rtf = kRtf } },
        { "rich, plain only", ClipContent::rich(kRtf, "p"), true, { .string = "p" } },
        { "image, plain only", ClipContent::image(png), true,
            { .png = png, .tiff = HeaderOnlyImageCodec::tiff(4, 3, 5) } },
        { "files", ClipContent::files({ "/a", "/b c" }), false,
            { .files = std::vector<std::string> { "/a", "/b c" } } },
        { "files, plain only", ClipContent::files({ "/a", "/b" }), true, { .string = "/a\n/b" } },
        { "pdf", ClipContent::pdf(kPdf), false, { .pdf = kPdf } },
        { "url", ClipContent::url("https://x.org"), false,
            { .string = "https://x.org", .url = "https://x.org" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetStore();
        store->add(c.content, "Origin");
        copyText("newer");
        const auto entry = store->items()[1];
        store->writeToPasteboard(store->items()[1], c.plainOnly);
        EXPECT_EQ(pasteboard.offer(), c.expected);
        store->poll();
        ASSERT_EQ(store->items().size(), 2u);
        EXPECT_EQ(store->items()[0].content, c.content);
        EXPECT_EQ(store->items()[0].source, "Origin");
        EXPECT_NE(store->items()[0].id, entry.id);
        EXPECT_EQ(store->items()[0].createdSeq, entry.createdSeq);
    }
}

TEST_F(ClipboardStoreTest, WriteTextRecordsOnlyWhenAskedAndNotBlank)
{
    store->writeText("transformed", false, "Editor");
    EXPECT_EQ(pasteboard.offer().string, "transformed");
    store->writeText("   \n", true, "Editor");
    store->poll();
    EXPECT_TRUE(store->items().empty());
    store->writeText("snippet", true, "Snippets");
    store->poll();
    ASSERT_EQ(texts(), std::vector<std::string> { "snippet" });
    EXPECT_EQ(store->items()[0].source, "Snippets");
}

// A copy over "maxEntrySizeMiB" used to be recorded whatever its size.
TEST_F(ClipboardStoreTest, RepresentationsOverTheEntrySizeLimitAreNoCandidates)
{
    std::vector<std::string> lines;
    log::setSink([&](log::Level, std::string_view message) { lines.emplace_back(message); });
    defaults.setValue("maxEntrySizeMiB", std::int64_t(1));
    const std::string over((1 << 20) + 1, 'q');
    copyText(over);
    EXPECT_TRUE(store->items().empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1048577 bytes"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("qqq"), std::string::npos);

    // Styled text whose RTF is too large is still recorded as its plain text, without a log.
    copy({ .string = "plain", .rtf = Bytes(1 << 20, 'r') });
    EXPECT_EQ(texts(), std::vector<std::string> { "plain" });
    EXPECT_TRUE(store->items()[0].content.is<ClipContent::Text>());
    copyText(std::string(1 << 20, 'e')); // exactly the limit
    log::setSink({});
    EXPECT_EQ(store->items().size(), 2u);
    EXPECT_EQ(lines.size(), 1u);
}

// ---- Saving and restoring ----------------------------------------------------------------

class PersistentStoreTest : public ClipboardStoreTest {
protected:
    PersistentStoreTest()
    {
        defaults.setValue("persistHistory", true);
        resetStore(&persistence);
        store->restore();
    }
};

TEST_F(PersistentStoreTest, TenCapturesInOneSecondGiveOneSaveTwoSecondsAfterTheLast)
{
    store->start();
    for (int i = 0; i < 10; ++i) {
        copyText("c" + std::to_string(i)); // recorded at once, as on a change signal
        queue.advance(100ms);
    }
    EXPECT_EQ(texts().size(), 10u);
    // The last capture was at 0.9 s; it is now 1.0 s.
    queue.advance(1899ms);
    EXPECT_EQ(persistence.saveCalls, 0);
    queue.advance(1ms);
    EXPECT_EQ(persistence.saveCalls, 1);
    EXPECT_EQ(persistence.stored.size(), 10u);
    queue.advance(10s);
    EXPECT_EQ(persistence.saveCalls, 1);
}

TEST_F(PersistentStoreTest, SecretsAreNotGivenToTheFile)
{
    copyText(kSecret);
    copyText("plain");
    store->flush();
    ASSERT_EQ(persistence.stored.size(), 1u);
    EXPECT_EQ(persistence.stored[0].text, "plain");
}

TEST_F(PersistentStoreTest, SwitchingPersistenceWritesOrDeletesAtOnce)
{
    copyText("a"); // a save is pending
    defaults.setValue("persistHistory", false);
    store->applyPersistenceSetting();
    EXPECT_EQ(persistence.wipeCalls, 1);
    queue.advance(10s);
    EXPECT_EQ(persistence.saveCalls, 0);
    copyText("b");
    queue.advance(10s);
    EXPECT_EQ(persistence.saveCalls, 0);

    store->applyPersistenceSetting(); // unchanged: nothing happens
    EXPECT_EQ(persistence.wipeCalls, 1);
    defaults.setValue("persistHistory", true);
    store->applyPersistenceSetting();
    EXPECT_EQ(persistence.saveCalls, 1);
    EXPECT_EQ(persistence.stored.size(), 2u);
}

TEST_F(PersistentStoreTest, ASettingsChangeAppliesPersistence)
{
    defaults.setValue("persistHistory", false);
    store->settingsDidChange();
    EXPECT_EQ(persistence.wipeCalls, 1);
}

// A hand edit that leaves "persistHistory" absent or wrongly typed used to read as "off" and
// delete the history file.
TEST_F(PersistentStoreTest, OnlyAStoredFalseTurnsPersistenceOffAndWipes)
{
    const std::vector<std::pair<const char*, std::function<void()>>> edits {
        { "removed", [&] { defaults.remove("persistHistory"); } },
        { "a string", [&] { defaults.setValue("persistHistory", std::string("true")); } },
        { "an integer", [&] { defaults.setValue("persistHistory", std::int64_t(0)); } },
    };
    for (const auto& [label, edit] : edits) {
        SCOPED_TRACE(label);
        edit();
        store->settingsDidChange();
        const int saves = persistence.saveCalls;
        copyText(label);
        queue.advance(2s);
        EXPECT_EQ(persistence.wipeCalls, 0);
        EXPECT_EQ(persistence.saveCalls, saves + 1); // still saving
    }
    defaults.setValue("persistHistory", false);
    store->settingsDidChange();
    EXPECT_EQ(persistence.wipeCalls, 1);
}

// Off at start (for instance a settings file that could not be read then), on later: the file
// that was never read is taken in before it is written over.
TEST_F(PersistentStoreTest, TurningPersistenceOnMergesAFileNotReadAtStart)
{
    persistence.stored = { record(StoredItem::Kind::text, "old", queue.now() - 1h, false, 7, 9) };
    defaults.setValue("persistHistory", false);
    persistence.loadCalls = 0;
    resetStore(&persistence);
    store->restore();
    copyText("new");
    EXPECT_EQ(persistence.loadCalls, 0);

    defaults.setValue("persistHistory", true);
    store->settingsDidChange();
    EXPECT_EQ(texts(), (std::vector<std::string> { "new", "old" }));
    ASSERT_EQ(persistence.stored.size(), 2u);
    EXPECT_EQ(persistence.stored[0].text, "new");
    EXPECT_GT(persistence.stored[0].usedSeq, persistence.stored[1].usedSeq);
}

TEST_F(PersistentStoreTest, RestoreContinuesTheSequenceAndSkipsIncompleteRecords)
{
    const auto now = queue.now();
    persistence.stored = {
        record(StoredItem::Kind::text, "old", now - 1h, false, 120, 500),
        record(StoredItem::Kind::url, "https://x.org", now - 2h, true, 3, 4),
        record(StoredItem::Kind::text, std::nullopt, now, false, 900, 900), // lacks its text
    };
    resetStore(&persistence);
    store->restore();
    EXPECT_EQ(texts(), (std::vector<std::string> { "https://x.org", "old" }));
    copyText("new");
    EXPECT_EQ(store->items()[1].usedSeq, 501);
    EXPECT_EQ(store->items()[1].content, ClipContent::text("new"));
}

TEST_F(PersistentStoreTest, RestoreWithPersistenceOffReadsNothing)
{
    persistence.stored = { record(StoredItem::Kind::text, "x", queue.now(), false, 1, 1) };
    defaults.setValue("persistHistory", false);
    persistence.loadCalls = 0;
    resetStore(&persistence);
    store->restore();
    EXPECT_EQ(persistence.loadCalls, 0);
    EXPECT_TRUE(store->items().empty());
}

TEST_F(PersistentStoreTest, FailedSaveIsLoggedAndHistoryKept)
{
    std::vector<std::string> lines;
    log::setSink([&](log::Level level, std::string_view message) {
        if (level == log::Level::error)
            lines.emplace_back(message);
    });
    persistence.failSaves = true;
    copyText("keep me");
    queue.advance(2s);
    log::setSink({});
    EXPECT_EQ(persistence.saveCalls, 1);
    EXPECT_EQ(lines, std::vector<std::string> { "history save failed: key store locked" });
    EXPECT_EQ(texts(), std::vector<std::string> { "keep me" });
}

TEST_F(PersistentStoreTest, PendingSaveDoesNothingOnceTheStoreIsGone)
{
    copyText("a");
    store.reset();
    queue.advance(5s);
    EXPECT_EQ(persistence.saveCalls, 0);
}

// With the real history file: a file that cannot be opened at start (here: foreign bytes) is not
// overwritten by the first save; it is kept aside so the user can still recover it.
TEST_F(ClipboardStoreTest, UnreadableHistoryFileIsKeptAsideBeforeTheFirstSave)
{
    class ConstantKey : public KeyProviding {
    public:
        Result<SymmetricKey> key() override
        {
            SymmetricKey key;
            key.fill(0x5a);
            return key;
        }
    } keys;
    TemporaryDirectory folder;
    const auto file = folder / "history.bin";
    const std::string foreign(200, '\x17');
    std::ofstream(file, std::ios::binary) << foreign;
    EncryptedFileHistoryPersistence history(file, keys, queue);

    defaults.setValue("persistHistory", true);
    resetStore(&history);
    store->restore();
    EXPECT_TRUE(store->items().empty());
    copyText("new");
    queue.advance(2s);

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        if (entry.path().filename().string().starts_with("history.bin.unreadable-"))
            aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream in(aside[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), foreign);
    ASSERT_EQ(history.load().size(), 1u);
    EXPECT_EQ(history.load()[0].text, "new");
}

// A start with the keyring locked (or no Secret Service at all): the history file is not
// "unreadable" and must not be set aside or written over. Once the key is there, at the next
// save, its entries go behind the ones recorded meanwhile. Only when the key that comes does not
// open it is the file set aside.
TEST_F(ClipboardStoreTest, AHistoryFileLeftUnreadForWantOfTheKeyIsMergedOnceTheKeyComes)
{
    struct Case {
        const char* label;
        std::uint8_t keyAfterUnlock;
        std::vector<std::string> merged;
        std::size_t setAside;
    };
    const Case cases[] = {
        { "same key", 0x42, { "dup", "later", "new", "old a", "old b" }, 0 },
        { "another key", 0x77, { "later", "dup", "new" }, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory folder;
        const auto file = folder / "history.bin";
        FixedKeyProvider keys(FixedKeyProvider::filledWith(0x42));
        EncryptedFileHistoryPersistence history(file, keys, queue);
        const auto now = queue.now();
        ASSERT_TRUE(history.save({
            record(StoredItem::Kind::text, "dup", now - 1h, true, 1, 3),
            record(StoredItem::Kind::text, "old a", now - 1h, false, 2, 2),
            record(StoredItem::Kind::text, "old b", now - 2h, false, 1, 1),
        }));
        std::ifstream before(file, std::ios::binary);
        const std::string original(std::istreambuf_iterator<char>(before), {});

        keys.setFailure("the keyring holding the history key is locked");
        defaults.setValue("persistHistory", true);
        resetStore(&history);
        store->restore();
        EXPECT_TRUE(store->items().empty());
        copyText("new");
        copyText("dup");
        queue.advance(2s); // a save attempt while locked: fails, the file stays as it was
        std::ifstream during(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(during), {}), original);

        keys.setFailure(std::nullopt);
        keys.setKey(FixedKeyProvider::filledWith(c.keyAfterUnlock));
        copyText("later");
        queue.advance(2s);
        EXPECT_EQ(texts(), c.merged);
        std::vector<std::string> saved;
        for (const auto& item : history.load())
            saved.push_back(*item.text);
        EXPECT_EQ(saved, c.merged);
        std::size_t aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            aside += entry.path().filename().string().starts_with("history.bin.unreadable-");
        EXPECT_EQ(aside, c.setAside);
        if (c.setAside == 0) {
            // The pin and first capture of the stored entry carried over to the recent copy.
            EXPECT_TRUE(store->items()[0].pinned);
            EXPECT_EQ(store->items()[0].createdSeq, 1);
        }
        store.reset();
    }
}

} // namespace
} // namespace wf

// What only the X11 clipboard has: MIME targets as other programs really send them, markers of
// Linux password managers, the targets our writes offer, owners that misbehave.
#include "core/base/unicode_text.h"
#include "core/config/log.h"
#include "integration/pasteboard_harness.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <tuple>

namespace wf::test {
namespace {

using Targets = std::vector<std::pair<std::string, std::string>>;

// Writes each UTF-16 unit low byte first and adds no byte order mark, so ä (U+00E4) becomes the
// bytes e4 00 and T becomes 54 00. A character beyond U+FFFF passes through as its two surrogate
// units.
std::string utf16le(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xff);
        out += char(c >> 8);
    }
    return out;
}

// Serves both as the wanted list of a read policy and as the list of types a test walks through. A
// type missing here is neither requested by everything() nor compared in the offer tests.
const std::vector<PasteboardType> kEveryType { PasteboardType::fileURL, PasteboardType::png,
    PasteboardType::tiff, PasteboardType::string, PasteboardType::url, PasteboardType::rtf,
    PasteboardType::pdf };

// Counts the turns of the event loop (a 20 ms timer) and the longest time between two.
class LoopWatch {
public:
    // The callback captures this, so the object has to stay where it was built. It runs only while
    // an event loop does; code that blocks the thread shows up as a long gap.
    LoopWatch()
    {
        m_clock.start();
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            // m_last starts at 0, so the first gap counts from construction. A pause still going
            // on is not included until the next tick: after ticks at 20, 40 and 340 ms the longest
            // gap is 300.
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
        m_timer.start();
    }
    int ticks() const { return m_ticks; }
    qint64 longestGapMs() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

// Sets just the kinds and the size limit; the pause and ignored-application fields keep their
// defaults, and tests change them on a copy.
ReadPolicy everything(std::size_t maxBytes = X11SelectionReader::kMaxBytes)
{
    ReadPolicy policy;
    policy.wanted = kEveryType;
    policy.maxBytes = maxBytes;
    return policy;
}

// Gives each test its own harness and gathers the offers its pasteboard pushes. Tests that want
// offers filled by the reader set a read policy first; the others read on demand.
class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here returns from SetUp with harness still null. That is fine because
        // GoogleTest does not run the body of a test skipped in SetUp.
        if (auto why = X11Harness::unavailable())
            GTEST_SKIP() << *why;
        harness = std::make_unique<X11Harness>();
        harness->settle(); // changes left over from earlier tests arrive now
        // Connected after settling, so offers from leftover changes do not get into the list a
        // test looks at.
        m_offered = ScopedConnection<std::shared_ptr<const PasteboardOffer>>(pasteboard().offered,
            pasteboard().offered.connect([this](std::shared_ptr<const PasteboardOffer> offer) {
                offers.push_back(std::move(offer));
            }));
    }
    X11Pasteboard& pasteboard() { return harness->pasteboard(); }
    // The offer of the current change (pushed when the count moved).
    const PasteboardOffer& offer()
    {
        EXPECT_FALSE(offers.empty());
        static const PasteboardOffer none;
        if (offers.empty())
            return none;
        // Catches a stale offer: if the count has moved but no offer came with it, the last one
        // belongs to an earlier copy and must not be judged as the current one.
        EXPECT_EQ(offers.back()->changeCount, pasteboard().changeCount());
        return *offers.back();
    }

    std::unique_ptr<X11Harness> harness;
    std::vector<std::shared_ptr<const PasteboardOffer>> offers;

private:
    // Declared last and so destroyed first: the callback is gone before the offers vector it fills
    // and the harness whose pasteboard it listens to.
    ScopedConnection<std::shared_ptr<const PasteboardOffer>> m_offered;
};

// In expected, nullopt means the type must be absent, while an empty string means it must be
// present with no bytes.
struct IncomingCase {
    const char* name;
    Targets targets;
    PasteboardType type;
    std::optional<std::string> expected;
};

TEST_F(X11PasteboardTest, TargetsOfOtherProgramsMapToRepresentations)
{
    // Two lines count as local files: the first, with %20 and %C3%BC decoded to a space and ü, and
    // the last, where localhost is accepted and the query and fragment are cut off. The other
    // host, the relative path and the encoded NUL are all refused. The https line is no file but
    // is the list's web address.
    const std::string fileList = "# copied by a file manager\r\n"
                                 "file:///tmp/a%20b%C3%BC\r\n"
                                 "not a uri at all\r\n"
                                 "file://otherhost/etc/passwd\r\n"
                                 "file:relative/path\r\n"
                                 "file:///tmp/nul%00byte\r\n"
                                 "https://example.org/\r\n"
                                 "\r\n"
                                 "file://localhost/tmp/c?query#frag\r\n";
    // Strings with a NUL inside need the explicit length: std::string("text\0", 5) keeps five
    // bytes, whereas building from the bare literal would stop at four and test nothing.
    const std::vector<IncomingCase> cases {
        { "UTF8_STRING alone", { { "UTF8_STRING", "grüße" } }, PasteboardType::string, "grüße" },
        { "charset=utf-8 is preferred",
            { { "UTF8_STRING", "other" }, { mime::kTextUtf8, "preferred" } },
            PasteboardType::string, "preferred" },
        { "STRING is Latin-1", { { "STRING", "caf\xe9" } }, PasteboardType::string, "café" },
        { "a counted NUL is dropped", { { "UTF8_STRING", std::string("text\0", 5) } },
            PasteboardType::string, "text" },
        { "empty text is still text", { { "UTF8_STRING", "" } }, PasteboardType::string, "" },
        { "browsers' UTF-16 moz-url",
            { { mime::kMozUrl, utf16le(u"https://example.org/ä\nTitle") } }, PasteboardType::url,
            "https://example.org/%C3%A4" },
        { "first web address of a list", { { mime::kUriList, fileList } }, PasteboardType::url,
            "https://example.org/" },
        { "local files of a list, junk skipped", { { mime::kUriList, fileList } },
            PasteboardType::fileURL, "/tmp/a bü\n/tmp/c" },
        { "a list of junk only has no files",
            { { mime::kUriList, "#x\r\nhello world\r\nfile:\r\n" } }, PasteboardType::fileURL,
            std::nullopt },
        { "a list of junk only has no address",
            { { mime::kUriList, "#x\r\nhello world\r\nfile:///tmp/x\r\n" } }, PasteboardType::url,
            std::nullopt },
        { "file-manager type alone",
            { { mime::kGnomeCopiedFiles, "copy\nfile:///tmp/g1\nfile:///tmp/g2" } },
            PasteboardType::fileURL, "/tmp/g1\n/tmp/g2" },
        { "application/rtf", { { mime::kRtfAlternative, "{\\rtf1 x}" } }, PasteboardType::rtf,
            "{\\rtf1 x}" },
        { "0-byte PNG is passed on as it is", { { mime::kPng, "" } }, PasteboardType::png, "" },
    };
    // One MIME table serves the reader of copies and the single reads through Qt alike.
    pasteboard().setReadPolicy(everything());
    // Each copy is checked along both paths, the pushed offer and a fresh read through Qt, so a
    // mapping changed in one of them alone fails here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(harness->copyTargets(c.targets));
        EXPECT_EQ(representationOf(offer(), c.type), c.expected) << "offered";
        EXPECT_EQ(readBack(pasteboard(), c.type), c.expected) << "read through Qt";
    }
}

TEST_F(X11PasteboardTest, InvalidUtf8IsReplacedNotPassedOn)
{
    // Three kinds of bad UTF-8: ff, which never occurs in it; c3, a lead byte followed by a
    // bracket instead of a continuation byte; and ed a0 80, an encoded surrogate (U+D800).
    ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "ok \xff\xc3( \xed\xa0\x80 end" } }));
    const auto text = pasteboard().readString(PasteboardType::string);
    ASSERT_TRUE(text);
    EXPECT_TRUE(wf::text::isValidUtf8(*text)) << *text;
    // The valid text on both sides must survive. How many replacement characters stand in between
    // is left open; one is enough.
    EXPECT_TRUE(text->starts_with("ok ")) << *text;
    EXPECT_TRUE(text->ends_with(" end")) << *text;
    EXPECT_NE(text->find("\xef\xbf\xbd"), std::string::npos) << "no U+FFFD in " << *text;
}

TEST_F(X11PasteboardTest, PasswordManagerHintSecretCountsAsConcealed)
{
    // The value counts with or without a trailing NUL: the second entry is the six letters plus
    // the NUL, seven bytes. An empty hint does not conceal.
    const std::vector<std::pair<std::string, bool>> cases {
        { "secret", true },
        { std::string("secret\0", 7), true },
        { "public", false },
        { "", false },
    };
    for (const auto& [value, concealed] : cases) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(harness->copyTargets(
            { { "UTF8_STRING", "hunter2" }, { mime::kPasswordManagerHint, value } }));
        const auto types = pasteboard().types();
        // Counting instead of searching also fails when the marker is listed twice.
        EXPECT_EQ(std::count(types.begin(), types.end(), kConcealedType), concealed ? 1 : 0);
    }
}

// The expected targets are a minimum: a write may offer more than these without failing the test.
struct OutgoingCase {
    const char* name;
    std::function<void(Pasteboard&)> write;
    std::vector<std::pair<std::string, std::string>> expected; // target → bytes
};

TEST_F(X11PasteboardTest, OurWritesOfferTheTargetsOtherProgramsAskFor)
{
    // The Latin-1 literal for STRING is split before its final e because a hex escape takes in
    // every hex digit that follows: \xdfe would be read as one value too large for a char.
    const std::vector<OutgoingCase> cases {
        { "string", [](Pasteboard& p) { p.writeString("grüße", PasteboardType::string); },
            { { "UTF8_STRING", "grüße" }, { mime::kTextUtf8, "grüße" }, { "text/plain", "grüße" },
                { "STRING",
                    "gr\xfc\xdf"
                    "e" } } },
        { "url", [](Pasteboard& p) { p.writeString("https://example.org/p", PasteboardType::url); },
            { { mime::kUriList, "https://example.org/p\r\n" },
                { mime::kMozUrl, utf16le(u"https://example.org/p\r\n") } } },
        { "files",
            [](Pasteboard& p) {
                p.writeFileURLs({ "/tmp/a b", "/tmp/ü" });
            },
            { { mime::kUriList, "file:///tmp/a%20b\r\nfile:///tmp/%C3%BC\r\n" },
                { mime::kGnomeCopiedFiles, "copy\nfile:///tmp/a%20b\nfile:///tmp/%C3%BC" } } },
        { "rtf",
            [](Pasteboard& p) {
                p.writeData(Bytes { '{', '\\', 'r', 't', 'f', '1', '}' }, PasteboardType::rtf);
            },
            { { mime::kRtf, "{\\rtf1}" }, { mime::kRtfAlternative, "{\\rtf1}" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before every write, so that a target left by the previous case cannot pass for
        // one offered by this case.
        pasteboard().clearContents();
        c.write(pasteboard());
        const auto targets = harness->readTarget("TARGETS");
        ASSERT_TRUE(targets);
        for (const auto& [target, bytes] : c.expected) {
            // The list has one target per line. Including the line end in the search keeps a
            // longer name that merely starts with the target, such as one with a charset
            // parameter, from matching.
            EXPECT_NE(targets->find(target + "\n"), std::string::npos) << target << " in\n"
                                                                       << *targets;
            EXPECT_EQ(harness->readTarget(target), bytes) << target;
        }
    }
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersCostsOneTimeoutPerCopy)
{
    for (const char* silence : { "--silent-data", "--silent" }) {
        SCOPED_TRACE(silence);
        // No TIFF is among the targets, yet it is asked for below with the rest: a missing type
        // has to come back empty too.
        ASSERT_TRUE(harness->copyTargets(
            { { "UTF8_STRING", "never sent" }, { mime::kTextUtf8, "never sent" },
                { mime::kUriList, "https://example.org\r\n" }, { mime::kPng, "never sent" },
                { mime::kRtf, "never sent" }, { mime::kPdf, "never sent" } },
            silence));
        auto& pb = pasteboard();
        QElapsedTimer timer;
        timer.start();
        // Everything a capture would ask, in its order.
        pb.types();
        const auto files = pb.readFileURLs();
        const auto png = pb.readData(PasteboardType::png);
        const auto tiff = pb.readData(PasteboardType::tiff);
        const auto text = pb.readString(PasteboardType::string);
        const auto url = pb.readString(PasteboardType::url);
        const auto rtf = pb.readData(PasteboardType::rtf);
        const auto pdf = pb.readData(PasteboardType::pdf);
        // Measured over the whole sequence, next owner excluded. With 5 s per unanswered request,
        // one timeout stays under the 8000 ms bound and two, at 10 s, exceed it.
        const auto elapsed = timer.elapsed();
        std::cout << "[ measured ] " << silence << ": a capture's reads blocked for " << elapsed
                  << " ms\n";
        RecordProperty(std::string("blocked_ms") + silence, int(elapsed));

        EXPECT_FALSE(files || png || tiff || text || url || rtf || pdf);
        // Qt waits 5 s for each answer; without the guard this sequence waits once per type.
        EXPECT_LT(elapsed, 8000);

        // The next owner is asked again as usual.
        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "answered" } }));
        // Giving up on a silent owner must not outlast that owner, or this copy would come back
        // empty as well.
        EXPECT_EQ(pb.readString(PasteboardType::string), "answered");
    }
}

TEST_F(X11PasteboardTest, LargeTextArrivesWholeInPieces)
{
    // xclip hands large selections over in INCR pieces; both readers must put them together.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    std::string big;
    const std::string line = "0123456789 the quick brown fox jumps over the lazy dog ünïcödé\n";
    // A line is 67 bytes in UTF-8, so the loop stops at 782520 lines or 52428840 bytes, 40 over
    // the 50 MiB mark. The two-byte letters let a piece end in the middle of a character, which
    // joining the pieces must survive.
    while (big.size() < 50u * 1024 * 1024)
        big += line;
    {
        // The inner block closes the file, and so flushes it, before xclip opens it by path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big.data(), qsizetype(big.size()));
    }
    // The order matters: the first round runs with no policy set by this test, and the policy set
    // for the second stays in force.
    for (const bool offered : { false, true }) {
        SCOPED_TRACE(offered ? "offered" : "read through Qt");
        if (offered)
            pasteboard().setReadPolicy(everything());
        LoopWatch loop;
        // Taken before xclip starts; read any later, the count might already include the copy and
        // the wait would never end.
        const auto before = pasteboard().changeCount();
        QProcess xclip;
        xclip.start(
            "xclip", { "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", path });
        // 50 MB in INCR pieces take seconds under the sanitizers on a busy machine.
        ASSERT_TRUE(waitUntil(
            [&] { return pasteboard().changeCount() != before; }, std::chrono::seconds(60)));
        // xclip still has to be running here, since a read on demand fetches the text from the
        // owner. With -quiet it stays in the foreground, so the process started above is the one
        // that serves the selection and the one killed below.
        const auto text
            = offered ? offer().string : pasteboard().readString(PasteboardType::string);
        std::cout << "[ measured ] 50 MB text, " << (offered ? "offered" : "through Qt")
                  << ": longest pause of the event loop until the count moved "
                  << loop.longestGapMs() << " ms\n";
        xclip.kill();
        xclip.waitForFinished();
        // Lets the changes caused by the owner's death arrive before the next round notes its
        // starting count.
        harness->settle();
        ASSERT_TRUE(text);
        // The size gives a short message on failure. The contents are compared inside EXPECT_TRUE
        // because EXPECT_EQ would print both 50 MB strings.
        EXPECT_EQ(text->size(), big.size());
        EXPECT_TRUE(*text == big);
    }
}

// A change is read once, on the reader's thread, and the offer holds exactly what the owner gives
// when asked directly.
TEST_F(X11PasteboardTest, OfferHoldsWhatTheOwnerGivesWhenAskedDirectly)
{
    pasteboard().setReadPolicy(everything());
    X11Pasteboard direct; // reads on demand, through Qt
    const std::vector<std::pair<const char*, Targets>> cases {
        { "styled text",
            { { "UTF8_STRING", "grüße" }, { mime::kTextUtf8, "grüße" },
                { mime::kRtf, "{\\rtf1 gr\\'fc\\'dfe}" } } },
        { "files and an address",
            { { mime::kUriList, "file:///tmp/a%20b\r\nhttps://e.org/\r\n" } } },
        { "file-manager type", { { mime::kGnomeCopiedFiles, "copy\nfile:///tmp/g1" } } },
        { "PNG beside TIFF", { { mime::kPng, "png bytes" }, { mime::kTiff, "tiff bytes" } } },
        { "TIFF alone", { { mime::kTiff, "tiff bytes" } } },
        { "browsers' UTF-16 moz-url", { { mime::kMozUrl, utf16le(u"https://example.org/ä\nT") } } },
        { "Latin-1 STRING", { { "STRING", "caf\xe9" } } },
        { "invalid UTF-8", { { "UTF8_STRING", "ok \xff\xc3( end" } } },
        { "PDF alone", { { mime::kPdf, "%PDF-1.4 body" } } },
        { "nothing but targets", {} },
    };
    for (const auto& [name, targets] : cases) {
        SCOPED_TRACE(name);
        // The second pasteboard counts changes on its own. Without waiting for it too, its reads
        // could still reflect the previous copy.
        const auto directBefore = direct.changeCount();
        ASSERT_TRUE(harness->copyTargets(targets));
        ASSERT_TRUE(waitUntil([&] { return direct.changeCount() != directBefore; }));
        // Fetched before the direct reads below, which send requests of their own to the same
        // owner.
        const auto asked = harness->requestsSeenByOwner();
        EXPECT_FALSE(std::count(asked.begin(), asked.end(), "TARGETS") > 1) << "read once";
        const bool pngBesideTiff = std::string_view(name) == "PNG beside TIFF";
        for (const auto type : kEveryType) {
            // A TIFF offered beside a PNG is not worth its transfer.
            const auto expected = type == PasteboardType::tiff && pngBesideTiff
                ? std::nullopt
                : readBack(direct, type);
            EXPECT_EQ(representationOf(offer(), type), expected) << "type " << int(type);
        }
    }
}

// Compares the requests the owner saw, not just the resulting offer: a secret that was fetched and
// then thrown away would leave the same empty string.
TEST_F(X11PasteboardTest, MarkedSecretAndUnwantedOffersAreLeftUnread)
{
    pasteboard().setReadPolicy(everything());
    ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "hunter2" }, { kTransientType, "1" } }));
    EXPECT_EQ(harness->requestsSeenByOwner(), std::vector<std::string> { "TARGETS" });
    EXPECT_NE(
        std::find(offer().types.begin(), offer().types.end(), kTransientType), offer().types.end());
    EXPECT_EQ(offer().string, std::nullopt);

    // The hint has to be read to learn its value, so one request follows TARGETS, and none for the
    // text after it. The trailing newline does not stop the value from counting as secret.
    ASSERT_TRUE(harness->copyTargets(
        { { "UTF8_STRING", "hunter2" }, { mime::kPasswordManagerHint, "secret\n" } }));
    EXPECT_EQ(harness->requestsSeenByOwner(),
        (std::vector<std::string> { "TARGETS", mime::kPasswordManagerHint }));
    EXPECT_NE(
        std::find(offer().types.begin(), offer().types.end(), kConcealedType), offer().types.end());
    EXPECT_EQ(offer().string, std::nullopt);
    // Deciding not to record is the reader's business: the text can still be read.
    EXPECT_EQ(pasteboard().readString(PasteboardType::string), "hunter2");

    // Nothing to read (recording paused, an ignored application in front, no kind enabled): the
    // change is pushed at once, nothing is asked of the owner.
    auto paused = everything();
    paused.paused = true;
    auto ignored = everything();
    ignored.frontAppIgnored = true;
    auto pauseOver = everything();
    pauseOver.paused = true;
    // paused stays true, but its end is already a second in the past, so this policy must read
    // like an unpaused one.
    pauseOver.pausedUntil = std::chrono::system_clock::now() - std::chrono::seconds(1);
    for (const auto& [name, policy, reads] :
        { std::tuple { "paused", paused, false }, std::tuple { "ignored", ignored, false },
            std::tuple { "nothing", ReadPolicy {}, false },
            std::tuple { "pause over", pauseOver, true } }) {
        SCOPED_TRACE(name);
        pasteboard().setReadPolicy(policy);
        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "maybe" } }));
        // Without reading, even TARGETS is not requested; the offer is still pushed, with no
        // string in it.
        EXPECT_EQ(harness->requestsSeenByOwner().empty(), !reads);
        EXPECT_EQ(offer().string, reads ? std::optional<std::string>("maybe") : std::nullopt);
    }
}

// A copy larger than the entry size limit used to be read whole (a 700 MB copy took 700 MB):
// it is left unread and logged with its size only.
TEST_F(X11PasteboardTest, ReaderStopsAtTheSizeLimit)
{
    // The sink keeps a reference to this vector, which is why it is taken off again further down,
    // while the vector still exists.
    std::vector<std::string> notices;
    log::setSink([&](log::Level level, std::string_view message) {
        if (level == log::Level::notice)
            notices.emplace_back(message);
    });
    // 1 MiB, or 1048576 bytes. The first copy is twice that, which gives the 2097152 looked for in
    // the notice.
    constexpr std::size_t limit = 1 << 20;
    pasteboard().setReadPolicy(everything(limit));

    // In one property, as the test copier sends it: its size is seen before it is copied.
    ASSERT_TRUE(harness->copyTargets(
        { { "UTF8_STRING", std::string(2 * limit, 'x') }, { mime::kPng, "png bytes" } }));
    // The limit applies to each representation by itself: the text is dropped, while the small PNG
    // from the same copy still arrives.
    EXPECT_EQ(offer().string, std::nullopt);
    EXPECT_EQ(representationOf(offer(), PasteboardType::png), "png bytes");
    EXPECT_EQ(offer().oversizedBytes, 2 * limit);
    // An ASSERT, because the next line indexes the vector; exactly one notice also shows that the
    // copy is not logged twice.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("2097152 bytes"), std::string::npos) << notices[0];

    // In INCR pieces: xclip announces the size, and not one piece is asked for.
    QTemporaryDir dir;
    const QString path = dir.filePath("big.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20 * int(limit), 'y'));
    }
    const auto before = pasteboard().changeCount();
    QProcess xclip;
    xclip.start("xclip", { "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", path });
    ASSERT_TRUE(waitUntil([&] { return pasteboard().changeCount() != before; }));
    EXPECT_EQ(offer().string, std::nullopt);
    // Compared with the limit and not with the file's 20 MiB, because the size announced for an
    // INCR transfer is only a lower bound.
    EXPECT_GT(offer().oversizedBytes, limit);
    xclip.kill();
    xclip.waitForFinished();
    harness->settle();
    log::setSink({});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[1].find("not read"), std::string::npos) << notices[1];

    // Within the limit everything is read as before.
    ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", std::string(limit, 'z') } }));
    // Text of exactly the limit is accepted, so the bound is inclusive, and the oversize figure of
    // the earlier copies does not carry over.
    EXPECT_EQ(offer().string, std::string(limit, 'z'));
    EXPECT_EQ(offer().oversizedBytes, 0u);
}

TEST_F(X11PasteboardTest, ReaderNeverHoldsUpTheEventLoopForASilentOwner)
{
    pasteboard().setReadPolicy(everything());
    for (const char* silence : { "--silent-data", "--silent" }) {
        SCOPED_TRACE(silence);
        // Created before the copy so that it covers the whole wait. More than 10 ticks of 20 ms
        // mean the loop kept turning for some 200 ms; a blocked loop would give few, as a QTimer
        // does not make up for missed timeouts.
        LoopWatch loop;
        ASSERT_TRUE(harness->copyTargets(
            { { "UTF8_STRING", "never sent" }, { mime::kPng, "never sent" } }, silence));
        std::cout << "[ measured ] " << silence << ": longest pause of the event loop "
                  << loop.longestGapMs() << " ms while the owner kept silent\n";
        // The count moved only after the reader gave up; the event loop ran all along.
        EXPECT_GT(loop.ticks(), 10);
        EXPECT_EQ(offer().string, std::nullopt);
        EXPECT_EQ(offer().png, std::nullopt);

        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "answered" } }));
        EXPECT_EQ(offer().string, "answered");
    }
}

// An owner that lists thousands of targets, and one that dies in the middle of an INCR transfer:
// the first is read as any other, the second gives nothing of its half transfer, and the next
// copy is read as usual after either.
TEST_F(X11PasteboardTest, ReaderKeepsWorkingAfterOwnersThatMisbehave)
{
    pasteboard().setReadPolicy(everything());
    // An empty expected value stands for nullopt: the transfer that breaks off must leave no
    // partial text in the offer.
    struct Case {
        const char* misbehaviour;
        std::optional<std::string> expected;
    };
    for (const Case& c :
        { Case { "--junk-targets", "odd owner" }, Case { "--die-mid-incr", {} } }) {
        SCOPED_TRACE(c.misbehaviour);
        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "odd owner" } }, c.misbehaviour));
        EXPECT_EQ(offer().string, c.expected);
        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "next copy" } }));
        EXPECT_EQ(offer().string, "next copy");
        // The second copy holds text alone, so a PNG here would be a remnant of the previous
        // owner.
        EXPECT_EQ(offer().png, std::nullopt);
    }
}

TEST_F(X11PasteboardTest, ReaderSurvivesTheLossOfItsConnection)
{
    if (QStandardPaths::findExecutable("xkill").isEmpty()
        || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xkill and xdotool are needed";
    pasteboard().setReadPolicy(everything());
    // Shows that the reader works, and so has a connection to lose, before its window is searched
    // for.
    ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", "before" } }));
    EXPECT_EQ(offer().string, "before");

    // The server drops the reader's connection, as when xkill hits its window.
    const QString kill = QString("xkill -id $(xdotool search --name '%1' | head -n 1)")
                             .arg(X11SelectionReader::kWindowName);
    // Run through a shell for the command substitution and the pipe. xkill makes the server close
    // the connection of the client that owns the window, so the reader has to find out by itself;
    // the exit status 0 confirms that the command ran.
    ASSERT_EQ(QProcess::execute("sh", { "-c", kill }), 0);
    harness->settle();

    // The copy made meanwhile is read again by a new connection, not lost; so is the next one.
    for (const char* text : { "meanwhile", "after" }) {
        // The first round needs a new connection, the second shows that this connection goes on
        // serving later copies.
        ASSERT_TRUE(harness->copyTargets({ { "UTF8_STRING", text } }));
        EXPECT_EQ(offer().string, text);
    }
}

} // namespace
} // namespace wf::test

// The Pasteboard contract, run against the memory double and against the X11 clipboard with
// real programs on the other side. Whatever core relies on must hold for both.
#include "integration/pasteboard_harness.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

// The length comes from the view, so null bytes inside a std::string are kept.
Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// One representation with a value that tells it apart from every other.
struct Representation {
    const char* name;
    PasteboardType type;
    // What the other program offers; only the field that belongs to `type` is filled.
    Offer offer;
    std::string expected; // what reading it (or another program reading it) gives
};

std::vector<Representation> representations()
{
    // The lengths are given because both values contain null bytes. Without them the TIFF value
    // would end after "II*", and a clipboard that cuts data at a null would go unnoticed.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-not-really", 24);
    const std::string tiff("II*\0tiff-bytes\0\xff", 17);
    std::vector<Representation> all;
    all.push_back({ "string", PasteboardType::string, {}, "héllo wörld ✓\nsecond line" });
    all.back().offer.string = all.back().expected;
    all.push_back({ "url", PasteboardType::url, {}, "https://example.org/a?b=c#d" });
    all.back().offer.url = all.back().expected;
    // Space, "#", "%" and non-ASCII letters have to be escaped in a file URL, so a missing or
    // doubled conversion changes the result. Several files are expected as one string, a path on
    // each line.
    all.push_back({ "files", PasteboardType::fileURL, {}, "/tmp/a b.txt\n/home/ü/ß#1%.pdf" });
    all.back().offer.files = std::vector<std::string> { "/tmp/a b.txt", "/home/ü/ß#1%.pdf" };
    all.push_back({ "png", PasteboardType::png, {}, png });
    all.back().offer.png = bytesOf(png);
    all.push_back({ "tiff", PasteboardType::tiff, {}, tiff });
    all.back().offer.tiff = bytesOf(tiff);
    all.push_back({ "rtf", PasteboardType::rtf, {}, "{\\rtf1\\ansi {\\b bold}}" });
    all.back().offer.rtf = bytesOf(all.back().expected);
    all.push_back({ "pdf", PasteboardType::pdf, {}, "%PDF-1.4\n%\xe2\xe3\n1 0 obj" });
    all.back().offer.pdf = bytesOf(all.back().expected);
    return all;
}

// Uses the write call that fits the type. Files are taken from the offer, since `expected` holds
// them joined into one string. Nothing is cleared here, so a caller that wants this representation
// alone clears first.
void write(Pasteboard& pasteboard, const Representation& rep)
{
    switch (rep.type) {
    case PasteboardType::string:
    case PasteboardType::url:
        pasteboard.writeString(rep.expected, rep.type);
        break;
    case PasteboardType::fileURL:
        pasteboard.writeFileURLs(*rep.offer.files);
        break;
    default:
        pasteboard.writeData(bytesOf(rep.expected), rep.type);
    }
}

template <class Harness> class PasteboardContract : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asked of the type before a harness is made, as the X11 one needs a display. After a skip
        // the test body does not run, so the null `harness` is not used.
        if (auto why = Harness::unavailable())
            GTEST_SKIP() << *why;
        harness = std::make_unique<Harness>();
        harness->settle(); // changes left over from earlier tests arrive now
    }
    Pasteboard& pasteboard() { return harness->pasteboard(); }

    std::unique_ptr<Harness> harness;
};

using Harnesses = ::testing::Types<MemoryHarness, X11Harness>;
// Puts "Memory" or "X11" into the test names, where gtest would otherwise show a bare index.
class HarnessNames {
public:
    template <class T> static std::string GetName(int)
    {
        return std::is_same_v<T, MemoryHarness> ? "Memory" : "X11";
    }
};
TYPED_TEST_SUITE(PasteboardContract, Harnesses, HarnessNames);

// The count is compared for being different, not for being larger, so that is all a reader may
// rely on. Asking for it twice must give the same value, or each poll would look like a new copy.
TYPED_TEST(PasteboardContract, ExternalCopyMovesTheCountWithoutAnyRead)
{
    Offer offer;
    offer.string = "first";
    this->harness->copyFromOtherApp(offer);
    for (const char* text : { "second", "second" }) { // the same text again is a new copy too
        const auto before = this->pasteboard().changeCount();
        offer.string = text;
        this->harness->copyFromOtherApp(offer);
        const auto after = this->pasteboard().changeCount();
        EXPECT_NE(after, before) << text;
        EXPECT_EQ(this->pasteboard().changeCount(), after);
        // Nothing was asked of the owner: the count alone tells of the change.
        EXPECT_EQ(this->harness->readsSeenByOwner(), 0);
    }
}

TYPED_TEST(PasteboardContract, EveryOwnWriteMovesTheCountOnceAndForAll)
{
    auto& pasteboard = this->pasteboard();
    // clearContents() stands first and last: it has to move the count on whatever earlier tests
    // left as well as after writes.
    const std::vector<std::function<void()>> writes {
        [&] { pasteboard.clearContents(); },
        [&] { pasteboard.writeString("text", PasteboardType::string); },
        [&] { pasteboard.writeString("https://example.org", PasteboardType::url); },
        [&] { pasteboard.writeData(bytesOf("{\\rtf1}"), PasteboardType::rtf); },
        [&] { pasteboard.writeFileURLs({ "/tmp/x" }); },
        [&] { pasteboard.clearContents(); },
    };
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto before = pasteboard.changeCount();
        writes[i]();
        const auto after = pasteboard.changeCount();
        // Compared at once, before any event is processed: the count must have moved by the time
        // the write returns.
        EXPECT_NE(after, before) << "write " << i;
        // A late notice of our own write would be taken for another program's copy.
        this->harness->settle();
        EXPECT_EQ(pasteboard.changeCount(), after) << "write " << i;
    }
}

TYPED_TEST(PasteboardContract, EachRepresentationIsReadOnItsOwn)
{
    // With seven representations, each is read back once and the other six must be absent: 7
    // matching reads and 42 that give nullopt.
    const auto reps = representations();
    for (const auto& rep : reps) {
        SCOPED_TRACE(rep.name);
        this->harness->copyFromOtherApp(rep.offer);
        EXPECT_EQ(readBack(this->pasteboard(), rep.type), rep.expected);
        for (const auto& other : reps) {
            // Plain file paths are not a web address, and a web address is no file.
            if (other.type != rep.type) {
                EXPECT_EQ(readBack(this->pasteboard(), other.type), std::nullopt) << other.name;
            }
        }
    }
}

TYPED_TEST(PasteboardContract, EachRepresentationIsWrittenOnItsOwnForOtherPrograms)
{
    const auto reps = representations();
    for (const auto& rep : reps) {
        SCOPED_TRACE(rep.name);
        // Writes add up, so without this the representation of the previous round would still be
        // offered and the absence checks below would fail.
        this->pasteboard().clearContents();
        write(this->pasteboard(), rep);
        // Read from both sides, since our own read could succeed without the data ever reaching
        // another program.
        EXPECT_EQ(this->harness->readByOtherApp(rep.type), rep.expected);
        EXPECT_EQ(readBack(this->pasteboard(), rep.type), rep.expected);
        for (const auto& other : reps) {
            if (other.type != rep.type) {
                EXPECT_EQ(this->harness->readByOtherApp(other.type), std::nullopt) << other.name;
            }
        }
    }
}

TYPED_TEST(PasteboardContract, WritesAddUpUntilCleared)
{
    auto& pasteboard = this->pasteboard();
    pasteboard.clearContents();
    // No clear between the two writes: the second must leave the first in place, so that a program
    // can choose between styled and plain text.
    pasteboard.writeData(bytesOf("{\\rtf1 styled}"), PasteboardType::rtf);
    pasteboard.writeString("styled", PasteboardType::string);
    EXPECT_EQ(this->harness->readByOtherApp(PasteboardType::rtf), "{\\rtf1 styled}");
    EXPECT_EQ(this->harness->readByOtherApp(PasteboardType::string), "styled");

    pasteboard.clearContents();
    // Clearing has to show on the other side too, not just in our own view of the contents.
    EXPECT_EQ(this->harness->readByOtherApp(PasteboardType::rtf), std::nullopt);
    EXPECT_EQ(this->harness->readByOtherApp(PasteboardType::string), std::nullopt);
    EXPECT_EQ(pasteboard.readString(PasteboardType::string), std::nullopt);
    EXPECT_TRUE(pasteboard.types().empty());
}

TYPED_TEST(PasteboardContract, MarkerTypesOfferedByAnotherProgramAreListed)
{
    for (const char* marker :
        { kConcealedType, kTransientType, kAutoGeneratedType, kOnePasswordType }) {
        SCOPED_TRACE(marker);
        Offer offer;
        offer.string = "hunter2";
        // The marker is offered beside the text as a type of its own, and must come through
        // types() under the same name.
        offer.extraTypes = { marker };
        this->harness->copyFromOtherApp(offer);
        const auto types = this->pasteboard().types();
        EXPECT_NE(std::find(types.begin(), types.end(), marker), types.end());
        // The text is still there; deciding not to record it is the reader's business.
        EXPECT_EQ(this->pasteboard().readString(PasteboardType::string), "hunter2");
    }
}

} // namespace
} // namespace wf::test

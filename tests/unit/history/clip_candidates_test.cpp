// The choice of what a copy becomes, on offer values as the platform pushes them.
#include "core/history/clip_candidates.h"
#include "support/header_only_image_codec.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

const Bytes kRtf = bytes("{\\rtf1 styled}");
const Bytes kPdf = bytes("%PDF-1.7 body");
const Bytes kPng = HeaderOnlyImageCodec::png(8, 4, 1);
const std::set<ClipKind> kAll = { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files,
    ClipKind::url, ClipKind::image };

struct Case {
    const char* name;
    PasteboardOffer offer;
    std::optional<ClipContent> expected;
    std::set<ClipKind> enabled = kAll;
    std::size_t maxBytes = 1 << 20;
    std::size_t oversized = 0; // what `best` reports as passed over for its size
};

class BestCandidateTest : public testing::TestWithParam<Case> { };

TEST_P(BestCandidateTest, PicksTheFirstEnabledCandidateWithinTheLimit)
{
    const Case& c = GetParam();
    HeaderOnlyImageCodec codec;
    const auto best = ClipCandidates::best(c.offer, c.enabled, codec, c.maxBytes);
    EXPECT_EQ(best.content, c.expected);
    EXPECT_EQ(best.oversizedBytes, c.oversized);
}

PasteboardOffer everything()
{
    PasteboardOffer offer;
    offer.files = std::vector<std::string> { "/h/a" };
    offer.png = kPng;
    offer.url = "https://e.org/";
    offer.string = "styled";
    offer.rtf = kRtf;
    offer.pdf = kPdf;
    return offer;
}

PasteboardOffer with(std::function<void(PasteboardOffer&)> change)
{
    PasteboardOffer offer;
    change(offer);
    return offer;
}

using K = ClipKind;
INSTANTIATE_TEST_SUITE_P(Cases, BestCandidateTest,
    testing::Values(Case { "files first", everything(), ClipContent::files({ "/h/a" }) },
        Case { "then image", everything(), ClipContent::image(kPng),
            { K::image, K::url, K::rich, K::text, K::pdf } },
        Case { "then url", everything(), ClipContent::url("https://e.org/"),
            { K::url, K::rich, K::text, K::pdf } },
        Case { "then rich", everything(), ClipContent::rich(kRtf, "styled"),
            { K::rich, K::text, K::pdf } },
        Case { "then text", everything(), ClipContent::text("styled"), { K::text, K::pdf } },
        Case { "never pdf beside text", everything(), std::nullopt, { K::pdf } },
        Case { "no kind enabled", everything(), std::nullopt, {} },
        Case { "an empty offer", {}, std::nullopt },
        // Over the limit a candidate is passed over for the next one, and reported.
        Case { "oversized rich gives way to text", with([](auto& o) {
                  o.string = "styled";
                  o.rtf = Bytes(100, 'r');
              }),
            ClipContent::text("styled"), kAll, 50, 106 },
        Case { "oversized image gives way to text", with([](auto& o) {
                  o.string = "caption";
                  o.png = HeaderOnlyImageCodec::png(8, 4, 1, 200);
              }),
            ClipContent::text("caption"), kAll, 100,
            HeaderOnlyImageCodec::png(8, 4, 1, 200).size() },
        Case { "oversized text alone", with([](auto& o) { o.string = std::string(60, 'x'); }),
            std::nullopt, kAll, 50, 60 },
        Case { "blank text lets the PDF through", with([](auto& o) {
                  o.string = " \n";
                  o.pdf = kPdf;
              }),
            ClipContent::pdf(kPdf) },
        Case { "a TIFF is converted when the PNG is no image", with([](auto& o) {
                  o.png = bytes("not a png");
                  o.tiff = HeaderOnlyImageCodec::tiff(3, 2, 5);
              }),
            ClipContent::image(HeaderOnlyImageCodec::png(3, 2, 5)) },
        Case { "a file: URL is no url", with([](auto& o) {
                  o.url = "file:///tmp/x";
                  o.string = "/tmp/x";
              }),
            ClipContent::text("/tmp/x") },
        Case { "invalid UTF-8 is mended", with([](auto& o) { o.string = "caf\xE9"; }),
            ClipContent::text("caf\xEF\xBF\xBD") }),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ClipCandidatesTest, WantedTypesAreWhatBestMayUse)
{
    using T = PasteboardType;
    EXPECT_EQ(ClipCandidates::wantedTypes(kAll),
        (std::vector<T> { T::fileURL, T::png, T::tiff, T::string, T::url, T::rtf, T::pdf }));
    // A PDF is decided by the absence of plain text, so it needs the text read too.
    EXPECT_EQ(ClipCandidates::wantedTypes({ K::pdf }), (std::vector<T> { T::string, T::pdf }));
    EXPECT_TRUE(ClipCandidates::wantedTypes({}).empty());
}

} // namespace
} // namespace wf

#include "core/history/clip_item.h"
#include "support/header_only_image_codec.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

ClipItem itemWith(ClipContent content)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = std::move(content);
    return item;
}

TEST(ClipContentTest, EqualityNeedsSameCaseAndEqualPayload)
{
    const Bytes rtf = { '{', '\\', 'r', 't', 'f', '1', '}' };
    EXPECT_EQ(ClipContent::text("a"), ClipContent::text("a"));
    EXPECT_NE(ClipContent::text("a"), ClipContent::text("a "));
    // Same string, other case.
    EXPECT_NE(ClipContent::text("https://x.org"), ClipContent::url("https://x.org"));
    EXPECT_EQ(ClipContent::rich(rtf, "p"), ClipContent::rich(rtf, "p"));
    EXPECT_NE(ClipContent::rich(rtf, "p"), ClipContent::rich(rtf, "q"));
    EXPECT_NE(ClipContent::rich(rtf, "p"), ClipContent::rich({}, "p"));
    // The order of files matters.
    EXPECT_EQ(ClipContent::files({ "/a", "/b" }), ClipContent::files({ "/a", "/b" }));
    EXPECT_NE(ClipContent::files({ "/a", "/b" }), ClipContent::files({ "/b", "/a" }));
    EXPECT_NE(ClipContent::files({ "/a" }), ClipContent::files({ "/a", "/a" }));
    EXPECT_NE(ClipContent::image({ 1, 2 }), ClipContent::pdf({ 1, 2 }));
}

TEST(ClipItemTest, DerivedViewsByContent)
{
    const struct {
        ClipContent content;
        ClipKind kind;
        std::optional<std::string> plainText;
        std::string searchText;
        std::optional<std::string> symbol;
    } cases[] = {
        { ClipContent::text("hello\nworld"), ClipKind::text, "hello\nworld", "hello\nworld",
            std::nullopt },
        { ClipContent::rich({ 'x' }, "styled"), ClipKind::rich, "styled", "styled", std::nullopt },
        { ClipContent::image({ 1 }), ClipKind::image, std::nullopt, "画像 image", "photo" },
        { ClipContent::files({ "/home/u/a.txt", "/home/u/Dir/", "/" }), ClipKind::files,
            "/home/u/a.txt\n/home/u/Dir/\n/", "a.txt Dir /", "doc" },
        { ClipContent::pdf({ '%' }), ClipKind::pdf, std::nullopt, "PDF", "doc.richtext" },
        { ClipContent::url("https://example.org/x"), ClipKind::url, "https://example.org/x",
            "https://example.org/x", "link" },
    };
    for (const auto& c : cases) {
        const auto item = itemWith(c.content);
        EXPECT_EQ(c.content.kind(), c.kind);
        EXPECT_EQ(item.plainText(), c.plainText) << c.searchText;
        EXPECT_EQ(item.searchText(), c.searchText);
        EXPECT_EQ(item.symbolName(), c.symbol) << c.searchText;
    }
}

TEST(ClipItemTest, SensitiveEntryShowsALockWhateverItsKind)
{
    for (auto content : { ClipContent::text("x"), ClipContent::url("https://x.org") }) {
        auto item = itemWith(content);
        item.sensitive = SensitiveReason::apiKey;
        EXPECT_EQ(item.symbolName(), "lock.fill");
    }
}

TEST(ClipItemTest, ImageSearchTextIncludesRecognizedText)
{
    auto item = itemWith(ClipContent::image({ 1 }));
    item.recognizedText = "Invoice 42";
    EXPECT_EQ(item.searchText(), "画像 image Invoice 42");
}

TEST(ClipItemTest, ThumbnailIsAtMost36PointsAndNeverEnlarged)
{
    HeaderOnlyImageCodec codec;
    const struct {
        int width, height;
        double pointsWidth, pointsHeight;
    } cases[] = {
        { 360, 180, 36, 18 },
        { 180, 360, 18, 36 },
        { 20, 10, 20, 10 },
        { 36, 36, 36, 36 },
        { 72, 7, 36, 3.5 },
    };
    for (const auto& c : cases) {
        const auto thumb
            = ClipItem::makeThumbnail(HeaderOnlyImageCodec::png(c.width, c.height), codec);
        ASSERT_TRUE(thumb) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(thumb->width, c.pointsWidth);
        EXPECT_DOUBLE_EQ(thumb->height, c.pointsHeight);
        // The picture itself: two pixels per point, but never more pixels than the source.
        const auto pixels = codec.size(thumb->png);
        ASSERT_TRUE(pixels);
        EXPECT_LE(pixels->width, c.width);
        EXPECT_LE(pixels->height, c.height);
    }
}

TEST(ClipItemTest, UndecodableDataHasNoThumbnail)
{
    HeaderOnlyImageCodec codec;
    auto truncated = HeaderOnlyImageCodec::png(100, 100);
    truncated.resize(20);
    for (const Bytes& data : { Bytes {}, truncated, Bytes { 'n', 'o', 't', ' ', 'p', 'n', 'g' } })
        EXPECT_FALSE(ClipItem::makeThumbnail(data, codec));
}

} // namespace
} // namespace wf

#include "core/history/clip_item.h"
#include "core/persistence/history_json.h"
#include "core/persistence/stored_item.h"
#include "support/header_only_image_codec.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace wf;
using Json = nlohmann::json;
using Kind = StoredItem::Kind;

namespace {

constexpr std::int64_t fiveMiB = 5'242'880;

// 2001-01-01 00:00:00 UTC plus `seconds`.
TimePoint referencePlus(double seconds)
{
    return dateFromReferenceSeconds(seconds);
}

ClipItem entry(ClipContent content)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = std::move(content);
    item.date = referencePlus(700'000'000.25);
    item.source = "Terminal";
    item.pinned = true;
    item.createdSeq = 7;
    item.usedSeq = 9;
    item.recognizedText = "seen";
    return item;
}

Bytes bytesOfSize(std::size_t size)
{
    return Bytes(size, 0xAB);
}

} // namespace

TEST(StoredItem, FromEntryKeepsThePayloadInTheFieldsOfItsKind)
{
    struct Case {
        ClipContent content;
        Kind kind;
        std::optional<std::string> text;
        std::optional<Bytes> data;
        std::optional<std::vector<std::string>> paths;
    };
    const Case cases[] = {
        { ClipContent::text("hello"), Kind::text, "hello", {}, {} },
        { ClipContent::rich({ 1, 2, 3 }, "plain"), Kind::rich, "plain", Bytes { 1, 2, 3 }, {} },
        { ClipContent::image({ 4, 5 }), Kind::image, {}, Bytes { 4, 5 }, {} },
        { ClipContent::files({ "/a", "/b c" }), Kind::files, {}, {},
            std::vector<std::string> { "/a", "/b c" } },
        // An empty file list is kept as an empty array, not left out.
        { ClipContent::files({}), Kind::files, {}, {}, std::vector<std::string> {} },
        { ClipContent::pdf({ 6 }), Kind::pdf, {}, Bytes { 6 }, {} },
        { ClipContent::url("https://example.org"), Kind::url, "https://example.org", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const ClipItem item = entry(c.content);
        const auto stored = StoredItem::from(item, fiveMiB);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->kind, c.kind);
        EXPECT_EQ(stored->text, c.text);
        EXPECT_EQ(stored->data, c.data);
        EXPECT_EQ(stored->paths, c.paths);
        EXPECT_EQ(stored->date, item.date);
        EXPECT_EQ(stored->source, item.source);
        EXPECT_EQ(stored->pinned, item.pinned);
        EXPECT_EQ(stored->createdSeq, 7);
        EXPECT_EQ(stored->usedSeq, 9);
        EXPECT_EQ(stored->recognizedText, item.recognizedText);
    }
}

TEST(StoredItem, SecretsAndOversizedBinariesHaveNoStoredForm)
{
    for (const auto& content : { ClipContent::text("sk_live_x"), ClipContent::rich({ 1 }, "x"),
             ClipContent::url("https://x") }) {
        ClipItem secret = entry(content);
        secret.sensitive = SensitiveReason::apiKey;
        EXPECT_FALSE(StoredItem::from(secret, fiveMiB));
    }

    // The limit is inclusive, and rich text has none.
    EXPECT_TRUE(StoredItem::from(entry(ClipContent::image(bytesOfSize(fiveMiB))), fiveMiB));
    EXPECT_FALSE(StoredItem::from(entry(ClipContent::image(bytesOfSize(fiveMiB + 1))), fiveMiB));
    EXPECT_TRUE(StoredItem::from(entry(ClipContent::pdf(bytesOfSize(fiveMiB))), fiveMiB));
    EXPECT_FALSE(StoredItem::from(entry(ClipContent::pdf(bytesOfSize(fiveMiB + 1))), fiveMiB));
    EXPECT_TRUE(StoredItem::from(entry(ClipContent::rich(bytesOfSize(fiveMiB + 1), "p")), fiveMiB));
}

TEST(StoredItem, ByteSizeCountsUtf8BytesOfTextAndPathsAndTheData)
{
    StoredItem text;
    text.text = "abc";
    EXPECT_EQ(text.byteSize(), 3);

    StoredItem files;
    files.kind = Kind::files;
    files.paths = std::vector<std::string> { "/a", "/bc" };
    EXPECT_EQ(files.byteSize(), 5);

    StoredItem nonAscii;
    nonAscii.text = "日本"; // two characters, six bytes
    nonAscii.source = "ignored";
    nonAscii.recognizedText = "ignored too";
    EXPECT_EQ(nonAscii.byteSize(), 6);

    StoredItem rich;
    rich.kind = Kind::rich;
    rich.text = "ab";
    rich.data = Bytes(10);
    EXPECT_EQ(rich.byteSize(), 12);
}

TEST(StoredItem, WritesTheExactJsonForm)
{
    StoredItem item;
    item.kind = Kind::rich;
    item.text = "plain";
    item.data = Bytes { 'h', 'i' };
    item.date = referencePlus(1.5);
    item.pinned = false;
    item.createdSeq = 3;
    item.usedSeq = 4;
    // No source, paths or recognised text: no keys for them, not nulls.
    EXPECT_EQ(HistoryJson::encodeRecord(item),
        R"({"kind":"rich","text":"plain","data":"aGk=","date":1.5,"pinned":false,"createdSeq":3,"usedSeq":4})");

    StoredItem files;
    files.kind = Kind::files;
    files.paths = std::vector<std::string> {};
    files.date = referencePlus(-86400);
    files.source = "Files";
    files.recognizedText = "r";
    EXPECT_EQ(HistoryJson::encodeRecord(files),
        R"({"kind":"files","paths":[],"date":-86400,"source":"Files","pinned":false,"createdSeq":0,"usedSeq":0,"recognizedText":"r"})");

    // Strings are escaped as JSON requires; invalid UTF-8 becomes U+FFFD instead of failing.
    StoredItem text;
    text.text = std::string("q\"b\\n\n\t\x01/\xff", 10);
    EXPECT_EQ(HistoryJson::encodeRecord(text),
        R"({"kind":"text","text":"q\"b\\n\n\t\u0001/)"
        "\xEF\xBF\xBD" // U+FFFD
        R"(","date":-978307200,"pinned":false,"createdSeq":0,"usedSeq":0})");
}

TEST(StoredItem, DatesCountSecondsSince2001InUtc)
{
    using namespace std::chrono;
    // 2001-01-01 00:00:00 UTC is 978307200 seconds after the Unix epoch.
    EXPECT_EQ(secondsSinceReferenceDate(TimePoint(seconds(978'307'200))), 0.0);
    EXPECT_EQ(secondsSinceReferenceDate(TimePoint(seconds(978'307'260) + milliseconds(500))), 60.5);
    EXPECT_EQ(dateFromReferenceSeconds(60.5), TimePoint(seconds(978'307'260) + milliseconds(500)));
}

TEST(StoredItem, EveryFieldSurvivesJsonRoundTrip)
{
    StoredItem item;
    item.kind = Kind::image;
    item.text = "t";
    item.data = Bytes { 0, 255, 128 };
    item.paths = std::vector<std::string> { "/x" };
    // Today's dates to the microsecond come back exactly.
    item.date = TimePoint(std::chrono::microseconds(1'717'171'717'123'456));
    item.source = "Browser";
    item.pinned = true;
    item.createdSeq = INT64_MAX;
    item.usedSeq = -1;
    item.recognizedText = "ocr";
    const auto decoded = HistoryJson::decodeRecord(HistoryJson::encodeRecord(item));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, item);

    // What a general JSON library makes of it is the same record.
    const auto reencoded
        = HistoryJson::decodeRecord(Json::parse(HistoryJson::encodeRecord(item)).dump());
    ASSERT_TRUE(reencoded);
    EXPECT_EQ(*reencoded, item);
}

// File names are bytes; one that is not UTF-8 used to be saved with U+FFFD in its place, and the
// restored entry pointed nowhere.
TEST(StoredItem, FilePathsThatAreNotUtf8KeepTheirBytes)
{
    StoredItem item;
    item.kind = Kind::files;
    item.date = referencePlus(1);
    const std::string latin1 = "/home/u/caf\xe9 menu.txt";
    const std::string cut = "/tmp/\xe2\x82"; // a character cut short
    item.paths = std::vector<std::string> { "/home/u/caf\xc3\xa9.txt", latin1, cut };
    const std::string json = HistoryJson::encodeRecord(item);

    const Json parsed = Json::parse(json); // still valid UTF-8 JSON
    EXPECT_EQ(parsed["paths"][1], "/home/u/caf\xef\xbf\xbd menu.txt"); // what older readers see
    EXPECT_EQ(parsed["pathBytes"].size(), 3u);
    const auto decoded = HistoryJson::decodeRecord(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->paths, item.paths);

    // Names that are all UTF-8 are written as before, and a file written so still reads.
    item.paths = std::vector<std::string> { "/home/u/caf\xc3\xa9.txt" };
    EXPECT_FALSE(Json::parse(HistoryJson::encodeRecord(item)).contains("pathBytes"));
    EXPECT_EQ(HistoryJson::decodeRecord(HistoryJson::encodeRecord(item))->paths, item.paths);
    EXPECT_FALSE(HistoryJson::decodeRecord(
        R"({"kind":"files","paths":["/a","/b"],"pathBytes":["L2E="],"date":1,"pinned":false,"createdSeq":1,"usedSeq":1})"));
}

TEST(StoredItem, ReadingAcceptsNullOptionalsAndIgnoresUnknownKeys)
{
    const auto decoded = HistoryJson::decodeRecord(
        R"( { "kind" : "text", "date" : 2e0, "pinned":true,"createdSeq":1,"usedSeq":2,"text":null,"source":null,)"
        R"("extra":[1,{"a":[null,"\u00e9\ud83d\ude00"]},-0.5e-3,false]} )");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, Kind::text);
    EXPECT_FALSE(decoded->text);
    EXPECT_FALSE(decoded->source);
    EXPECT_EQ(decoded->date, referencePlus(2));
}

TEST(StoredItem, ReadingRejectsMissingRequiredKeysWrongTypesAndUnknownKinds)
{
    const Json valid = Json::parse(
        R"({"kind":"text","text":"a","date":1,"pinned":false,"createdSeq":1,"usedSeq":1})");
    ASSERT_TRUE(HistoryJson::decodeRecord(valid.dump()));

    for (const char* required : { "kind", "date", "pinned", "createdSeq", "usedSeq" }) {
        SCOPED_TRACE(required);
        Json missing = valid;
        missing.erase(required);
        EXPECT_FALSE(HistoryJson::decodeRecord(missing.dump()));
        Json null = valid;
        null[required] = nullptr;
        EXPECT_FALSE(HistoryJson::decodeRecord(null.dump()));
    }

    const std::pair<const char*, Json> wrong[] = {
        { "kind", "video" }, { "kind", "Text" }, { "kind", 1 }, { "text", 5 }, { "source", false },
        { "recognizedText", Json::array() }, { "data", 12 }, { "data", "not base64!" },
        { "data", "aGk" }, // missing padding
        { "paths", "/a" }, { "paths", Json::array({ "/a", 3 }) }, { "date", "2024-01-01" },
        { "date", 1e300 },
        // Beyond the nanosecond clock: converting these overflowed it.
        { "date", 2.0978e10 }, { "date", -9.3e9 }, { "date", 8.3e9 }, { "pinned", 1 },
        { "createdSeq", 1.5 }, { "usedSeq", "1" },
        { "usedSeq", 18446744073709551615u }, // beyond a signed 64-bit integer
        { "pathBytes", "L2E=" }, { "pathBytes", Json::array({ "L2E=" }) }, // no "paths" to match
    };
    for (const auto& [key, value] : wrong) {
        SCOPED_TRACE(std::string(key) + " = " + value.dump());
        Json record = valid;
        record[key] = value;
        EXPECT_FALSE(HistoryJson::decodeRecord(record.dump()));
    }
    EXPECT_FALSE(HistoryJson::decodeRecord("[]"));
}

TEST(StoredItem, DatesNearTheEndsOfTheClockAreKeptAndThoseBeyondAreClamped)
{
    // Within the clock's range: read back exactly, and a date read, written and read again is
    // the same date (far from 2001 a double's step nears a microsecond).
    for (const double seconds :
        { -9.2e9, -978307199.0, -86400.0, 5978307199.0, 5978307199.000001, 8.2e9 }) {
        SCOPED_TRACE(seconds);
        ASSERT_TRUE(isRepresentableReferenceSeconds(seconds));
        const TimePoint date = dateFromReferenceSeconds(seconds);
        EXPECT_EQ(secondsSinceReferenceDate(date), seconds);
        EXPECT_EQ(dateFromReferenceSeconds(secondsSinceReferenceDate(date)), date);
    }
    // Beyond it the conversion gives the clock's nearest end instead of wrapping round.
    const double beyond[] = { 2.0978e10, 1e300, std::numeric_limits<double>::infinity() };
    for (const double seconds : beyond) {
        SCOPED_TRACE(seconds);
        EXPECT_FALSE(isRepresentableReferenceSeconds(seconds));
        EXPECT_GT(dateFromReferenceSeconds(seconds), dateFromReferenceSeconds(8.2e9));
        EXPECT_LT(dateFromReferenceSeconds(-seconds), dateFromReferenceSeconds(-9.2e9));
    }
    EXPECT_FALSE(isRepresentableReferenceSeconds(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(dateFromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()),
        dateFromReferenceSeconds(0));
}

TEST(StoredItem, ReadingRejectsWhatIsNotStrictJson)
{
    const std::string head = R"({"kind":"text","date":1,"pinned":false,"createdSeq":1,"usedSeq":1)";
    const char* bad[] = {
        R"(,"text":"a")", // no closing brace
        R"(,"text":"unterminated})",
        R"(,"text":'single'})",
        ",\"text\":\"raw\ncontrol\"}",
        R"(,"text":"\x41"})", // unknown escape
        R"(,"text":"\ud800"})", // lone surrogate
        R"(,"text":"\udc00\ud800"})",
        ","
        "\"text\":\"\xc3\x28\"}", // invalid UTF-8
        R"(,"createdSeq":01})", // leading zero
        R"(,"createdSeq":+1})",
        R"(,"createdSeq":9223372036854775808})", // one past the largest
        R"(,"date":1.})",
        R"(,"date":.5})",
        R"(,"extra":[1,]})",
        R"(,"extra":tru})",
        R"(,})",
        R"(} trailing)",
    };
    for (const char* tail : bad) {
        SCOPED_TRACE(tail);
        EXPECT_FALSE(HistoryJson::decodeRecord(head + tail));
    }
    std::string deep = head + R"(,"extra":)";
    deep += std::string(1000, '[') + std::string(1000, ']') + "}";
    EXPECT_FALSE(HistoryJson::decodeRecord(deep)); // refused, not a stack overflow
    EXPECT_TRUE(HistoryJson::decodeRecord(head + R"(,"createdSeq":-9223372036854775808})"));
}

TEST(StoredItem, MakeItemNeedsWhatItsKindNeeds)
{
    HeaderOnlyImageCodec codec;
    const auto record = [](Kind kind, std::optional<std::string> text, std::optional<Bytes> data,
                            std::optional<std::vector<std::string>> paths) {
        StoredItem item;
        item.kind = kind;
        item.text = std::move(text);
        item.data = std::move(data);
        item.paths = std::move(paths);
        return item;
    };
    const std::vector<std::string> noPaths;
    const StoredItem incomplete[] = {
        record(Kind::text, {}, Bytes { 1 }, {}),
        record(Kind::url, {}, {}, {}),
        record(Kind::rich, "plain", {}, {}),
        record(Kind::rich, {}, Bytes { 1 }, {}),
        record(Kind::image, "t", {}, {}),
        record(Kind::pdf, {}, {}, {}),
        record(Kind::files, {}, {}, {}),
        record(Kind::files, {}, {}, noPaths),
    };
    for (const auto& item : incomplete) {
        SCOPED_TRACE(HistoryJson::encodeRecord(item));
        EXPECT_FALSE(item.makeItem(codec));
    }

    const auto files = record(Kind::files, {}, {}, std::vector<std::string> { "/a", "/b" });
    const auto made = files.makeItem(codec);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->content, ClipContent::files({ "/a", "/b" }));
}

TEST(StoredItem, MakeItemRebuildsTheEntryWithFreshIdAndNoExpiry)
{
    HeaderOnlyImageCodec codec;
    StoredItem stored = *StoredItem::from(entry(ClipContent::rich({ 1, 2 }, "plain")), fiveMiB);
    const auto first = stored.makeItem(codec);
    const auto second = stored.makeItem(codec);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    EXPECT_FALSE(first->id.isNil());
    EXPECT_EQ(first->content, ClipContent::rich({ 1, 2 }, "plain"));
    EXPECT_EQ(first->date, stored.date);
    EXPECT_EQ(first->source, "Terminal");
    EXPECT_TRUE(first->pinned);
    EXPECT_EQ(first->createdSeq, 7);
    EXPECT_EQ(first->usedSeq, 9);
    EXPECT_EQ(first->recognizedText, "seen");
    EXPECT_FALSE(first->expiresAt);
    EXPECT_FALSE(first->sensitive);
    EXPECT_FALSE(first->thumbnail);
}

TEST(StoredItem, MakeItemDetectsSecretsAnewAndDrawsImageThumbnails)
{
    HeaderOnlyImageCodec codec;
    const std::string key = "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"
                            "-----END PRIVATE KEY-----";
    // A file written by an older build, or edited, may hold a secret: it is marked again.
    for (Kind kind : { Kind::text, Kind::url, Kind::rich }) {
        StoredItem item;
        item.kind = kind;
        item.text = key;
        item.data = Bytes { 1 };
        const auto made = item.makeItem(codec);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->sensitive, SensitiveReason::privateKey) << static_cast<int>(kind);
    }

    StoredItem image;
    image.kind = Kind::image;
    image.data = HeaderOnlyImageCodec::png(100, 50);
    const auto made = image.makeItem(codec);
    ASSERT_TRUE(made);
    ASSERT_TRUE(made->thumbnail);
    EXPECT_EQ(made->thumbnail, ClipItem::makeThumbnail(*image.data, codec));
    EXPECT_FALSE(made->sensitive);
}

/*
 * Checks how UpdateFeed turns the JSON of an update feed into version, date, notes and download
 * page, and which input it turns down. Accepted feeds are compared member by member, while refused
 * ones must carry an error message. Further tests cover the length limit for notes and the rule
 * for which addresses a feed may be read from.
 */
#include "core/install/update_feed.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(UpdateFeed, ReadsEveryMemberAndIgnoresUnknownOnes)
{
    // In this raw string the backslash sequences reach the parser unchanged, so it is the JSON
    // decoding that produces the control characters which are then filtered.
    const auto feed = UpdateFeed::parse(R"({
        "version": "1.4.0-rc.1",
        "releaseDate": "2026-11-02",
        "notes": "Faster start.\r\nThe picker\u0007 remembers its size.\tYes.",
        "downloadPage": "https://wrenfold.app/download",
        "channels": {"beta": "1.5.0"}
    })");
    ASSERT_TRUE(feed) << feed.error().message;
    EXPECT_EQ(feed->version.text(), "1.4.0-rc.1");
    EXPECT_EQ(feed->releaseDate, "2026-11-02");
    // Carriage returns and other control characters go; line feeds and tabs stay.
    EXPECT_EQ(feed->notes, "Faster start.\nThe picker remembers its size.\tYes.");
    EXPECT_EQ(feed->downloadPage, "https://wrenfold.app/download");

    // Only version and downloadPage are required; a missing member reads as an empty string. A
    // single number is a complete version.
    const auto minimal = UpdateFeed::parse(R"({"version":"2","downloadPage":"https://x.org"})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->notes, "");
    EXPECT_EQ(minimal->releaseDate, "");
}

TEST(UpdateFeed, RefusesHostileFeeds)
{
    // The notes alone are kMaxBytes long, so the JSON around them takes the text over the limit.
    // It is otherwise well formed, which leaves size as the reason for refusal.
    const std::string huge = R"({"version":"1.0","downloadPage":"https://x.org","notes":")"
        + std::string(UpdateFeed::kMaxBytes, 'a') + "\"}";
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // Nine arrays inside the object make ten levels. The nesting sits in an unknown member, so
    // ignoring such members does not exempt them from the depth limit.
    const std::string deepInside = R"({"version":"1.0","downloadPage":"https://x.org","x":)"
        + std::string(9, '[') + std::string(9, ']') + "}";
    struct Case {
        const char* name;
        std::string text;
    };
    // Each entry is wrong in one respect. Optional members are still checked when present: notes
    // must be a string, and 2026-13-02 fails for its month. The script case needs the R"x(
    // delimiter because its text contains a parenthesis followed by a quote, which would end a
    // plain raw string.
    const Case cases[] = {
        { "huge", huge },
        { "not JSON", "<html><body>Not found</body></html>" },
        { "truncated", R"({"version":"1.0","downloadPage":"https://x.org")" },
        { "not UTF-8",
            "{\"version\":\"1.0\",\"downloadPage\":\"https://x.org\",\"notes\":\"\xff\"}" },
        { "array", R"([{"version":"1.0","downloadPage":"https://x.org"}])" },
        { "string", R"("1.0")" },
        { "empty", "" },
        { "nested too deeply", deep },
        { "nested too deeply inside", deepInside },
        { "version missing", R"({"downloadPage":"https://x.org"})" },
        { "page missing", R"({"version":"1.0"})" },
        { "version a number", R"({"version":1.1,"downloadPage":"https://x.org"})" },
        { "version null", R"({"version":null,"downloadPage":"https://x.org"})" },
        { "notes an object", R"({"version":"1.0","downloadPage":"https://x.org","notes":{}})" },
        { "date a number",
            R"({"version":"1.0","downloadPage":"https://x.org","releaseDate":20261102})" },
        { "date malformed",
            R"({"version":"1.0","downloadPage":"https://x.org","releaseDate":"2026-13-02"})" },
        { "version text", R"({"version":"latest","downloadPage":"https://x.org"})" },
        { "page plain http", R"({"version":"1.0","downloadPage":"http://x.org/get"})" },
        { "page script", R"x({"version":"1.0","downloadPage":"javascript:alert(1)"})x" },
        { "page file", R"({"version":"1.0","downloadPage":"file:///etc/passwd"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = UpdateFeed::parse(c.text);
        ASSERT_FALSE(feed);
        EXPECT_FALSE(feed.error().message.empty());
    }
}

TEST(UpdateFeed, LongNotesAreCutAtACharacterBoundary)
{
    // Three-byte characters, so that the limit falls inside one.
    std::string notes;
    // Each round adds five bytes, two for the first character and three for the second, until the
    // notes are at least 100 bytes over the limit.
    while (notes.size() < UpdateFeed::kMaxNotesBytes + 100)
        notes += "ü€";
    const auto feed = UpdateFeed::parse(
        R"({"version":"1.0","downloadPage":"https://x.org","notes":")" + notes + "\"}");
    ASSERT_TRUE(feed);
    ASSERT_TRUE(feed->notes.ends_with("…"));
    // Takes off the added ellipsis, which is not part of the source notes and does not count
    // towards the limit checked below.
    const std::string kept = feed->notes.substr(0, feed->notes.size() - std::string("…").size());
    EXPECT_LE(kept.size(), UpdateFeed::kMaxNotesBytes);
    EXPECT_EQ(kept, notes.substr(0, kept.size()));
    // In UTF-8 a continuation byte has the form 10xxxxxx, so masking it with 0xC0 gives 0x80. The
    // first dropped byte must not be one, or the cut would have split a character.
    EXPECT_NE(static_cast<unsigned char>(notes[kept.size()]) & 0xC0, 0x80);
}

TEST(UpdateFeed, AllowedAddresses)
{
    // HTTPS is accepted for other hosts, plain HTTP only for this machine: localhost, 127.x.x.x
    // and [::1]. Scheme and host are compared without regard to case.
    for (const char* url : { "https://wrenfold.app/updates/linux.json", "HTTPS://Example.org",
             "http://localhost:8080/feed.json", "http://127.0.0.1/feed", "http://127.1.2.3:9/",
             "http://[::1]:8080/feed", "http://LOCALHOST/x" }) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(UpdateFeed::isAllowedAddress(url));
    }
    for (const char* url :
        { "http://wrenfold.app/updates/linux.json", "ftp://localhost/feed", "file:///tmp/feed.json",
            "https://", "https:///path", "wrenfold.app/feed", "http://localhost@evil.example/feed",
            "https://user:pw@wrenfold.app/", "http://127.0.0.1.evil.example/", "http://128.0.0.1/",
            "http://127.0.0.256/", "http://[::2]/", "http://localhost.evil.example/",
            "https://wrenfold.app/a b", "http://localhost\\@evil.example/", "http://[::1", "" }) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(UpdateFeed::isAllowedAddress(url));
    }
}

} // namespace
} // namespace wf

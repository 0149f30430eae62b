/*
 * Checks that match positions are reported in UTF-8 bytes, and how whole-text matching differs
 * from searching.
 */
#include "core/base/regex.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(Regex, OffsetsAreUtf8Bytes)
{
    static const Regex pattern("\\b(ab)(x)?c");
    // Two letters of two bytes each and a space take bytes 0 to 4, so "abc" runs from 5 up to, not
    // including, 8.
    const std::string text = "\xC3\xA9\xC3\xA9 abc";
    const auto match = pattern.find(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->begin, 5u);
    EXPECT_EQ(match->end, 8u);
    ASSERT_EQ(match->groups.size(), 2u);
    EXPECT_EQ(match->groups[0], "ab");
    // A group that took no part in the match has no value, which differs from having matched an
    // empty string.
    EXPECT_FALSE(match->groups[1].has_value());
}

TEST(Regex, WholeMatchSearchAndFindAll)
{
    static const Regex hex("[0-9a-f]+");
    EXPECT_TRUE(hex.matchesWhole("deadbeef"));
    EXPECT_FALSE(hex.matchesWhole("deadbeefz"));
    EXPECT_TRUE(hex.search("zz12"));
    EXPECT_EQ(hex.findAll("a z b z c").size(), 3u);
}

} // namespace
} // namespace wf

/*
 * Checks the bit layout of random UUIDs, the strictness of the text parser, and the ordering and
 * hashing of the values. Text and bytes are tested against each other: what `text` prints must
 * parse back to the same value, in upper case whatever case was read.
 */
#include "core/base/uuid.h"

#include <cctype>
#include <gtest/gtest.h>
#include <unordered_set>

namespace wf {
namespace {

TEST(Uuid, RandomIsVersion4Variant1AndUpperCaseCanonicalText)
{
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        // The version is the high half of byte 6, and the variant is the top two bits of byte 8,
        // which must be 10.
        EXPECT_EQ(id.bytes()[6] >> 4, 4);
        EXPECT_EQ(id.bytes()[8] & 0xC0, 0x80);
        const std::string text = id.text();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                EXPECT_EQ(text[i], '-');
            else
                EXPECT_TRUE(std::isdigit(text[i]) || (text[i] >= 'A' && text[i] <= 'F')) << text;
        }
        EXPECT_EQ(Uuid::parse(text), id);
        // `insert` reports false for a value already in the set, so 1000 draws must give 1000
        // different values.
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(Uuid, ParsesEitherCaseAndRejectsMalformedText)
{
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(upper);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
    EXPECT_EQ(Uuid::parse("e621E1F8-c36C-495a-93Fc-0C247a3e6E5f"), upper);
    EXPECT_EQ(upper->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(upper->bytes()[0], 0xE6);
    EXPECT_EQ(upper->bytes()[15], 0x5F);

    // Several entries keep the right length of 36 and fail for another reason, such as the moved
    // dash, the plus sign and the G; others have 35 or 37 characters. Text around a valid UUID is
    // refused, not skipped.
    for (const char* bad : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F", // no dashes
             "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F ",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF",
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", // dash moved
             "E621E1F8-C36C-495A-93FC+0C247A3E6E5F",
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "urn:uuid:E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
         })
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

TEST(Uuid, OrdersByBytesAndNilIsZero)
{
    EXPECT_TRUE(Uuid().isNil());
    EXPECT_EQ(Uuid().text(), "00000000-0000-0000-0000-000000000000");
    // `low` has 0xFF in its last byte and `high` has 0x01 in its first, so the order holds only if
    // earlier bytes weigh more.
    const auto low = *Uuid::parse("00000000-0000-0000-0000-0000000000FF");
    const auto high = *Uuid::parse("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    EXPECT_NE(std::hash<Uuid> {}(low), std::hash<Uuid> {}(high));
}

} // namespace
} // namespace wf

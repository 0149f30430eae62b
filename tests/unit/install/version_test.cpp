/*
 * Checks how version text is parsed, ordered and written back. Pairs of lower and higher versions
 * run through one parameterised test, and separate tests cover spellings that mean the same
 * version and text that must be refused.
 */
#include "core/install/version.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

struct Ordered {
    const char* lower;
    const char* higher;
};

class VersionOrder : public testing::TestWithParam<Ordered> { };

TEST_P(VersionOrder, LowerComesFirst)
{
    const auto lower = Version::parse(GetParam().lower);
    const auto higher = Version::parse(GetParam().higher);
    // The optionals are dereferenced below, so both must hold a version first.
    ASSERT_TRUE(lower && higher);
    // Checks the order from both sides, so that the comparison operators have to agree with each
    // other.
    EXPECT_LT(*lower, *higher);
    EXPECT_GT(*higher, *lower);
    EXPECT_NE(*lower, *higher);
}

// The numeric parts decide first, so 1.0.0 comes before 1.0.1-alpha. The last pair has 20 and 21
// digits, too large for 64 bits, so numeric identifiers must be ordered without converting them to
// such an integer.
INSTANTIATE_TEST_SUITE_P(Cases, VersionOrder,
    testing::Values(Ordered { "1.9", "1.10" }, // numbers, not text
        Ordered { "1.9.9", "1.10.0" }, Ordered { "0.1.0", "0.1.1" }, Ordered { "1.2", "1.2.1" },
        Ordered { "2", "10" }, Ordered { "1.0.0-rc.1", "1.0.0" }, // a pre-release comes first
        Ordered { "1.0.0-alpha", "1.0.0-alpha.1" }, // a longer list after a shorter equal one
        Ordered { "1.0.0-alpha.1", "1.0.0-alpha.beta" }, // numeric below alphanumeric
        Ordered { "1.0.0-beta.2", "1.0.0-beta.11" }, // numeric identifiers as numbers
        Ordered { "1.0.0-beta.11", "1.0.0-rc.1" }, Ordered { "1.0.0", "1.0.1-alpha" },
        Ordered { "1.0.0-1", "1.0.0-a" },
        Ordered { "1.0.0-99999999999999999999", "1.0.0-100000000000000000000" }));

TEST(Version, EqualForms)
{
    // Missing parts count as zero, and a leading v and the build metadata after the plus sign do
    // not affect equality.
    for (const auto& [a, b] : { std::pair { "1.2", "1.2.0" }, std::pair { "v1.2.0", "1.2.0" },
             std::pair { "1.2.0+build.7", "1.2.0" }, std::pair { "1.0.0-rc.1+x", "1.0.0-rc.1" } }) {
        SCOPED_TRACE(std::string(a) + " vs " + b);
        ASSERT_TRUE(Version::parse(a) && Version::parse(b));
        EXPECT_EQ(*Version::parse(a), *Version::parse(b));
    }
    EXPECT_EQ(Version::parse("v1.10.0-rc.2+abc")->text(), "1.10.0-rc.2");
}

TEST(Version, RejectsMalformedText)
{
    // 18446744073709551616 is 2 to the power 64, one more than an unsigned 64-bit number can hold.
    // 1.0-01 fails for the leading zero in a numeric identifier, and the last text for its 27
    // parts.
    for (const char* text : { "", "v", "1.", ".1", "1..2", "1.2.x", "-1.0", "+1.0", " 1.0", "1.0 ",
             "1.0-", "1.0-rc..1", "1.0-01", "1.0-r_c", "1.0+", "1.0+a..b", "1,0",
             "18446744073709551616", "1.0\n", "1.0-rc.1-é",
             "1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17.18.19.20.21.22.23.24.25.26.27" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Version::parse(text));
    }
    // Hyphens inside pre-release identifiers are allowed.
    EXPECT_TRUE(Version::parse("1.0.0-x-y.2"));
}

} // namespace
} // namespace wf

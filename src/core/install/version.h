#pragma once

// Release version numbers as the update feed and `wrenfold --version` write them.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

// A version "MAJOR.MINOR[.PATCH…][-PRERELEASE][+BUILD]", ordered as semantic versioning orders
// them: numbers compare numerically (1.10 > 1.9), missing trailing numbers count as 0 (1.2 ==
// 1.2.0), a pre-release comes before its release (1.0.0-rc.1 < 1.0.0), pre-release identifiers
// compare one by one (numeric ones as numbers and below alphanumeric ones, a shorter list first
// when all else is equal), and build metadata is ignored.
struct Version {
    std::vector<std::uint64_t> numbers; // at least one
    std::vector<std::string> preRelease; // empty for a release

    // Parses a version; a leading "v" or "V" is allowed. nullopt for anything else than the form
    // above: empty parts, signs, spaces, leading zeros in a numeric pre-release identifier,
    // characters other than [0-9A-Za-z-] in identifiers, numbers beyond 64 bits, or more than
    // 64 characters. Pure.
    static std::optional<Version> parse(std::string_view text);

    std::string text() const;

    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b)
    {
        return (a <=> b) == std::strong_ordering::equal;
    }
};

} // namespace wf

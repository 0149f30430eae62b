#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

// An ICU regular expression, compiled once when constructed (keep instances in statics or
// members, never build one per call). Matching is thread-safe: each call uses its own matcher.
// Offsets are UTF-8 byte offsets into the searched text.
class Regex {
public:
    enum Flag : unsigned {
        none = 0,
        caseInsensitive = 1u << 0,
        multiline = 1u << 1, // ^ and $ match at line ends
        dotAll = 1u << 2,
    };

    // Aborts on an invalid pattern: patterns are program constants, so that is a programming error.
    explicit Regex(std::string_view pattern, unsigned flags = none);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    struct Match {
        std::size_t begin;
        std::size_t end;
        // Capture groups 1…n; a group that did not take part is nullopt.
        std::vector<std::optional<std::string>> groups;
    };

    // The whole text matches the pattern.
    bool matchesWhole(std::string_view text) const;
    // Some part of the text matches.
    bool search(std::string_view text) const;
    // The first match, if any.
    std::optional<Match> find(std::string_view text) const;
    // Every non-overlapping match, in order.
    std::vector<Match> findAll(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace wf

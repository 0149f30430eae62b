/*
 * Wraps ICU regular expressions so that callers deal only in UTF-8 and byte offsets. The
 * constructor translates the flags and compiles the pattern; each matching call then builds a
 * Utf8Matcher over its input, runs it and, where positions are wanted, copies them out through
 * currentMatch.
 */
#include "core/base/regex.h"

#include <cstdio>
#include <cstdlib>
#include <unicode/regex.h>
#include <unicode/utext.h>

namespace wf {

struct Regex::Impl {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A matcher over UTF-8 input, so positions come back as byte offsets.
struct Utf8Matcher {
    UText* text = nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher;

    Utf8Matcher(const icu::RegexPattern& pattern, std::string_view input)
    {
        UErrorCode status = U_ZERO_ERROR;
        text = utext_openUTF8(nullptr, input.data(), static_cast<int64_t>(input.size()), &status);
        matcher.reset(pattern.matcher(status));
        // ICU calls given a failed status do nothing, so this one check also covers opening the
        // text. Callers take a null matcher as no match.
        if (U_SUCCESS(status) && matcher)
            matcher->reset(text);
        else
            matcher.reset();
    }
    ~Utf8Matcher() { utext_close(text); }
};

Regex::Match currentMatch(icu::RegexMatcher& m, std::string_view input)
{
    UErrorCode status = U_ZERO_ERROR;
    Regex::Match match { static_cast<std::size_t>(m.start64(status)),
        static_cast<std::size_t>(m.end64(status)), {} };
    for (int32_t g = 1; g <= m.groupCount(); ++g) {
        const int64_t b = m.start64(g, status);
        const int64_t e = m.end64(g, status);
        // ICU reports -1 for a group that took no part: a(b)?c on "ac" gives 0 to 2 and one
        // nullopt group.
        if (U_FAILURE(status) || b < 0)
            match.groups.emplace_back(std::nullopt);
        else
            match.groups.emplace_back(std::string(
                input.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b))));
    }
    return match;
}

} // namespace

Regex::Regex(std::string_view pattern, unsigned flags)
    : m_impl(std::make_unique<Impl>())
{
    uint32_t icuFlags = 0;
    if (flags & caseInsensitive)
        icuFlags |= UREGEX_CASE_INSENSITIVE;
    if (flags & multiline)
        icuFlags |= UREGEX_MULTILINE;
    if (flags & dotAll)
        icuFlags |= UREGEX_DOTALL;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    m_impl->pattern.reset(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                       pattern.data(), static_cast<int32_t>(pattern.size()))),
            icuFlags, parseError, status));
    if (U_FAILURE(status)) {
        std::fprintf(stderr, "invalid regular expression at offset %d: %s\n", parseError.offset,
            u_errorName(status));
        std::abort();
    }
}

// Defined here, where Impl is complete, because unique_ptr needs that to delete it.
Regex::~Regex() = default;

bool Regex::matchesWhole(std::string_view text) const
{
    Utf8Matcher m(*m_impl->pattern, text);
    UErrorCode status = U_ZERO_ERROR;
    // a|ab accepts "ab" here, since ICU backtracks until the match spans the input; find would
    // stop at "a".
    return m.matcher && m.matcher->matches(status) && U_SUCCESS(status);
}

bool Regex::search(std::string_view text) const
{
    Utf8Matcher m(*m_impl->pattern, text);
    return m.matcher && m.matcher->find();
}

std::optional<Regex::Match> Regex::find(std::string_view text) const
{
    Utf8Matcher m(*m_impl->pattern, text);
    if (!m.matcher || !m.matcher->find())
        return std::nullopt;
    return currentMatch(*m.matcher, text);
}

std::vector<Regex::Match> Regex::findAll(std::string_view text) const
{
    std::vector<Match> out;
    Utf8Matcher m(*m_impl->pattern, text);
    if (!m.matcher)
        return out;
    // Each find resumes after the previous match and steps past empty ones, so the loop ends. \d+
    // on "é12 3" gives 2 to 4 and 5 to 6, as é takes two bytes.
    while (m.matcher->find())
        out.push_back(currentMatch(*m.matcher, text));
    return out;
}

} // namespace wf

/*
 * Replaces the placeholders of a template by walking the matches of one regular expression and
 * joining the literal stretches between them with the inserted values. Dates and times are
 * formatted by ICU from a single instant in the zone the caller names. The host lookup at the end
 * yields an id in the form that `expand` takes.
 */
#include "core/snippets/snippet_expander.h"

#include "core/base/regex.h"

#include <chrono>
#include <memory>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace wf::SnippetExpander {

namespace {

const Regex& placeholderPattern()
{
    // Built on the first call; C++ guards this initialization, so threads may race to it. The
    // closing braces belong to the pattern, so "date" cannot match the front of "{{datetime}}".
    static const Regex pattern(R"(\{\{(date|time|datetime|clipboard)\}\})");
    return pattern;
}

std::string formatDate(const char16_t* pattern, UDate moment, const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    // "en_US_POSIX" fixes the Gregorian calendar and ASCII digits whatever the user's locale.
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return {};
    format.setTimeZone(zone);
    icu::UnicodeString text;
    format.format(moment, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string expand(std::string_view templateText, TimePoint now,
    const std::optional<std::string>& clipboard, std::string_view timeZone)
{
    const auto matches = placeholderPattern().findAll(templateText);
    if (matches.empty())
        return std::string(templateText);

    // ICU hands over ownership, and for an unknown id it returns a zone with GMT rules rather than
    // null.
    const std::unique_ptr<icu::TimeZone> zone(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
            icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    const auto moment = static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    // Formatted on first use only, and then reused so repeated placeholders agree.
    std::optional<std::string> date, time, dateTime;
    const auto cached = [&](std::optional<std::string>& slot, const char16_t* pattern) {
        if (!slot)
            slot = formatDate(pattern, moment, *zone);
        return *slot;
    };

    std::string out;
    out.reserve(templateText.size());
    std::size_t copied = 0;
    // With "a {{time}} b" the match spans 2 to 10: "a " is appended, then the time, `copied`
    // becomes 10, and " b" follows after the loop.
    for (const auto& match : matches) {
        out.append(templateText.substr(copied, match.begin - copied));
        const std::string& name = *match.groups[0];
        if (name == "date")
            out += cached(date, u"yyyy-MM-dd");
        else if (name == "time")
            out += cached(time, u"HH:mm");
        else if (name == "datetime")
            out += cached(dateTime, u"yyyy-MM-dd HH:mm");
        else
            out += clipboard.value_or(std::string());
        copied = match.end;
    }
    out.append(templateText.substr(copied));
    return out;
}

std::string currentTimeZone()
{
    const std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (zone)
        zone->getID(id);
    // ICU reports "Etc/Unknown" when it cannot determine the host's zone.
    if (id.isEmpty() || id == icu::UnicodeString(u"Etc/Unknown"))
        return "Etc/UTC";
    std::string out;
    id.toUTF8String(out);
    return out;
}

} // namespace wf::SnippetExpander

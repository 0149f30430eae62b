#pragma once

// Placeholder expansion of snippet templates: {{date}}, {{time}}, {{datetime}} and {{clipboard}}.

#include "core/base/main_queue.h" // TimePoint

#include <optional>
#include <string>
#include <string_view>

namespace wf::SnippetExpander {

// `templateText` with every placeholder replaced, in one left-to-right pass:
//   {{date}} → "yyyy-MM-dd", {{time}} → "HH:mm", {{datetime}} → "yyyy-MM-dd HH:mm",
//   {{clipboard}} → `clipboard` as given ("" when nullopt).
// Names are case-sensitive and take no spaces; anything else stays as written. Dates are
// Gregorian with ASCII digits and a 24-hour clock ("en_US_POSIX"), shown as the wall-clock time of
// `now` in `timeZone` (an IANA id such as "Europe/Berlin"; an id ICU does not know counts as UTC).
// Every date placeholder uses the same `now`; inserted texts are never scanned again. Never
// fails. Pure; any thread.
std::string expand(std::string_view templateText, TimePoint now,
    const std::optional<std::string>& clipboard, std::string_view timeZone);

// The IANA id of the system's current time zone, read afresh at every call (so a change of zone
// while the program runs is seen); "Etc/UTC" when it cannot be found. Any thread.
std::string currentTimeZone();

} // namespace wf::SnippetExpander

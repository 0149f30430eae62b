/*
 * Checks how {{date}}, {{time}}, {{datetime}} and {{clipboard}} are replaced in snippet text. The
 * moment, the clipboard and the zone are passed in as arguments, so the table of rows gives the
 * same results on a machine in any zone. The last test takes the machine's own zone and can
 * therefore check only the length of the result.
 */
#include "core/snippets/snippet_expander.h"

#include <chrono>
#include <gtest/gtest.h>

namespace wf {
namespace {

using namespace std::chrono;

// 2024-03-05 09:07:59 UTC: the same moment is still the 5th in New York and already 18:07 in Tokyo.
const TimePoint moment = sys_days(year(2024) / March / 5) + hours(9) + minutes(7) + seconds(59);

struct Row {
    std::string templateText;
    // Without a clipboard value the placeholder becomes nothing: "[{{clipboard}}]" gives "[]".
    std::optional<std::string> clipboard;
    std::string timeZone;
    std::string expected;
};

TEST(SnippetExpander, ReplacesPlaceholdersInTheGivenZone)
{
    // Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind, so 09:07 UTC is 23:07 on the
    // 5th in one and 22:07 on the 4th in the other. Clipboard text goes in as it is: a {{time}}
    // inside it is not expanded again. An unknown zone gives the UTC time.
    const std::vector<Row> rows = {
        { "plain text, no {placeholders}", "clip", "Etc/UTC", "plain text, no {placeholders}" },
        { "{{date}}", std::nullopt, "Etc/UTC", "2024-03-05" },
        { "{{time}}", std::nullopt, "Etc/UTC", "09:07" },
        { "{{datetime}}", std::nullopt, "Etc/UTC", "2024-03-05 09:07" },
        { "{{datetime}}", std::nullopt, "Asia/Tokyo", "2024-03-05 18:07" },
        { "{{date}} {{time}}", std::nullopt, "America/New_York", "2024-03-05 04:07" },
        { "{{datetime}}", std::nullopt, "Pacific/Kiritimati", "2024-03-05 23:07" },
        { "{{date}}", std::nullopt, "Pacific/Pago_Pago", "2024-03-04" },
        { "{{date}} and {{date}}", std::nullopt, "Etc/UTC", "2024-03-05 and 2024-03-05" },
        { "{{DATE}} {{ date }} {date} {{foo}} {{date}", "c", "Etc/UTC",
            "{{DATE}} {{ date }} {date} {{foo}} {{date}" },
        { "{{{date}}}", std::nullopt, "Etc/UTC", "{2024-03-05}" },
        { "[{{clipboard}}]", std::nullopt, "Etc/UTC", "[]" },
        { "[{{clipboard}}]", "{{time}}", "Etc/UTC", "[{{time}}]" },
        { "héllo 🎉 {{clipboard}} — 日本 {{time}}!", "✓", "Etc/UTC", "héllo 🎉 ✓ — 日本 09:07!" },
        { "{{time}}", std::nullopt, "No/Such_Zone", "09:07" },
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SnippetExpander::expand(row.templateText, moment, row.clipboard, row.timeZone),
            row.expected)
            << row.templateText << " in " << row.timeZone;
    }
}

TEST(SnippetExpander, PadsFieldsAndUsesA24HourClock)
{
    const TimePoint late = sys_days(year(1999) / January / 2) + hours(23) + minutes(5);
    EXPECT_EQ(
        SnippetExpander::expand("{{datetime}}", late, std::nullopt, "Etc/UTC"), "1999-01-02 23:05");
}

TEST(SnippetExpander, CurrentTimeZoneIsAnIanaId)
{
    const auto zone = SnippetExpander::currentTimeZone();
    EXPECT_FALSE(zone.empty());
    // The date form YYYY-MM-DD has ten characters, whichever day it is in the machine's zone.
    EXPECT_EQ(SnippetExpander::expand("{{date}}", moment, std::nullopt, zone).size(), 10u);
}

} // namespace
} // namespace wf

/*
 * Builds the history rows of the tray menu in two passes: `entries` turns clip items into rows,
 * and `groups` cuts finished rows into titled submenus. Shortcuts are set only in the second pass,
 * because they restart at "1" in each group. Both return new values and keep the order of their
 * input.
 */
#include "core/app/history_menu.h"

#include "core/history/clip_preview.h"
#include "core/history/color_code.h"

#include <algorithm>

namespace wf::HistoryMenu {

std::vector<HistoryMenuEntry> entries(const std::vector<ClipItem>& items, std::int64_t count,
    std::int64_t previewLength, bool colorPreview)
{
    std::vector<HistoryMenuEntry> rows;
    // Tested before the cast below, where a negative count would wrap to a huge size_t and list
    // every item.
    if (count < 1)
        return rows;
    const auto n = std::min(items.size(), static_cast<std::size_t>(count));
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ClipItem& item = items[i];
        HistoryMenuEntry row;
        row.id = item.id;
        row.title = preview(item, previewLength);
        if (item.pinned)
            row.title += kPinMark;
        row.pinned = item.pinned;
        row.symbolName = item.symbolName();
        row.thumbnail = item.thumbnail;
        if (colorPreview) {
            if (const auto* text = item.content.as<ClipContent::Text>())
                row.color = ColorCode::parse(text->text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Group> groups(const std::vector<HistoryMenuEntry>& entries, std::int64_t size)
{
    std::vector<Group> result;
    if (size < 1)
        return result;
    const auto chunk = static_cast<std::size_t>(size);
    for (std::size_t start = 0; start < entries.size(); start += chunk) {
        // Taking the smaller of the chunk and the rows left clips the last group: 25 rows in tens
        // give "1 - 10", "11 - 20" and "21 - 25".
        const std::size_t end = start + std::min(chunk, entries.size() - start);
        Group group;
        group.title = std::to_string(start + 1) + " - " + std::to_string(end);
        group.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(start),
            entries.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::size_t row = 0; row < group.entries.size(); ++row) {
            group.entries[row].shortcut
                = row < 9 ? std::optional<std::string>(std::to_string(row + 1)) : std::nullopt;
        }
        result.push_back(std::move(group));
    }
    return result;
}

} // namespace wf::HistoryMenu

#pragma once

// The history part of the tray menu: which entries it lists, what each row shows, and how the rows
// are cut into numbered submenus.

#include "core/base/uuid.h"
#include "core/config/theme.h" // Color
#include "core/history/clip_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wf {

// One history row of the tray menu. A value. Its picture is the thumbnail if there is one, else
// the colour swatch, else the symbol.
struct HistoryMenuEntry {
    Uuid id; // the history entry the row pastes
    std::string title; // the entry's preview, with "  📌" when pinned
    bool pinned = false;
    std::optional<std::string> symbolName; // ClipItem::symbolName
    std::optional<Thumbnail> thumbnail; // image entries only
    std::optional<Color> color; // the colour a plain-text entry spells, when swatches are on
    std::optional<std::string> shortcut; // "1"…"9" for the first nine rows of a group

    friend bool operator==(const HistoryMenuEntry&, const HistoryMenuEntry&) = default;
};

namespace HistoryMenu {

// Appended to the title of a pinned row.
inline constexpr const char* kPinMark = "  \U0001F4CC";

// One submenu: rows `first`…`last` of the whole list, titled "first - last" (1-based).
struct Group {
    std::string title;
    std::vector<HistoryMenuEntry> entries;

    friend bool operator==(const Group&, const Group&) = default;
};

// Rows for the first `count` of `items` (none when `count` < 1), in the given order. Each title is
// the entry's preview cut to `previewLength` characters, plus kPinMark when pinned; `color` is set
// only when `colorPreview` is on and the entry is plain text (not rich text or a URL) spelling a
// colour literal. `shortcut` is left empty: it depends on the group (see `groups`). Localized
// texts are looked up at the moment of the call. Main thread (reads the localized texts).
std::vector<HistoryMenuEntry> entries(const std::vector<ClipItem>& items, std::int64_t count,
    std::int64_t previewLength, bool colorPreview);

// `entries` cut into consecutive groups of `size` rows (the last one possibly shorter); no groups
// when `size` < 1 or there are no entries. Within each group the first nine rows get the
// shortcuts "1" to "9" and the others none. Pure.
std::vector<Group> groups(const std::vector<HistoryMenuEntry>& entries, std::int64_t size);

} // namespace HistoryMenu

} // namespace wf

#pragma once

// The three automation actions other programs call (the D-Bus interface and the `wrenfold get`,
// `search` and `snippet` commands), each as a plain function of the service and its one
// parameter. The service is passed in — normally ShortcutsService::shared(), null while the
// application is starting — so callers and tests decide which one answers. None of them changes
// any state or logs anything. Main thread only.

#include "core/shortcuts/shortcuts_error.h"
#include "core/shortcuts/shortcuts_service.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wf::ShortcutsActions {

// Most texts a search hands back.
inline constexpr std::int64_t searchLimit = 10;
// The position asked for when the caller gives none: the top entry.
inline constexpr std::int64_t defaultPosition = 1;

// The text of the `position`-th shareable entry, 1 being the top one. notReady without a service;
// notFound for a position below 1 or beyond the shareable texts.
ShortcutsResult<std::string> getClipboardHistoryItem(
    const ShortcutsService* service, std::int64_t position);

// Up to `searchLimit` shareable texts containing `query`; no match is an empty list, not an
// error. notReady without a service.
ShortcutsResult<std::vector<std::string>> searchClipboardHistory(
    const ShortcutsService* service, std::string_view query);

// The expanded text of the snippet `name` names (see ShortcutsService::snippetText). notReady
// without a service; notFound when no snippet fits.
ShortcutsResult<std::string> getSnippet(const ShortcutsService* service, std::string_view name);

// How each action is presented to the user (command help, bus introspection): its title and its
// parameter's title, as localization keys.
struct Description {
    std::string_view name; // the D-Bus method name
    std::string_view titleKey;
    std::string_view parameterKey;
};
extern const std::array<Description, 3> descriptions;

} // namespace wf::ShortcutsActions

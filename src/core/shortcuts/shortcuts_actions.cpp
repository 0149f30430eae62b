/*
 * Answers the three automation requests by handing each to the service passed in and wrapping the
 * outcome. A null service gives notReady before the parameter is looked at, and an empty optional
 * from a lookup becomes notFound.
 */
#include "core/shortcuts/shortcuts_actions.h"

#include "core/config/l10n.h"

namespace wf::ShortcutsActions {

// Holds localization keys, not translated text, so the language is settled only when a reader
// looks them up.
const std::array<Description, 3> descriptions = { {
    { "GetClipboardHistoryItem", L10n::key("intent.latest.title"),
        L10n::key("intent.latest.position") },
    { "SearchClipboardHistory", L10n::key("intent.search.title"),
        L10n::key("intent.search.query") },
    { "GetSnippet", L10n::key("intent.snippet.title"), L10n::key("intent.snippet.name") },
} };

ShortcutsResult<std::string> getClipboardHistoryItem(
    const ShortcutsService* service, std::int64_t position)
{
    if (!service)
        return ShortcutsError { ShortcutsError::Kind::notReady };
    auto text = service->shareableText(position);
    if (!text)
        return ShortcutsError { ShortcutsError::Kind::notFound };
    return std::move(*text);
}

ShortcutsResult<std::vector<std::string>> searchClipboardHistory(
    const ShortcutsService* service, std::string_view query)
{
    if (!service)
        return ShortcutsError { ShortcutsError::Kind::notReady };
    // A blank query also ends here, as an ok result holding an empty list.
    return service->searchHistory(query, searchLimit);
}

ShortcutsResult<std::string> getSnippet(const ShortcutsService* service, std::string_view name)
{
    if (!service)
        return ShortcutsError { ShortcutsError::Kind::notReady };
    auto text = service->snippetText(name);
    if (!text)
        return ShortcutsError { ShortcutsError::Kind::notFound };
    return std::move(*text);
}

} // namespace wf::ShortcutsActions

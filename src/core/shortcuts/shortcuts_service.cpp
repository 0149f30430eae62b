/*
 * Answers lookups over the clipboard history and the snippets, reading the stores afresh at each
 * call and caching nothing. The history methods all go through visitShareable, which decides what
 * may be handed out; they differ in what their visitor copies and when it stops. snippetText
 * searches titles instead, then expands the chosen template.
 */
#include "core/shortcuts/shortcuts_service.h"

#include "core/history/clipboard_store.h"
#include "core/history/pasteboard.h"
#include "core/snippets/snippet_store.h"

namespace wf {

namespace {

// A borrowed pointer: setShared neither deletes the old service nor takes ownership of the new
// one, so it must be reset before that service is destroyed.
ShortcutsService* g_shared = nullptr;

} // namespace

ShortcutsService::ShortcutsService(const ClipboardStore& store, const SnippetStore& snippets,
    Pasteboard& pasteboard, const Clock& clock)
    : ShortcutsService(store, snippets, pasteboard, clock, Environment())
{ }

ShortcutsService::ShortcutsService(const ClipboardStore& store, const SnippetStore& snippets,
    Pasteboard& pasteboard, const Clock& clock, Environment environment)
    : m_store(store)
    , m_snippets(snippets)
    , m_pasteboard(pasteboard)
    , m_clock(clock)
    , m_environment(std::move(environment))
{ }

ShortcutsService* ShortcutsService::shared()
{
    return g_shared;
}

void ShortcutsService::setShared(ShortcutsService* service)
{
    g_shared = service;
}

namespace {

// Calls `visit` with the plain text of each entry not marked as a secret, in the store's order,
// until it returns false. Texts are read in place: a search or a lookup by position copies only
// what it returns, however long the history and its entries are.
template <class Visit> void visitShareable(const std::vector<ClipItem>& items, Visit&& visit)
{
    for (const ClipItem& item : items) {
        if (item.sensitive)
            continue;
        std::string_view text;
        // Declared outside the branches because text may point into it, and it has to live until
        // visit returns. For the same reason a visitor must copy what it keeps.
        std::optional<std::string> joined;
        if (const std::string* inPlace = item.content.textInPlace())
            text = *inPlace;
        else if ((joined = item.plainText()))
            text = *joined;
        else
            continue;
        if (!visit(text))
            return;
    }
}

} // namespace

std::vector<std::string> ShortcutsService::shareableTexts() const
{
    std::vector<std::string> texts;
    visitShareable(m_store.items(), [&](std::string_view text) {
        texts.emplace_back(text);
        return true;
    });
    return texts;
}

std::optional<std::string> ShortcutsService::shareableText(std::int64_t position) const
{
    std::optional<std::string> found;
    std::int64_t seen = 0;
    visitShareable(m_store.items(), [&](std::string_view text) {
        // For position 3 the first two texts raise seen to 1 and 2 and the walk goes on; the third
        // makes it 3, is copied and ends the walk. With fewer texts, found stays empty.
        if (++seen < position)
            return true;
        found.emplace(text);
        return false;
    });
    // A position of 0 or less stops the walk at the first text, since 1 is not below it; that copy
    // is dropped here.
    return position >= 1 ? found : std::nullopt;
}

std::vector<std::string> ShortcutsService::searchHistory(
    std::string_view query, std::int64_t limit) const
{
    std::vector<std::string> found;
    const std::string needle = text::trim(query, text::CharSet::whitespaceAndNewlines);
    // The visitor checks the limit only after adding, so a limit of 0 would otherwise still let
    // one match through.
    if (needle.empty() || limit < 1)
        return found;
    const std::string locale = m_environment.locale();
    visitShareable(m_store.items(), [&](std::string_view candidate) {
        if (text::containsIgnoringCase(candidate, needle, locale))
            found.emplace_back(candidate);
        return static_cast<std::int64_t>(found.size()) < limit;
    });
    return found;
}

std::optional<std::string> ShortcutsService::snippetText(std::string_view name) const
{
    const std::string wanted = text::trim(name, text::CharSet::whitespaceAndNewlines);
    if (wanted.empty())
        return std::nullopt;
    const std::string locale = m_environment.locale();
    const std::string foldedName = text::foldCase(wanted, locale);
    const auto& list = m_snippets.snippets();

    const Snippet* chosen = nullptr;
    // The whole list is tried for an equal title before any partial match: for "sig", a later
    // "Sig" wins over an earlier "Signature".
    for (const Snippet& snippet : list) {
        if (text::foldCase(snippet.title, locale) == foldedName) {
            chosen = &snippet;
            break;
        }
    }
    if (!chosen) {
        for (const Snippet& snippet : list) {
            if (text::containsIgnoringCase(snippet.title, wanted, locale)) {
                chosen = &snippet;
                break;
            }
        }
    }
    if (!chosen)
        return std::nullopt;

    // Reading the clipboard can mean a round trip to another program: only when the template
    // uses it.
    std::optional<std::string> clipboard;
    if (chosen->text.find("{{clipboard}}") != std::string::npos)
        clipboard = m_pasteboard.readString(PasteboardType::string);
    return SnippetExpander::expand(
        chosen->text, m_clock.now(), clipboard, m_environment.timeZone());
}

} // namespace wf

#pragma once

#include "core/base/main_queue.h" // Clock
#include "core/base/unicode_text.h"
#include "core/snippets/snippet_expander.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

class ClipboardStore;
class Pasteboard;
class SnippetStore;

// What other programs may read of the live history and snippets: the service behind the three
// automation actions (see ShortcutsActions). Entries that look like secrets never leave, nor do
// entries without text (images, PDFs). Reads only: nothing is written to the clipboard, the
// history or the snippets.
//
// Main thread only (the stores live there); the stores, the pasteboard and the clock must outlive
// the service.
class ShortcutsService {
public:
    // What the service asks of the system besides the stores; replaceable in tests.
    struct Environment {
        // The locale whose case rules the searches use; read at every search.
        std::function<std::string()> locale = [] { return text::currentLocale(); };
        // The IANA time zone for the date placeholders of snippets; read at every expansion.
        std::function<std::string()> timeZone = [] { return SnippetExpander::currentTimeZone(); };
    };

    // `pasteboard` is the one the store watches: a snippet's "{{clipboard}}" stands for its
    // text. `clock` gives the time for the date placeholders.
    ShortcutsService(const ClipboardStore& store, const SnippetStore& snippets,
        Pasteboard& pasteboard, const Clock& clock);
    ShortcutsService(const ClipboardStore& store, const SnippetStore& snippets,
        Pasteboard& pasteboard, const Clock& clock, Environment environment);
    ShortcutsService(const ShortcutsService&) = delete;
    ShortcutsService& operator=(const ShortcutsService&) = delete;

    // The process-wide instance the automation interfaces use; null until the application's
    // wiring sets it, during start-up, after the history is restored. Never set by unit tests.
    static ShortcutsService* shared();
    static void setShared(ShortcutsService* service);

    // The plain texts of every entry not marked as a secret, in the store's order (pinned first):
    // texts, rich text's plain text, file paths joined by line feeds, URLs. No limit.
    std::vector<std::string> shareableTexts() const;
    // The `position`-th of those texts (1 is the first) without copying the others; nullopt when
    // there is no such position.
    std::optional<std::string> shareableText(std::int64_t position) const;

    // The first `limit` shareable texts that contain `query` (trimmed of white space and line
    // breaks) ignoring case in the user's locale, accents significant, as one substring. Empty
    // for a blank query or a `limit` below 1.
    std::vector<std::string> searchHistory(std::string_view query, std::int64_t limit) const;

    // The expanded text of the snippet `name` (trimmed) names: the first, in list order, whose
    // title equals it ignoring case; else the first whose title contains it ignoring case.
    // Placeholders are expanded with the current time and clipboard text. nullopt for a blank
    // name or when no title fits.
    std::optional<std::string> snippetText(std::string_view name) const;

private:
    const ClipboardStore& m_store;
    const SnippetStore& m_snippets;
    Pasteboard& m_pasteboard;
    const Clock& m_clock;
    Environment m_environment;
};

} // namespace wf

#pragma once

#include "core/base/main_queue.h" // Clock
#include "core/base/signal.h"
#include "core/base/unicode_text.h"
#include "core/history/clip_item.h"
#include "core/popup/folded_search_cache.h"
#include "core/popup/preview_content.h"
#include "core/popup/search_query.h"
#include "core/snippets/snippet.h"
#include "core/snippets/snippet_expander.h"
#include "core/snippets/text_transform.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace wf {

class ClipboardStore;
class Pasteboard;
class SnippetStore;

// The whole state of the floating picker and everything derived from it: the history entries that
// match the search, the selection, the entries marked for a joined paste, the transform list, the
// snippet list, the preview and why a list is empty. It owns no history: it reads the clipboard
// store's entries and the snippet store's snippets and asks the clipboard store to pin or remove.
//
// Three modes, derived, never stored: transform mode while `transformSource` is set; else snippet
// mode while the raw query begins with "/"; else history mode.
//
// Observing: `changed` is emitted after each change of an observable property, with the property
// that changed, and after every change of the clipboard store's items or the snippet store's
// snippets (`Property::items`, `Property::snippets`), since every derived value may then differ.
// Assigning a property its current value emits nothing. A Qt bridge can re-emit each case as the
// NOTIFY signal of the matching property, or treat any emission as "everything derived changed".
// Slots run synchronously and may read the model; they must not write to it.
//
// Main thread only. The stores, the pasteboard and the clock must outlive the model.
class PopupModel {
public:
    enum class Mode { history, snippet, transform };

    // Why the list of the current mode is empty.
    enum class EmptyState {
        noHistory, // history mode, the history holds nothing ("popup.empty")
        noMatch, // history mode, nothing matches the search ("popup.noMatch")
        noSnippets, // snippet mode, there are no snippets at all ("popup.snippet.empty")
        noSnippetMatch, // snippet mode, no snippet matches ("popup.snippet.noMatch")
    };

    enum class Property {
        query,
        selected,
        focusTick,
        markedIDs,
        transformSource,
        transformSelected,
        items, // the clipboard store's items changed
        snippets, // the snippet store's snippets changed
    };

    // What the model asks of the system besides the stores; replaceable in tests.
    struct Environment {
        // The locale whose case rules the search uses; read at every search.
        std::function<std::string()> locale = [] { return text::currentLocale(); };
        // The IANA time zone for the date placeholders of snippets; read at every preview.
        std::function<std::string()> timeZone = [] { return SnippetExpander::currentTimeZone(); };
    };

    // `pasteboard` is the one the store watches: it is read for the text a snippet's
    // "{{clipboard}}" placeholder stands for. `clock` gives the time for the date placeholders.
    PopupModel(
        ClipboardStore& store, SnippetStore& snippets, Pasteboard& pasteboard, const Clock& clock);
    PopupModel(ClipboardStore& store, SnippetStore& snippets, Pasteboard& pasteboard,
        const Clock& clock, Environment environment);
    PopupModel(const PopupModel&) = delete;
    PopupModel& operator=(const PopupModel&) = delete;

    Signal<Property> changed;

    // --- Properties ---

    // The search field's text. Every assignment also sets `selected` to 0.
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);

    // Index of the selected row of the current list (filtered history, or snippet search result in
    // snippet mode). May be out of range, which reads as no selection.
    int selected() const { return m_selected; }
    void setSelected(int selected);

    // Increased whenever the picker is (re)opened; the view focuses the search field on a change.
    int focusTick() const { return m_focusTick; }
    void increaseFocusTick();

    // True once the selection was moved with the arrow keys since the last reset. Not observable.
    bool navigated() const { return m_navigated; }

    // Ids of the entries marked for a joined paste, in marking order.
    const std::vector<Uuid>& markedIDs() const { return m_markedIDs; }
    void setMarkedIDs(std::vector<Uuid> ids);

    // The entry being transformed; set means transform mode. Setting it does not touch
    // `transformSelected`.
    const std::optional<ClipItem>& transformSource() const { return m_transformSource; }
    void setTransformSource(std::optional<ClipItem> source);

    // Index into `transformOptions`.
    int transformSelected() const { return m_transformSelected; }
    void setTransformSelected(int selected);

    ClipboardStore& store() const { return m_store; }
    SnippetStore& snippets() const { return m_snippets; }

    // --- Derived values (each read reflects the current state) ---

    Mode mode() const;
    // Every entry of the clipboard store, in the store's order (no limit).
    const std::vector<ClipItem>& visibleItems() const;
    // The entries of `visibleItems` that match the query (see SearchQuery): the application filter
    // is contained in the entry's source (entries without a source never match it) and the text in
    // its search text, both ignoring case under the user's locale with accents significant, in the
    // store's order. Empty in snippet mode; all entries when there is nothing to filter by.
    std::vector<ClipItem> filtered() const;
    // The number of rows of `filtered` and one of them, without copying the list. The pointer is
    // valid until the store's items change; nullptr when `row` is out of range.
    std::size_t filteredCount() const;
    const ClipItem* filteredItem(int row) const;
    // `filtered[selected]`, or nullopt when `selected` is out of range.
    std::optional<ClipItem> selectedItem() const;

    // The query without its first character, trimmed of white space and line breaks.
    std::string snippetQuery() const;
    // `snippets.search(snippetQuery)` in snippet mode; empty otherwise.
    std::vector<Snippet> snippetResults() const;
    // Element `selected` of `snippetResults` when in range; nullopt otherwise.
    std::optional<Snippet> selectedSnippet() const;

    // The transforms offered for the plain text of `transformSource`, each with its result; empty
    // without a source or when it has no plain text.
    const std::vector<TransformOption>& transformOptions() const { return m_transformOptions; }
    // The result of `transformOptions[transformSelected]`, or nullopt when out of range.
    std::optional<std::string> selectedTransformResult() const;

    // For each marked id in marking order, the first visible entry with that id; ids no longer in
    // the history are skipped.
    std::vector<ClipItem> markedItems() const;
    // 1-based position of `id` among `markedItems`; nullopt when it is not marked (or gone).
    std::optional<int> markNumber(const Uuid& id) const;
    // The plain texts of `markedItems`, in marking order, joined with `separator`; entries
    // without plain text (images, PDFs) are skipped; nullopt when no text remains.
    std::optional<std::string> joinedMarkedText(std::string_view separator) const;

    // Why the current mode's list is empty; nullopt when it is not (transform mode counts as
    // history mode here, as the history list stays behind the transforms).
    std::optional<EmptyState> emptyState() const;

    // What the preview pane shows: the selected snippet's expansion (snippet mode), the selected
    // transform result (transform mode), or the selected entry (history mode) — a masked secret
    // for any entry that looks like one (and for a transform result of such an entry), else its
    // text, image, files or PDF size. Texts are
    // shortened to `PreviewContent::maxTextLength` characters; a mask and recognised text are
    // not. nullopt when nothing is selected. Reads the clipboard only for a snippet that uses
    // "{{clipboard}}".
    std::optional<PreviewContent> preview() const;

    // --- Commands ---

    // Start of an opening of the picker: no marks, no transform, the store re-sorted and trimmed,
    // empty query, first row selected, `navigated` false, `focusTick` increased.
    void reset();
    // Moves the selection of the current list (snippet results in snippet mode, else `filtered`)
    // by `step`, clamped to the list, and sets `navigated`. An empty list changes nothing.
    void move(int step);
    // Moves `transformSelected` by `step`, clamped to `transformOptions`; nothing when empty.
    void moveTransform(int step);
    // Marks or unmarks the selected entry and moves the selection down one row unless it is on
    // the last. Returns false, changing nothing, without a selected entry or when it has no plain
    // text.
    bool toggleMark();
    // Enters transform mode for the selected entry (first transform selected). Returns false,
    // changing nothing, without a selected entry or when it has no plain text.
    bool beginTransform();
    // Removes the selected entry from the store and keeps the selection within the shorter list
    // (0 when empty). Marks stay; a removed entry drops out of `markedItems`.
    void deleteSelected();
    // Flips the pin of the selected entry and selects it again at its new row (found by equal
    // content); the selection stays when it is no longer listed.
    void togglePinOnSelected();

private:
    bool isSnippetMode() const { return m_query.starts_with('/'); }
    // Indices into `visibleItems` of the filtered rows, recomputed only when the query, the
    // items or the locale changed since the last read.
    const std::vector<std::size_t>& filteredIndices() const;
    // The snippet's text as previewed: a secret on the clipboard appears masked.
    std::string expandSnippet(const Snippet& snippet) const;
    void itemsDidChange();

    ClipboardStore& m_store;
    SnippetStore& m_snippets;
    Pasteboard& m_pasteboard;
    const Clock& m_clock;
    Environment m_environment;

    std::string m_query;
    int m_selected = 0;
    int m_focusTick = 0;
    bool m_navigated = false;
    std::vector<Uuid> m_markedIDs;
    std::optional<ClipItem> m_transformSource;
    int m_transformSelected = 0;
    std::vector<TransformOption> m_transformOptions; // follows m_transformSource

    // Bumped on every change of the store's items; with the query and the locale it keys the
    // memo of the filtered rows and the folded texts.
    std::uint64_t m_itemsGeneration = 0;
    mutable FoldedSearchCache m_folded;
    mutable std::optional<std::uint64_t> m_foldedGeneration;
    struct FilterKey {
        std::string query;
        std::uint64_t generation = 0;
        std::string locale;
        friend bool operator==(const FilterKey&, const FilterKey&) = default;
    };
    mutable std::optional<FilterKey> m_filterKey;
    mutable std::vector<std::size_t> m_filtered;

    ScopedConnection<> m_itemsConnection;
    ScopedConnection<> m_snippetsConnection;
};

} // namespace wf

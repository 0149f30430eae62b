#pragma once

// The snippet editor's state and operations over the shared SnippetStore: the sidebar's sections
// (with a search over title, text and folder), the selection, the fields of the selected snippet,
// and the result of the last import or export. Every change goes to the store at once and the
// store saves it; there is no save button.

#include "core/base/signal.h"
#include "core/base/uuid.h"
#include "core/config/defaults_store.h" // Bytes
#include "core/snippets/snippet_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wf {

class SnippetEditor {
public:
    // A section of the sidebar: the snippets without a folder first (headed by the localized
    // "snippets.noFolder"), then one per folder in the store's folder order, each in list order.
    struct Section {
        std::string title;
        std::string folder; // "" for the section of snippets in no folder
        std::vector<Snippet> snippets;
    };

    enum class Field { title, folder, text };

    // `store` must outlive the editor. Nothing is selected at first. Main thread.
    explicit SnippetEditor(SnippetStore& store);
    ~SnippetEditor();
    SnippetEditor(const SnippetEditor&) = delete;
    SnippetEditor& operator=(const SnippetEditor&) = delete;

    // The sections for the current search (all snippets when it is blank).
    std::vector<Section> sections() const;
    const std::string& query() const { return m_query; }
    void setQuery(std::string query);

    // The selected snippet's id, or nullopt. A selected id that has left the store counts as
    // nothing selected.
    std::optional<Uuid> selection() const;
    // The selected snippet as the store holds it now.
    const Snippet* selected() const;
    void select(std::optional<Uuid> id);
    // The window is shown: with nothing selected, the first snippet of the list is selected.
    void shown();

    // Reads a field of the selected snippet ("" when nothing is selected).
    std::string field(Field field) const;
    // Writes a field of the selected snippet through the store (which saves only on a change).
    // Folder names are kept as typed, so a new name moves the snippet to its section at once.
    void setField(Field field, const std::string& value);

    bool canDuplicate() const { return selected() != nullptr; }
    bool canDelete() const { return selected() != nullptr; }
    bool canExport() const { return !m_store.snippets().empty(); }
    bool isEmpty() const { return m_store.snippets().empty(); }

    // A new empty snippet at the end of the list, selected. A search that would hide it is
    // cleared.
    void add();
    // A copy of the selection right after it, selected.
    void duplicateSelected();
    // Removes the selection; selects the snippet that took its place in the flat list, else the
    // new last one, else nothing. With a search, the nearest shown snippet after (else before)
    // that place is selected instead, so the selection never lands on a hidden snippet.
    void deleteSelected();

    // Imports the snippet file at `path`; the message says how many were added, or why nothing
    // was. With nothing selected, the first snippet is selected afterwards.
    void importFile(const std::filesystem::path& path);
    // Writes the export file to `path` atomically; on failure the message says so.
    void exportFile(const std::filesystem::path& path);

    // The localized result of the last import or export; empty until there is one.
    const std::string& message() const { return m_message; }

    // After every change of what the editor shows: the store's list, the selection, the search
    // or the message.
    Signal<>& changed() { return m_changed; }

private:
    bool shown(const Snippet& snippet) const;

    SnippetStore& m_store;
    std::optional<Uuid> m_selection;
    std::string m_query;
    std::string m_message;
    Signal<> m_changed;
    Signal<>::Id m_storeConnection {};
};

} // namespace wf

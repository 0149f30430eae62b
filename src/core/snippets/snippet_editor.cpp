/*
 * Keeps the state of a snippet list being browsed and edited: a search query, a selected id and a
 * message about the last import or failed export. The snippets themselves stay in the store; the
 * selection is looked up there by id at each use, and edits are written straight back. Listeners
 * hear one signal, m_changed, raised both for the editor's own state and whenever the store
 * reports a change.
 */
#include "core/snippets/snippet_editor.h"

#include "core/base/atomic_file.h"
#include "core/base/file_reading.h"
#include "core/config/l10n.h"
#include "core/config/log.h"

#include <algorithm>
#include <set>

namespace wf {

namespace {

// The result points into the list itself, so it must not be used after the list changes.
const Snippet* find(const std::vector<Snippet>& list, const Uuid& id)
{
    const auto found = std::find_if(
        list.begin(), list.end(), [&id](const Snippet& snippet) { return snippet.id == id; });
    return found == list.end() ? nullptr : &*found;
}

std::string importFailure(const FileContents<std::string>& input)
{
    using Status = FileContents<std::string>::Status;
    switch (input.status) {
    case Status::notRegularFile:
        return L10n::lookup("snippets.importNotRegular");
    case Status::tooLarge:
        return L10n::lookup("snippets.importTooLarge");
    case Status::missing:
    case Status::failed:
    case Status::read:
        break;
    }
    return L10n::lookup("snippets.importUnreadable");
}

} // namespace

SnippetEditor::SnippetEditor(SnippetStore& store)
    : m_store(store)
{
    // The callback captures this, so the destructor has to disconnect it or the store would call
    // into a destroyed editor. The store must therefore still exist when the editor is destroyed.
    m_storeConnection = m_store.snippetsChanged().connect([this] { m_changed.emit(); });
}

SnippetEditor::~SnippetEditor()
{
    m_store.snippetsChanged().disconnect(m_storeConnection);
}

bool SnippetEditor::shown(const Snippet& snippet) const
{
    if (m_query.empty())
        return true;
    // Runs a full search on each call, which is why the empty query is answered first.
    const auto matches = m_store.search(m_query);
    return std::any_of(matches.begin(), matches.end(),
        [&snippet](const Snippet& match) { return match.id == snippet.id; });
}

std::vector<SnippetEditor::Section> SnippetEditor::sections() const
{
    // The search keeps the store's order, so the sections below keep list order too.
    const std::vector<Snippet> listed = m_store.search(m_query);
    std::vector<Section> result;
    // Snippets without a folder come first, under a localized heading and with an empty folder
    // name. Like the folders below, this section is left out when the search leaves nothing in it.
    Section unfiled { L10n::lookup("snippets.noFolder"), "", {} };
    for (const Snippet& snippet : listed) {
        if (snippet.folder.empty())
            unfiled.snippets.push_back(snippet);
    }
    if (!unfiled.snippets.empty())
        result.push_back(std::move(unfiled));
    for (const std::string& folder : m_store.folders()) {
        Section section { folder, folder, {} };
        for (const Snippet& snippet : listed) {
            if (snippet.folder == folder)
                section.snippets.push_back(snippet);
        }
        if (!section.snippets.empty())
            result.push_back(std::move(section));
    }
    return result;
}

void SnippetEditor::setQuery(std::string query)
{
    if (query == m_query)
        return;
    m_query = std::move(query);
    m_changed.emit();
}

std::optional<Uuid> SnippetEditor::selection() const
{
    if (const Snippet* snippet = selected())
        return snippet->id;
    return std::nullopt;
}

const Snippet* SnippetEditor::selected() const
{
    // A selected id whose snippet has left the store gives null here, so a stale selection behaves
    // like none without having to be cleared.
    return m_selection ? find(m_store.snippets(), *m_selection) : nullptr;
}

void SnippetEditor::select(std::optional<Uuid> id)
{
    // Selecting the same id again raises no signal, so a listener that selects in response to
    // m_changed does not loop.
    if (id == m_selection)
        return;
    m_selection = id;
    m_changed.emit();
}

void SnippetEditor::shown()
{
    // Keeps a selection that still resolves; only a missing or stale one is replaced by the first
    // snippet in the store.
    if (!selected() && !m_store.snippets().empty())
        select(m_store.snippets().front().id);
}

std::string SnippetEditor::field(Field field) const
{
    const Snippet* snippet = selected();
    if (!snippet)
        return {};
    switch (field) {
    case Field::title:
        return snippet->title;
    case Field::folder:
        return snippet->folder;
    case Field::text:
        break;
    }
    return snippet->text;
}

void SnippetEditor::setField(Field field, const std::string& value)
{
    const Snippet* current = selected();
    if (!current)
        return;
    // Editing a copy leaves the id and the other fields as they were. No signal is raised here:
    // listeners hear of the edit through the store's own signal, forwarded since construction.
    Snippet changed = *current;
    switch (field) {
    case Field::title:
        changed.title = value;
        break;
    case Field::folder:
        changed.folder = value;
        break;
    case Field::text:
        changed.text = value;
        break;
    }
    m_store.update(changed);
}

void SnippetEditor::add()
{
    const Snippet snippet = m_store.add();
    // An empty snippet matches no search but the empty one: show it.
    setQuery({});
    // Comes after the query is cleared, so listeners told of the new selection already find an
    // unfiltered list.
    select(snippet.id);
}

void SnippetEditor::duplicateSelected()
{
    const auto id = selection();
    if (!id)
        return;
    if (const auto copy = m_store.duplicate(*id))
        select(copy->id);
}

void SnippetEditor::deleteSelected()
{
    const auto id = selection();
    if (!id)
        return;
    const auto& list = m_store.snippets();
    // The index is taken before the removal, because afterwards the id can no longer be found. It
    // then denotes the snippet that followed the deleted one.
    const auto position = static_cast<std::size_t>(
        std::find_if(list.begin(), list.end(), [&](const Snippet& s) { return s.id == *id; })
        - list.begin());
    m_store.remove(*id);

    const auto& rest = m_store.snippets();
    std::optional<Uuid> next;
    // Looks for the nearest following snippet that the query still shows. Deleting index 2 of 4
    // leaves 3, so this tries index 2, the former index 3.
    for (std::size_t i = position; i < rest.size() && !next; ++i) {
        if (shown(rest[i]))
            next = rest[i].id;
    }
    // Only when nothing below fits does the search go upwards: in the same example i starts at 2
    // and tries index 1, then 0. The min covers a position past the end, and if nothing is shown
    // the selection becomes empty.
    for (std::size_t i = std::min(position, rest.size()); i > 0 && !next; --i) {
        if (shown(rest[i - 1]))
            next = rest[i - 1].id;
    }
    m_selection = next;
    m_changed.emit();
}

void SnippetEditor::importFile(const std::filesystem::path& path)
{
    const auto input = readRegularFile(path, SnippetStore::maxImportBytes);
    if (!input.ok()) {
        // The technical detail goes to the log, while the user gets a localized message chosen by
        // status.
        log::warning("snippet import: %s", input.error.c_str());
        m_message = importFailure(input);
    } else if (const auto added
        = m_store.importData(Bytes(input.bytes.begin(), input.bytes.end()))) {
        // Set before shown(), which may raise m_changed, so listeners already see the new message.
        // The branch tests for a result, not its size: an import that adds 0 snippets still
        // reports done.
        m_message = L10n::format("snippets.importDone", { static_cast<std::int64_t>(*added) });
        shown();
    } else {
        m_message = L10n::lookup("snippets.importFailed");
    }
    m_changed.emit();
}

void SnippetEditor::exportFile(const std::filesystem::path& path)
{
    const auto data = m_store.exportData();
    if (data) {
        // A view over the exported bytes, not a copy, so data has to outlive the write.
        const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
        // Snippets may hold private text: the export is readable by its owner only, like the
        // stored list.
        const auto written = writeFileAtomically(path, bytes);
        // Success ends here without a signal and leaves m_message as it was.
        if (written)
            return;
        log::error("snippet export failed: %s", written.error().message.c_str());
    } else {
        log::error("snippet export failed: %s", data.error().message.c_str());
    }
    m_message = L10n::lookup("snippets.importFailed");
    m_changed.emit();
}

} // namespace wf

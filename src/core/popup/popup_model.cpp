/*
 * Turns the typed query, the selection, the marks and a transform source into the rows, results
 * and preview that the picker shows. Setters store a new value and then emit `changed`. Derived
 * values are worked out when read, and only the filtered rows, the folded search texts and the
 * transform options are kept between reads. A change of the store's items raises a generation
 * counter before observers hear of it, so the next read rebuilds the rows. Commands read the
 * selected entry through the same filtered rows, act on the store or the model, and then put the
 * selection back in place.
 */
#include "core/popup/popup_model.h"

#include "core/history/clipboard_store.h"
#include "core/history/pasteboard.h"
#include "core/history/sensitive_text.h"
#include "core/snippets/snippet_store.h"

#include <algorithm>
#include <limits>

namespace wf {

namespace {

// `current + step` clamped to 0…count−1, computed wide so that no step overflows.
int clampedStep(int current, int step, std::size_t count)
{
    // The list must not be empty: with `count` 0 the upper bound would be -1, below the lower
    // bound, which std::clamp does not allow. Both callers return early in that case. With 10
    // rows, row 3 and step -5 give -2, which becomes 0.
    const auto target = static_cast<std::int64_t>(current) + step;
    const auto last = static_cast<std::int64_t>(count) - 1;
    return static_cast<int>(std::clamp<std::int64_t>(target, 0, last));
}

int lastIndexOrZero(std::size_t count)
{
    // Zero is handled apart because `count - 1` is unsigned and would wrap to a huge value. The
    // cap keeps the cast to int within range.
    return count == 0
        ? 0
        : static_cast<int>(std::min<std::size_t>(count - 1, std::numeric_limits<int>::max()));
}

bool inRange(int index, std::size_t count)
{
    return index >= 0 && static_cast<std::size_t>(index) < count;
}

} // namespace

PopupModel::PopupModel(
    ClipboardStore& store, SnippetStore& snippets, Pasteboard& pasteboard, const Clock& clock)
    : PopupModel(store, snippets, pasteboard, clock, Environment())
{ }

// The two connections are the last members of the class, so the state their slots touch exists
// before they are made and is destroyed after them.
PopupModel::PopupModel(ClipboardStore& store, SnippetStore& snippets, Pasteboard& pasteboard,
    const Clock& clock, Environment environment)
    : m_store(store)
    , m_snippets(snippets)
    , m_pasteboard(pasteboard)
    , m_clock(clock)
    , m_environment(std::move(environment))
    , m_itemsConnection(
          store.itemsChanged, store.itemsChanged.connect([this] { itemsDidChange(); }))
    , m_snippetsConnection(snippets.snippetsChanged(),
          snippets.snippetsChanged().connect([this] { changed.emit(Property::snippets); }))
{ }

// --- Properties ---

void PopupModel::setQuery(std::string query)
{
    if (query != m_query) {
        m_query = std::move(query);
        // Slots run here while `m_selected` still holds the old row, which may lie beyond the new,
        // shorter list. Readers take that as no selection until the reset below.
        changed.emit(Property::query);
    }
    setSelected(0);
}

void PopupModel::setSelected(int selected)
{
    // No range check is made here, since the list can shrink at any time. Readers test the index
    // when they use it.
    if (selected == m_selected)
        return;
    m_selected = selected;
    changed.emit(Property::selected);
}

void PopupModel::increaseFocusTick()
{
    ++m_focusTick;
    changed.emit(Property::focusTick);
}

void PopupModel::setMarkedIDs(std::vector<Uuid> ids)
{
    if (ids == m_markedIDs)
        return;
    m_markedIDs = std::move(ids);
    changed.emit(Property::markedIDs);
}

void PopupModel::setTransformSource(std::optional<ClipItem> source)
{
    if (source == m_transformSource)
        return;
    m_transformSource = std::move(source);
    // The options depend on the source alone: work them out once here rather than on each read
    // (fifteen conversions of a possibly long text).
    m_transformOptions.clear();
    // A source without plain text, such as an image, leaves the list empty, because the old
    // options were cleared above.
    if (m_transformSource) {
        if (const auto plain = m_transformSource->plainText())
            m_transformOptions = TextTransform::options(*plain);
    }
    // Emitted only after the options are rebuilt, so a slot that reads them gets the list of the
    // new source.
    changed.emit(Property::transformSource);
}

void PopupModel::setTransformSelected(int selected)
{
    if (selected == m_transformSelected)
        return;
    m_transformSelected = selected;
    changed.emit(Property::transformSelected);
}

void PopupModel::itemsDidChange()
{
    // The counter must rise before the signal: a slot that reads the rows at once would otherwise
    // match the old key and get indices into the previous list.
    ++m_itemsGeneration;
    changed.emit(Property::items);
}

// --- Derived values ---

PopupModel::Mode PopupModel::mode() const
{
    if (m_transformSource)
        return Mode::transform;
    return isSnippetMode() ? Mode::snippet : Mode::history;
}

const std::vector<ClipItem>& PopupModel::visibleItems() const
{
    return m_store.items();
}

const std::vector<std::size_t>& PopupModel::filteredIndices() const
{
    // Read once, so that the key and the folding below use the same locale even if the setting
    // changes meanwhile.
    const std::string locale = m_environment.locale();
    FilterKey key { m_query, m_itemsGeneration, locale };
    // The key is unset before the first read and so equals nothing. On a match the stored rows are
    // returned by reference, and the next recomputation overwrites them.
    if (m_filterKey == key)
        return m_filtered;

    m_filtered.clear();
    const auto& items = visibleItems();
    const SearchQuery search(m_query);
    if (isSnippetMode()) {
        // nothing: the snippet list is shown instead
    } else if (!search.app && search.text.empty()) {
        // With no filter each row stands for itself: three entries give 0, 1, 2. Nothing has to be
        // folded for this case.
        m_filtered.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            m_filtered[i] = i;
    } else {
        // The folded texts depend on the items and the locale but not on the query, so typing
        // another letter reuses them and only the matching runs again.
        if (m_foldedGeneration != m_itemsGeneration || m_folded.locale() != locale) {
            m_folded.update(items, locale);
            m_foldedGeneration = m_itemsGeneration;
        }
        // containsIgnoringCase folds both sides and looks for one in the other; the haystacks are
        // folded already, so only the needles are folded here.
        const std::string needle
            = search.text.empty() ? std::string() : text::foldCase(search.text, locale);
        m_filtered = m_folded.rowsContaining(needle);
        if (search.app) {
            const std::string app = text::foldCase(*search.app, locale);
            // A row survives when its folded source contains the folded filter: "edit" keeps "text
            // editor". Testing for a missing source first also guards the dereference.
            std::erase_if(m_filtered, [&](std::size_t row) {
                const auto& source = m_folded.foldedSource(row);
                return !source || source->find(app) == std::string::npos;
            });
        }
    }
    m_filterKey = std::move(key);
    return m_filtered;
}

std::vector<ClipItem> PopupModel::filtered() const
{
    const auto& items = visibleItems();
    const auto& indices = filteredIndices();
    std::vector<ClipItem> result;
    result.reserve(indices.size());
    for (std::size_t i : indices)
        result.push_back(items[i]);
    return result;
}

std::size_t PopupModel::filteredCount() const
{
    return filteredIndices().size();
}

const ClipItem* PopupModel::filteredItem(int row) const
{
    const auto& indices = filteredIndices();
    if (!inRange(row, indices.size()))
        return nullptr;
    // Two lookups: the row gives an index, the index gives the entry. With indices {2, 5}, row 1
    // is entry 5 of the store.
    return &visibleItems()[indices[static_cast<std::size_t>(row)]];
}

std::optional<ClipItem> PopupModel::selectedItem() const
{
    if (const ClipItem* item = filteredItem(m_selected))
        return *item;
    return std::nullopt;
}

// The empty case is tested first because `substr(1)` on an empty view throws. A query of "/ sig "
// gives "sig".
std::string PopupModel::snippetQuery() const
{
    // The mode test looks at the first byte, "/"; drop exactly that byte.
    const std::string_view rest
        = m_query.empty() ? std::string_view() : std::string_view(m_query).substr(1);
    return text::trim(rest, text::CharSet::whitespaceAndNewlines);
}

std::vector<Snippet> PopupModel::snippetResults() const
{
    if (mode() != Mode::snippet)
        return {};
    return m_snippets.search(snippetQuery());
}

std::optional<Snippet> PopupModel::selectedSnippet() const
{
    // The search runs again on each call and its results belong to this function, so the chosen
    // one can be moved out instead of copied.
    auto results = snippetResults();
    if (!inRange(m_selected, results.size()))
        return std::nullopt;
    return std::move(results[static_cast<std::size_t>(m_selected)]);
}

std::optional<std::string> PopupModel::selectedTransformResult() const
{
    if (!inRange(m_transformSelected, m_transformOptions.size()))
        return std::nullopt;
    return m_transformOptions[static_cast<std::size_t>(m_transformSelected)].result;
}

std::vector<ClipItem> PopupModel::markedItems() const
{
    const auto& items = visibleItems();
    std::vector<ClipItem> result;
    // Looping over the ids on the outside is what gives marking order; looping over the entries
    // would give the store's order.
    for (const Uuid& id : m_markedIDs) {
        const auto it = std::find_if(
            items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
        if (it != items.end())
            result.push_back(*it);
    }
    return result;
}

std::optional<int> PopupModel::markNumber(const Uuid& id) const
{
    // Positions count only entries still in the history, so numbers close up: with A, B and C
    // marked and B removed, C is number 2.
    const auto marked = markedItems();
    const auto it = std::find_if(
        marked.begin(), marked.end(), [&](const ClipItem& item) { return item.id == id; });
    if (it == marked.end())
        return std::nullopt;
    return static_cast<int>(it - marked.begin()) + 1;
}

std::optional<std::string> PopupModel::joinedMarkedText(std::string_view separator) const
{
    std::optional<std::string> joined;
    for (const ClipItem& item : markedItems()) {
        const auto plain = item.plainText();
        if (!plain)
            continue;
        // `joined` doubles as the "had a text before" flag, so skipped entries add no separator:
        // "a", an image and "b" joined with ", " give "a, b".
        if (joined)
            joined->append(separator);
        else
            joined.emplace();
        joined->append(*plain);
    }
    return joined;
}

std::optional<PopupModel::EmptyState> PopupModel::emptyState() const
{
    if (mode() == Mode::snippet) {
        if (!snippetResults().empty())
            return std::nullopt;
        return m_snippets.snippets().empty() ? EmptyState::noSnippets : EmptyState::noSnippetMatch;
    }
    if (filteredCount() > 0)
        return std::nullopt;
    return visibleItems().empty() ? EmptyState::noHistory : EmptyState::noMatch;
}

std::string PopupModel::expandSnippet(const Snippet& snippet) const
{
    // Reading the clipboard can mean a round trip to another program: do it only when the
    // template asks for it. Without the placeholder the value is never used.
    std::optional<std::string> clipboard;
    if (snippet.text.find("{{clipboard}}") != std::string::npos) {
        clipboard = m_pasteboard.readString(PasteboardType::string);
        // The preview is on screen: a secret on the clipboard is shown masked there, as its
        // history entry would be (the paste itself gets the real text).
        if (clipboard) {
            const auto types = m_pasteboard.types();
            const bool concealed
                = std::find(types.begin(), types.end(), kConcealedType) != types.end();
            // Either sign is enough. The type marker covers secrets whose text alone would not
            // give them away.
            if (concealed || SensitiveText::detect(*clipboard))
                clipboard = SensitiveText::mask(*clipboard);
        }
    }
    return SnippetExpander::expand(
        snippet.text, m_clock.now(), clipboard, m_environment.timeZone());
}

std::optional<PreviewContent> PopupModel::preview() const
{
    switch (mode()) {
    case Mode::snippet: {
        const auto snippet = selectedSnippet();
        if (!snippet)
            return std::nullopt;
        return PreviewContent { PreviewContent::Text {
            PreviewContent::shortened(expandSnippet(*snippet)) } };
    }
    case Mode::transform: {
        const auto result = selectedTransformResult();
        if (!result)
            return std::nullopt;
        // A conversion of a secret is as secret as the original (trimmed or upper-cased, a key
        // still works): it is masked like the entry itself.
        if (m_transformSource->sensitive) {
            return PreviewContent { PreviewContent::Secret {
                SensitiveText::mask(*result), m_transformSource->expiresAt.has_value() } };
        }
        return PreviewContent { PreviewContent::Text { PreviewContent::shortened(*result) } };
    }
    case Mode::history:
        break;
    }

    const ClipItem* item = filteredItem(m_selected);
    if (!item)
        return std::nullopt;
    // Text, rich text and URLs are read in place: only the shown part is copied.
    std::optional<std::string> joined;
    // The view points into the entry itself or into `joined`, which is declared outside the lambda
    // so that the text outlives the call.
    const auto plain = [&]() -> std::string_view {
        if (const std::string* text = item->content.textInPlace())
            return *text;
        return joined.emplace(item->plainText().value_or(""));
    };
    // Tested before the kind of content, so a sensitive entry of any kind is shown as a mask and
    // never as its image, paths or size.
    if (item->sensitive) {
        return PreviewContent { PreviewContent::Secret {
            SensitiveText::mask(plain()), item->expiresAt.has_value() } };
    }
    const ClipContent& content = item->content;
    if (const auto* image = content.as<ClipContent::Image>())
        return PreviewContent { PreviewContent::Image { image->png, item->recognizedText } };
    if (const auto* files = content.as<ClipContent::Files>())
        return PreviewContent { PreviewContent::Files { files->paths } };
    if (const auto* pdf = content.as<ClipContent::Pdf>())
        return PreviewContent { PreviewContent::Pdf {
            static_cast<std::int64_t>(pdf->data.size()) } };
    // text, rich text and URL
    return PreviewContent { PreviewContent::Text { PreviewContent::shortened(plain()) } };
}

// --- Commands ---

void PopupModel::reset()
{
    setMarkedIDs({});
    setTransformSource(std::nullopt);
    setTransformSelected(0);
    // Sorting and trimming can change which entry is in the first row, so this comes before the
    // selection is set to 0.
    m_store.normalize();
    setQuery("");
    setSelected(0);
    // Cleared before the focus tick is emitted, so slots reacting to the opening already see it as
    // false.
    m_navigated = false;
    increaseFocusTick();
}

void PopupModel::move(int step)
{
    const std::size_t count = mode() == Mode::snippet ? snippetResults().size() : filteredCount();
    if (count == 0)
        return;
    // Set even when clamping leaves the row unchanged: pressing down on the last row still counts
    // as navigating.
    m_navigated = true;
    setSelected(clampedStep(m_selected, step, count));
}

void PopupModel::moveTransform(int step)
{
    if (m_transformOptions.empty())
        return;
    setTransformSelected(clampedStep(m_transformSelected, step, m_transformOptions.size()));
}

bool PopupModel::toggleMark()
{
    const ClipItem* item = filteredItem(m_selected);
    if (!item || !item->plainText())
        return false;
    // The change is made on a copy so that `setMarkedIDs` can compare it with the current list. An
    // entry unmarked and marked again goes to the end of the order.
    std::vector<Uuid> ids = m_markedIDs;
    const auto it = std::find(ids.begin(), ids.end(), item->id);
    if (it != ids.end())
        ids.erase(it);
    else
        ids.push_back(item->id);
    setMarkedIDs(std::move(ids));
    // Signed arithmetic keeps an empty list from wrapping around. With 5 rows, row 3 moves to 4
    // and row 4 stays.
    if (static_cast<std::int64_t>(m_selected) < static_cast<std::int64_t>(filteredCount()) - 1)
        setSelected(m_selected + 1);
    return true;
}

bool PopupModel::beginTransform()
{
    const ClipItem* item = filteredItem(m_selected);
    if (!item || !item->plainText())
        return false;
    // The model keeps its own copy of the entry, so the transform list stays usable if the store
    // changes meanwhile.
    setTransformSource(*item);
    setTransformSelected(0);
    return true;
}

void PopupModel::deleteSelected()
{
    const ClipItem* item = filteredItem(m_selected);
    if (!item)
        return;
    const Uuid id = item->id; // `item` dies with the removal
    m_store.remove(id);
    // Keeping the row number selects the entry that moves up into the gap. Removing row 4 of 5
    // leaves 4 rows, so the selection becomes 3.
    setSelected(std::min(m_selected, lastIndexOrZero(filteredCount())));
}

void PopupModel::togglePinOnSelected()
{
    const ClipItem* item = filteredItem(m_selected);
    if (!item)
        return;
    // Copies: the entry moves inside the store while its pin flips.
    const Uuid id = item->id;
    const ClipContent content = item->content;
    m_store.togglePin(id);
    // Fetched again after the flip, since indices taken earlier describe the old order.
    const auto& indices = filteredIndices();
    const auto& items = visibleItems();
    for (std::size_t row = 0; row < indices.size(); ++row) {
        if (items[indices[row]].content == content) {
            setSelected(static_cast<int>(row));
            return;
        }
    }
}

} // namespace wf

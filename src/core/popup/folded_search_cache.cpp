#include "core/popup/folded_search_cache.h"

#include "core/base/unicode_text.h"

#include <unordered_map>

namespace wf {

void FoldedSearchCache::update(const std::vector<ClipItem>& items, const std::string& locale)
{
    std::vector<Row> old;
    if (locale == m_locale)
        old = std::move(m_rows);
    m_rows.clear();
    m_locale = locale;
    m_lastFoldCount = 0;

    // Index of each id's first old row; a row moves to the new list at most once (ids are unique
    // in a sound history, but a repeated id must not hand out a moved-from row).
    std::unordered_map<Uuid, std::size_t> oldIndex;
    oldIndex.reserve(old.size());
    for (std::size_t i = 0; i < old.size(); ++i)
        oldIndex.try_emplace(old[i].id, i);
    std::vector<bool> taken(old.size(), false);

    m_rows.reserve(items.size());
    for (const ClipItem& item : items) {
        std::string rawSearch = item.searchText();
        const auto found = oldIndex.find(item.id);
        if (found != oldIndex.end() && !taken[found->second]) {
            Row& candidate = old[found->second];
            if (candidate.rawSearch == rawSearch && candidate.rawSource == item.source) {
                taken[found->second] = true;
                m_rows.push_back(std::move(candidate));
                continue;
            }
        }
        Row row;
        row.id = item.id;
        row.foldedSearch = text::foldCase(rawSearch, locale);
        row.rawSearch = std::move(rawSearch);
        row.rawSource = item.source;
        if (item.source)
            row.foldedSource = text::foldCase(*item.source, locale);
        m_rows.push_back(std::move(row));
        ++m_lastFoldCount;
    }
}

} // namespace wf

#include "core/popup/folded_search_cache.h"

#include "core/base/unicode_text.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace wf {

std::string_view FoldedSearchCache::foldedSearch(std::size_t row) const
{
    return std::string_view(m_blob).substr(m_starts[row], m_starts[row + 1] - m_starts[row]);
}

namespace {

// Whether `item.searchText()` equals `raw`, without building the search text for the common kinds.
bool hasSearchText(const ClipItem& item, const std::string& raw)
{
    if (const std::string* text = item.content.textInPlace())
        return *text == raw;
    return item.searchText() == raw;
}

bool isAscii(std::string_view text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Case folding of a text, with a shortcut for pure ASCII: there full folding followed by NFC only
// lowers A–Z, unless the locale folds "I" to dotless "ı" (Turkic), which `asciiLowers` rules out.
std::string fold(std::string_view text, const std::string& locale, bool asciiLowers)
{
    if (asciiLowers && isAscii(text)) {
        std::string folded(text);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return text::foldCase(text, locale);
}

} // namespace

void FoldedSearchCache::update(const std::vector<ClipItem>& items, const std::string& locale)
{
    std::vector<Row> oldRows;
    std::string oldBlob;
    std::vector<std::size_t> oldStarts;
    if (locale == m_locale) {
        oldRows = std::move(m_rows);
        oldBlob = std::move(m_blob);
        oldStarts = std::move(m_starts);
    }
    m_rows.clear();
    m_blob.clear();
    m_starts.assign(1, 0);
    m_locale = locale;
    m_lastFoldCount = 0;
    const bool asciiLowers = text::foldCase("I", locale) == "i";

    // Most changes add, remove or move a few entries: walk the old rows along with the new list and
    // look an id up by hash only when the walk loses step (the index is built on the first miss).
    // An old row is handed on at most once, so a repeated id never gets a moved-from row.
    std::vector<bool> taken(oldRows.size(), false);
    std::optional<std::unordered_map<Uuid, std::size_t>> oldIndex;
    auto findOld = [&](const Uuid& id, std::size_t expected) -> std::optional<std::size_t> {
        if (expected < oldRows.size() && oldRows[expected].id == id && !taken[expected])
            return expected;
        if (!oldIndex) {
            oldIndex.emplace();
            oldIndex->reserve(oldRows.size());
            for (std::size_t i = 0; i < oldRows.size(); ++i)
                oldIndex->try_emplace(oldRows[i].id, i);
        }
        const auto found = oldIndex->find(id);
        if (found == oldIndex->end() || taken[found->second])
            return std::nullopt;
        return found->second;
    };

    m_rows.reserve(items.size());
    m_starts.reserve(items.size() + 1);
    m_blob.reserve(oldBlob.size());
    std::size_t expected = 0;
    for (const ClipItem& item : items) {
        if (const auto i = findOld(item.id, expected)) {
            Row& candidate = oldRows[*i];
            expected = *i + 1;
            if (hasSearchText(item, candidate.rawSearch) && candidate.rawSource == item.source) {
                taken[*i] = true;
                m_blob.append(oldBlob, oldStarts[*i], oldStarts[*i + 1] - oldStarts[*i]);
                m_starts.push_back(m_blob.size());
                m_rows.push_back(std::move(candidate));
                continue;
            }
        }
        Row row;
        row.id = item.id;
        row.rawSearch = item.searchText();
        m_blob += fold(row.rawSearch, locale, asciiLowers);
        m_starts.push_back(m_blob.size());
        row.rawSource = item.source;
        if (item.source)
            row.foldedSource = fold(*item.source, locale, asciiLowers);
        m_rows.push_back(std::move(row));
        ++m_lastFoldCount;
    }
}

std::vector<std::size_t> FoldedSearchCache::rowsContaining(std::string_view foldedNeedle) const
{
    std::vector<std::size_t> rows;
    if (foldedNeedle.empty()) {
        rows.resize(m_rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            rows[i] = i;
        return rows;
    }
    // One pass over the whole blob. A hit belongs to the row it starts in, and counts only if it
    // also ends there; a hit that runs into the next row means the row it starts in has no match
    // at or after that point (a later start would run even further), and none before it (that
    // would have been found first), so the search goes on at the next row.
    const char* const begin = m_blob.data();
    const char* const end = begin + m_blob.size();
    const char* from = begin;
    while (from < end) {
        const auto* hit = static_cast<const char*>(::memmem(
            from, static_cast<std::size_t>(end - from), foldedNeedle.data(), foldedNeedle.size()));
        if (!hit)
            break;
        const auto offset = static_cast<std::size_t>(hit - begin);
        // The row whose range holds `offset`: the last start at or before it (empty rows share
        // their start with the next row, so take the last).
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        const auto row = static_cast<std::size_t>(next - m_starts.begin()) - 1;
        if (offset + foldedNeedle.size() <= m_starts[row + 1])
            rows.push_back(row);
        from = begin + m_starts[row + 1];
    }
    return rows;
}

} // namespace wf

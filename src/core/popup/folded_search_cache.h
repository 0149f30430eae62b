#pragma once

#include "core/history/clip_item.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

// The case-folded search text and source name of every history entry, kept between searches so
// that typing in the picker does not fold the whole history again for every key. Folding is
// `text::foldCase` in the given locale, the same that `text::containsIgnoringCase` applies to both
// sides: a row contains a folded needle here exactly when `containsIgnoringCase` says it does.
//
// An entry's folding is reused only while its id, its raw search text and its raw source are all
// unchanged (an image gains recognised text under the same id), and everything is folded afresh
// when the locale changes. Main thread.
class FoldedSearchCache {
public:
    // Makes row i describe `items[i]` for every i, folding only what is new or changed.
    void update(const std::vector<ClipItem>& items, const std::string& locale);

    std::size_t size() const { return m_rows.size(); }
    // The locale of the last update.
    const std::string& locale() const { return m_locale; }

    // The folded search text and source of a row.
    std::string_view foldedSearch(std::size_t row) const;
    const std::optional<std::string>& foldedSource(std::size_t row) const
    {
        return m_rows[row].foldedSource;
    }

    // Ascending indices of the rows whose folded search text contains `foldedNeedle` (already
    // folded in `locale()`); every row for an empty needle.
    std::vector<std::size_t> rowsContaining(std::string_view foldedNeedle) const;

    // How many rows the last update had to fold (for tests and benchmarks).
    std::size_t lastFoldCount() const { return m_lastFoldCount; }

private:
    struct Row {
        Uuid id;
        std::string rawSearch; // ClipItem::searchText, to tell whether the folding still holds
        std::optional<std::string> rawSource;
        std::optional<std::string> foldedSource;
    };

    std::vector<Row> m_rows;
    // The folded search texts of all rows back to back, row i at m_starts[i]…m_starts[i + 1]:
    // one search runs over contiguous memory instead of jumping between thousands of strings.
    std::string m_blob;
    std::vector<std::size_t> m_starts { 0 };
    std::string m_locale;
    std::size_t m_lastFoldCount = 0;
};

} // namespace wf

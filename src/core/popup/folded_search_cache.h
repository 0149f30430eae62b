#pragma once

#include "core/history/clip_item.h"

#include <optional>
#include <string>
#include <vector>

namespace wf {

// The case-folded search text and source name of every history entry, kept between searches so
// that typing in the picker does not fold the whole history again for every key. Folding is
// `text::foldCase` in the given locale, the same that `text::containsIgnoringCase` applies to both
// sides, so `folded.find(foldCase(needle))` answers exactly as `containsIgnoringCase` would.
//
// An entry's folding is reused only while its id, its raw search text and its raw source are all
// unchanged (an image gains recognised text under the same id), and everything is folded afresh
// when the locale changes. Main thread.
class FoldedSearchCache {
public:
    struct Row {
        Uuid id;
        std::string rawSearch; // ClipItem::searchText
        std::string foldedSearch;
        std::optional<std::string> rawSource;
        std::optional<std::string> foldedSource;
    };

    // Makes `row(i)` describe `items[i]` for every i, folding only what is new or changed.
    void update(const std::vector<ClipItem>& items, const std::string& locale);

    const Row& row(std::size_t index) const { return m_rows[index]; }
    std::size_t size() const { return m_rows.size(); }
    // The locale of the last update.
    const std::string& locale() const { return m_locale; }

    // How many rows the last update had to fold (for tests and benchmarks).
    std::size_t lastFoldCount() const { return m_lastFoldCount; }

private:
    std::vector<Row> m_rows;
    std::string m_locale;
    std::size_t m_lastFoldCount = 0;
};

} // namespace wf

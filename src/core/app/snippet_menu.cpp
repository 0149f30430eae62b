/*
 * Groups snippets by folder in one pass, then sorts the folders by name; unfiled snippets are kept
 * apart.
 */
#include "core/app/snippet_menu.h"

#include <algorithm>
#include <map>

namespace wf::SnippetMenu {

Tree tree(const std::vector<Snippet>& snippets, const std::string& locale)
{
    Tree result;
    std::map<std::string, std::size_t> folderIndex;
    for (const Snippet& snippet : snippets) {
        if (snippet.folder.empty()) {
            result.unfiled.push_back(snippet);
            continue;
        }
        // Maps a name to its index in `result.folders`; the current size is the index a new folder
        // is about to get. Sorting would make these indices stale, so it waits until the loop
        // ends.
        auto [it, inserted] = folderIndex.try_emplace(snippet.folder, result.folders.size());
        if (inserted)
            result.folders.push_back({ snippet.folder, {} });
        result.folders[it->second].snippets.push_back(snippet);
    }
    // The same order as SnippetStore::folders: stable, so equal-comparing names keep list order.
    std::stable_sort(
        result.folders.begin(), result.folders.end(), [&](const Folder& a, const Folder& b) {
            return text::compareLocalizedStandard(a.name, b.name, locale) < 0;
        });
    return result;
}

} // namespace wf::SnippetMenu

#pragma once

// The snippet submenu of the tray menu: unfiled snippets first, then one submenu per folder.

#include "core/base/unicode_text.h"
#include "core/snippets/snippet.h"

#include <string>
#include <vector>

namespace wf::SnippetMenu {

struct Folder {
    std::string name;
    std::vector<Snippet> snippets; // in list order

    friend bool operator==(const Folder&, const Folder&) = default;
};

struct Tree {
    std::vector<Snippet> unfiled; // snippets with an empty folder, in list order
    std::vector<Folder> folders; // in the order of SnippetStore::folders

    friend bool operator==(const Tree&, const Tree&) = default;
};

// Splits `snippets` (in the user's order) by folder. Folder names are compared exactly (not
// trimmed, case counts) and sorted as a file browser sorts names under `locale`; names that
// compare equal keep the order of their first appearance. Pure; any thread.
Tree tree(const std::vector<Snippet>& snippets, const std::string& locale = text::currentLocale());

} // namespace wf::SnippetMenu

/*
 * Checks how snippets are sorted into a menu tree: those without a folder on their own, the others
 * grouped by folder name. Folders are ordered by the rules of the given locale, while snippets
 * keep their list order inside each group.
 */
#include "core/app/snippet_menu.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

Snippet snippet(std::string title, std::string folder)
{
    return { Uuid::random(), std::move(title), "text", std::move(folder) };
}

std::vector<std::string> titles(const std::vector<Snippet>& snippets)
{
    std::vector<std::string> result;
    for (const auto& s : snippets)
        result.push_back(s.title);
    return result;
}

TEST(SnippetMenuTest, UnfiledFirstThenFoldersInFileBrowserOrder)
{
    // The two snippets of "b" are not neighbours in the list, so grouping must gather them by name
    // and not by runs.
    const std::vector<Snippet> list = {
        snippet("b1", "b"), snippet("x", ""), snippet("A1", "A"), snippet("f10", "folder 10"),
        snippet("b2", "b"), snippet("f9", "folder 9"), snippet("y", ""),
        snippet("B", "B"), // differs from "b" in case only: its own folder, after "b"
    };
    const auto tree = SnippetMenu::tree(list, "en_US");

    EXPECT_EQ(titles(tree.unfiled), (std::vector<std::string> { "x", "y" }));
    std::vector<std::string> names;
    for (const auto& folder : tree.folders)
        names.push_back(folder.name);
    // Numbers in names compare by value: "folder 9" comes before "folder 10", which a plain
    // character comparison would turn round.
    EXPECT_EQ(names, (std::vector<std::string> { "A", "b", "B", "folder 9", "folder 10" }));
    EXPECT_EQ(titles(tree.folders[1].snippets), (std::vector<std::string> { "b1", "b2" }));
    EXPECT_EQ(titles(tree.folders[2].snippets), (std::vector<std::string> { "B" }));
}

TEST(SnippetMenuTest, NoSnippetsGiveAnEmptyTree)
{
    EXPECT_EQ(SnippetMenu::tree({}, "en_US"), SnippetMenu::Tree {});
}

} // namespace
} // namespace wf

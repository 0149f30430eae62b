// The snippet editor's operations over a real store: selection after every operation, the
// sidebar's sections, field edits written to the file, and the results of import and export.
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/snippets/snippet_editor.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

class SnippetEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedLookup = L10n::lookup;
        // Keys stand for their texts, so the test reads which text was chosen.
        L10n::lookup = [](std::string_view key) { return "<" + std::string(key) + ">"; };
        log::setSink([](log::Level, std::string_view) {});
    }
    void TearDown() override
    {
        L10n::lookup = m_savedLookup;
        log::setSink({});
    }

    // Adds snippets (title, folder) through the editor, as a user would.
    void fill(
        SnippetEditor& editor, std::initializer_list<std::pair<const char*, const char*>> rows)
    {
        for (const auto& [title, folder] : rows) {
            editor.add();
            editor.setField(SnippetEditor::Field::title, title);
            editor.setField(SnippetEditor::Field::folder, folder);
        }
        editor.select(std::nullopt);
    }

    std::string selectedTitle(const SnippetEditor& editor)
    {
        return editor.selected() ? editor.selected()->title : std::string("(none)");
    }

    static std::vector<std::string> layout(const SnippetEditor& editor)
    {
        std::vector<std::string> rows;
        for (const auto& section : editor.sections()) {
            rows.push_back("[" + section.title + "]");
            for (const auto& snippet : section.snippets)
                rows.push_back(snippet.displayTitle());
        }
        return rows;
    }

    TemporaryDirectory m_dir;
    fs::path m_file = m_dir / "snippet-list.json";
    ManualMainQueue m_clock;
    L10n::LookupFunction m_savedLookup;
};

TEST_F(SnippetEditorTest, ShowingSelectsTheFirstSnippetOnlyWhenNothingIsSelected)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    editor.shown();
    EXPECT_FALSE(editor.selection()) << "an empty store selects nothing";
    fill(editor, { { "one", "" }, { "two", "" } });
    editor.shown();
    EXPECT_EQ(selectedTitle(editor), "one");
    editor.select(store.snippets()[1].id);
    editor.shown();
    EXPECT_EQ(selectedTitle(editor), "two") << "an existing selection is kept";
}

TEST_F(SnippetEditorTest, DeletingSelectsTheSnippetThatTookItsPlaceInTheFlatList)
{
    struct Case {
        const char* deleted;
        const char* expected;
    };
    // b is in folder Z, which sorts after the unfiled section: the flat list decides, not the
    // sidebar. Deleting the last one selects the new last.
    for (const Case& c : { Case { "a", "b" }, Case { "b", "c" }, Case { "c", "b" } }) {
        fs::remove(m_file);
        SnippetStore store(m_file, m_clock);
        SnippetEditor editor(store);
        fill(editor, { { "a", "" }, { "b", "Z" }, { "c", "" } });
        for (const auto& snippet : store.snippets()) {
            if (snippet.title == c.deleted)
                editor.select(snippet.id);
        }
        editor.deleteSelected();
        EXPECT_EQ(selectedTitle(editor), c.expected) << "deleting " << c.deleted;
        EXPECT_EQ(store.snippets().size(), 2u);
    }
}

TEST_F(SnippetEditorTest, DeletingTheOnlySnippetLeavesNothingSelectedAndDisablesTheButtons)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    EXPECT_FALSE(editor.canDuplicate());
    EXPECT_FALSE(editor.canDelete());
    EXPECT_FALSE(editor.canExport());
    editor.add();
    EXPECT_TRUE(editor.canDuplicate());
    EXPECT_TRUE(editor.canExport());
    editor.deleteSelected();
    EXPECT_FALSE(editor.selection());
    EXPECT_FALSE(editor.canDelete());
    EXPECT_EQ(editor.field(SnippetEditor::Field::title), "");
    EXPECT_TRUE(editor.isEmpty());
}

TEST_F(SnippetEditorTest, AddingCreatesAnUntitledSelectedSnippetEvenWhileSearching)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    fill(editor, { { "alpha", "" } });
    editor.setQuery("alp");
    editor.add();
    EXPECT_EQ(editor.query(), "") << "the new snippet would be hidden by the search";
    ASSERT_TRUE(editor.selected());
    EXPECT_EQ(editor.selected()->displayTitle(), "<snippets.untitled>");
    EXPECT_EQ(editor.selection(), store.snippets().back().id);
}

TEST_F(SnippetEditorTest, DuplicateSelectsTheCopyRightAfterTheOriginal)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    fill(editor, { { "a", "" }, { "b", "" } });
    editor.duplicateSelected();
    EXPECT_EQ(store.snippets().size(), 2u) << "nothing selected: nothing duplicated";
    editor.select(store.snippets()[0].id);
    editor.duplicateSelected();
    ASSERT_EQ(store.snippets().size(), 3u);
    EXPECT_EQ(store.snippets()[1].title, "a");
    EXPECT_EQ(editor.selection(), store.snippets()[1].id);
}

TEST_F(SnippetEditorTest, FolderEditsMoveTheSnippetBetweenSectionsAndReachTheFile)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    fill(editor, { { "a", "" }, { "b", "Work" } });
    EXPECT_EQ(
        layout(editor), (std::vector<std::string> { "[<snippets.noFolder>]", "a", "[Work]", "b" }));

    editor.select(store.snippets()[0].id);
    editor.setField(SnippetEditor::Field::folder, "Home");
    EXPECT_EQ(layout(editor), (std::vector<std::string> { "[Home]", "a", "[Work]", "b" }));
    EXPECT_NE(readFile(m_file).find("\"Home\""), std::string::npos) << "written at once";

    // Taken as typed: a trailing blank makes another folder.
    editor.setField(SnippetEditor::Field::folder, "Work ");
    EXPECT_EQ(layout(editor), (std::vector<std::string> { "[Work]", "b", "[Work ]", "a" }));

    editor.select(store.snippets()[1].id);
    editor.setField(SnippetEditor::Field::folder, "");
    EXPECT_EQ(layout(editor),
        (std::vector<std::string> { "[<snippets.noFolder>]", "b", "[Work ]", "a" }));
    editor.setField(SnippetEditor::Field::text, "line 1\n{{date}}");
    EXPECT_EQ(SnippetStore(m_file, m_clock).snippets()[1].text, "line 1\n{{date}}");
}

TEST_F(SnippetEditorTest, SearchNarrowsTheSectionsAndDeletionStaysOnShownSnippets)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    fill(editor, { { "mail reply", "" }, { "other", "" }, { "mail sign", "Work" } });
    editor.setQuery("MAIL");
    EXPECT_EQ(layout(editor),
        (std::vector<std::string> {
            "[<snippets.noFolder>]", "mail reply", "[Work]", "mail sign" }));
    editor.setQuery("work");
    EXPECT_EQ(layout(editor), (std::vector<std::string> { "[Work]", "mail sign" }))
        << "the folder name matches";

    editor.setQuery("mail");
    editor.select(store.snippets()[0].id);
    editor.deleteSelected();
    EXPECT_EQ(selectedTitle(editor), "mail sign") << "the hidden 'other' is skipped";
}

TEST_F(SnippetEditorTest, ImportShowsTheCountOrTheReasonAndSelectsTheFirstSnippet)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    const fs::path file = m_dir / "in.json";
    writeFile(file,
        R"({"version":1,"snippets":[{"id":"6B29FC40-CA47-1067-B31D-00DD010662DA",)"
        R"("title":"Sig","text":"Best","folder":""}]})");

    editor.importFile(file);
    EXPECT_EQ(editor.message(), "<snippets.importDone>") << "the format text of the key";
    ASSERT_EQ(store.snippets().size(), 1u);
    EXPECT_EQ(selectedTitle(editor), "Sig");

    L10n::lookup = [](std::string_view key) {
        return key == "snippets.importDone" ? std::string("{0} added")
                                            : "<" + std::string(key) + ">";
    };
    editor.importFile(file);
    EXPECT_EQ(editor.message(), "0 added") << "all present: 0, not a failure";

    struct Case {
        const char* name;
        std::function<fs::path()> make;
        const char* message;
    };
    const Case cases[] = {
        { "not a snippet file",
            [&] {
                writeFile(m_dir / "bad.json", R"({"version":2,"snippets":[]})");
                return m_dir / "bad.json";
            },
            "<snippets.importFailed>" },
        { "a folder", [&] { return m_dir.path(); }, "<snippets.importNotRegular>" },
        { "missing", [&] { return m_dir / "none.json"; }, "<snippets.importUnreadable>" },
    };
    for (const Case& c : cases) {
        editor.importFile(c.make());
        EXPECT_EQ(editor.message(), c.message) << c.name;
        EXPECT_EQ(store.snippets().size(), 1u) << c.name << " changed nothing";
    }
}

TEST_F(SnippetEditorTest, ExportWritesTheFileOrSaysItFailed)
{
    SnippetStore store(m_file, m_clock);
    SnippetEditor editor(store);
    fill(editor, { { "a", "F" } });
    const fs::path out = m_dir / "out.json";
    editor.exportFile(out);
    EXPECT_EQ(editor.message(), "") << "success leaves the message as it was";
    EXPECT_EQ(SnippetStore(std::nullopt, m_clock)
                  .importData([&] {
                      const std::string text = readFile(out);
                      return Bytes(text.begin(), text.end());
                  }())
                  .value(),
        1u);
    struct stat st { };
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "snippets may be private: owner only";

    editor.exportFile(m_dir / "missing-folder" / "out.json");
    EXPECT_EQ(editor.message(), "<snippets.importFailed>");
}

} // namespace
} // namespace wf

/*
 * Checks a snippet list that is kept as JSON in a file: loading, editing, saving, import, export,
 * search and folder names. Many tests edit one store and then open another on the same path, which
 * shows what really reached the disk. The stores share the fixture's clock, whose fixed time makes
 * the names of set-aside files predictable, and log messages are gathered in m_log. Where a call
 * must not write, the test compares the file's inode before and after it.
 */
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/snippets/snippet_store.h"
#include "support/manual_main_queue.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

Bytes bytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// A file that cannot be opened reads as an empty string, so a match with "" does not show that the
// file exists.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folder first, because an ofstream does not create one. The temporary stream is
// closed at the end of its statement, so the contents can be read by a store as soon as this
// returns.
void writeFile(const fs::path& path, std::string_view contents)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Identifies the file at `path` as written: an atomic rewrite gives it a new inode.
ino_t inode(const fs::path& path)
{
    struct stat st { };
    // A missing file gives 0, so a comparison of two results means something only when the file is
    // known to exist.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The random id counts only where the snippet is handed straight to the store, as in the test of
// an unknown id. storeWith() ignores it.
Snippet make(std::string title, std::string text, std::string folder = "")
{
    return { Uuid::random(), std::move(title), std::move(text), std::move(folder) };
}

class SnippetStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random part keeps test runs apart. The folder is only named here, not created, so
        // that tests can check whether a store creates it.
        m_dir = fs::temp_directory_path() / ("wrenfold-snippets-" + Uuid::random().text());
        m_path = m_dir / "app.wrenfold.Wrenfold" / "snippet-list.json";
        // The sink captures this, so TearDown must clear it before the fixture is destroyed. The
        // message is copied because a string_view does not own its text.
        log::setSink([this](log::Level level, std::string_view message) {
            m_log.emplace_back(level, std::string(message));
        });
    }
    void TearDown() override
    {
        log::setSink({});
        fs::remove_all(m_dir);
    }

    // A store over `m_path` holding `list` (written through the store itself).
    std::unique_ptr<SnippetStore> storeWith(const std::vector<Snippet>& list)
    {
        auto store = std::make_unique<SnippetStore>(m_path, m_clock);
        for (const auto& s : list) {
            // update() does not insert, so each entry is first added empty and then filled in
            // under the id that add() gave it. The ids in `list` are lost on the way, and tests
            // must take the real ones from the store.
            auto added = store->add();
            store->update({ added.id, s.title, s.text, s.folder });
        }
        return store;
    }

    std::vector<std::string> titles(const std::vector<Snippet>& list)
    {
        std::vector<std::string> out;
        for (const auto& s : list)
            out.push_back(s.title);
        return out;
    }

    fs::path m_dir;
    // Lies one folder below m_dir, so removing m_dir clears the list and the files set aside next
    // to it.
    fs::path m_path;
    // Shared by the stores of a test. Its time, midnight on 2024-01-01, appears in the names of
    // set-aside files.
    ManualMainQueue m_clock;
    std::vector<std::pair<log::Level, std::string>> m_log;
};

TEST_F(SnippetStoreTest, FileRoundTripIsCompactAndComplete)
{
    {
        auto store = storeWith({ make("Greeting", "Hello {{clipboard}}\n— \"quoted\" ✓", "Mail"),
            make("", "", ""), make("   ", "x", "  ") });
        EXPECT_TRUE(m_log.empty());
    }
    const std::string stored = readFile(m_path);
    // JSON writes the line break inside the text as an escape, so a raw one could come only from
    // the layout. The next check works the same way, as none of the stored texts holds a colon
    // followed by a space.
    EXPECT_EQ(stored.find('\n'), std::string::npos) << stored; // compact
    EXPECT_EQ(stored.find(": "), std::string::npos);
    const auto json = nlohmann::json::parse(stored);
    EXPECT_EQ(json["version"], 1);
    const std::string id = json["snippets"][0]["id"];
    EXPECT_EQ(id, Uuid::parse(id)->text()); // canonical, upper-case

    SnippetStore reloaded(m_path, m_clock);
    // The wholly empty snippet is kept too, and the folder of two spaces comes back untrimmed.
    ASSERT_EQ(reloaded.snippets().size(), 3u);
    EXPECT_EQ(reloaded.snippets()[0].text, "Hello {{clipboard}}\n— \"quoted\" ✓");
    EXPECT_EQ(reloaded.snippets()[0].folder, "Mail");
    EXPECT_EQ(reloaded.snippets()[2].folder, "  ");
    EXPECT_EQ(reloaded.snippets()[0].id.text(), id);
}

TEST_F(SnippetStoreTest, ReadsLowerCaseIdsAndIgnoresUnknownKeys)
{
    // Unknown keys are accepted at both levels: "extra" beside the list and "color" inside a
    // snippet.
    writeFile(m_path,
        R"({"version":1,"extra":true,"snippets":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
        R"("title":"t","text":"x","folder":"f","color":"red"}]})");
    SnippetStore store(m_path, m_clock);
    ASSERT_EQ(store.snippets().size(), 1u);
    EXPECT_EQ(store.snippets()[0].id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(store.snippets()[0].title, "t");
}

// Files that are not a snippet file of version 1, for both the start-up load and import.
const std::map<std::string, std::string> invalidFiles = {
    { "version 2", R"({"version":2,"snippets":[]})" },
    { "no folder",
        R"({"version":1,"snippets":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","text":"x"}]})" },
    { "bare array",
        R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","text":"x","folder":""}])" },
    { "malformed id",
        R"({"version":1,"snippets":[{"id":"E621E1F8","title":"t","text":"x","folder":""}]})" },
    { "title not a string",
        R"({"version":1,"snippets":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":1,"text":"x","folder":""}]})" },
    { "version as text", R"({"version":"1","snippets":[]})" },
    { "no version", R"({"snippets":[]})" },
    { "not JSON", "version: 1" },
    { "empty", "" },
};

TEST_F(SnippetStoreTest, UnreadableFileStartsEmptyAndIsSetAsideBeforeTheNextSave)
{
    for (const auto& [name, contents] : invalidFiles) {
        SCOPED_TRACE(name);
        // The cases share one path. What the last one left behind must go first, or the set-aside
        // name would be taken and the counts below would be wrong.
        fs::remove_all(m_dir);
        m_log.clear();
        writeFile(m_path, contents);

        SnippetStore store(m_path, m_clock);
        EXPECT_TRUE(store.snippets().empty());
        EXPECT_EQ(readFile(m_path), contents); // loading alone touches nothing

        store.add();
        const auto aside = m_path.string() + ".unreadable-20240101T000000Z";
        EXPECT_EQ(readFile(aside), contents);
        EXPECT_EQ(SnippetStore(m_path, m_clock).snippets().size(), 1u);
        // One warning covers the load, the setting aside and the save together. Opening the new
        // file in a further store adds none, since that file is valid.
        ASSERT_EQ(m_log.size(), 1u);
        EXPECT_EQ(m_log[0].first, log::Level::warning);

        store.add(); // set aside once only
        EXPECT_EQ(m_log.size(), 1u);
        // The folder holds the current list and one set-aside file. This count also settles the
        // "empty" case, where readFile() would give "" for a missing file as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_path.parent_path()), {}), 2);
    }
}

// Two processes hold the file (the application and its windows' process): each edit is made to
// the list on disk, so neither undoes the other's, and the other store catches up on request.
TEST_F(SnippetStoreTest, TwoStoresOfOneFileNeverUndoEachOthersEdits)
{
    SnippetStore first(m_path, m_clock);
    // Both stores load before the file exists, so each begins with an empty list.
    SnippetStore second(m_path, m_clock);
    int announced = 0;
    second.snippetsChanged().connect([&] { ++announced; });

    const Snippet a = first.add();
    const Snippet b = second.add(); // made on top of `a`, not on the empty list it loaded
    EXPECT_EQ(second.snippets().size(), 2u);
    EXPECT_EQ(announced, 1); // the catching up and the add: one announcement
    first.update({ a.id, "from first", "", "" });
    second.update({ b.id, "from second", "", "" });
    // `first` was not asked to reload; it can find the snippet of `second` because an edit starts
    // from the list on disk. The copy goes right after its original, which is why "from second"
    // appears twice below.
    ASSERT_TRUE(first.duplicate(b.id).has_value());
    const auto imported
        = second.importData(bytes(R"({"version":1,"snippets":[)"
                                  R"({"id":"00000000-0000-4000-8000-000000000000",)"
                                  R"("title":"imported","text":"t","folder":""}]})"));
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, 1u);

    const std::vector<std::string> expected { "from first", "from second", "from second",
        "imported" };
    EXPECT_EQ(titles(SnippetStore(m_path, m_clock).snippets()), expected);
    // The import was written by `second` after the last edit of `first`, so there is something new
    // to read.
    EXPECT_TRUE(first.reloadIfChanged());
    EXPECT_EQ(titles(first.snippets()), expected);
    announced = 0;
    EXPECT_FALSE(second.reloadIfChanged()); // its own write: nothing to read
    EXPECT_EQ(announced, 0);
}

// A hand edit that breaks the file while a store holds the list: the list is kept, not emptied,
// and the broken file is set aside by the next save as at start.
TEST_F(SnippetStoreTest, AFileBrokenWhileHeldKeepsTheListAndIsSetAsideAtTheNextSave)
{
    SnippetStore store(m_path, m_clock);
    // add() runs while the argument is being built, so the id is already in the list when update()
    // looks for it.
    store.update({ store.add().id, "kept", "", "" });
    writeFile(m_path, "{ half written");
    // False means that the held list was not replaced, here because the file could not be read.
    EXPECT_FALSE(store.reloadIfChanged());
    EXPECT_EQ(titles(store.snippets()), std::vector<std::string> { "kept" });
    store.add();
    EXPECT_EQ(readFile(m_path.string() + ".unreadable-20240101T000000Z"), "{ half written");
    // The save wrote the kept snippet and the new one, 1 + 1 = 2, rather than starting again from
    // an empty list.
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets().size(), 2u);

    fs::remove(m_path); // removed by hand: the list is empty now
    // A missing file is told apart from a broken one: it counts as an empty list and replaces what
    // is held, while a broken file leaves the list alone.
    EXPECT_TRUE(store.reloadIfChanged());
    EXPECT_TRUE(store.snippets().empty());
}

// Two processes adding at the same time: the folder lock keeps every addition.
TEST_F(SnippetStoreTest, ConcurrentWritersInTwoProcessesLoseNothing)
{
    SnippetStore(m_path, m_clock).add(); // the folder and the file exist
    constexpr int kEach = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Parent and child both run from here on, each with its own store made after the fork, and
    // compete for the same file with 40 additions each.
    SnippetStore store(m_path, m_clock);
    for (int i = 0; i < kEach; ++i)
        store.add();
    // The child must leave through _exit. If it returned from the test, it would run TearDown and
    // delete the folder while the parent is still writing, and then carry on with the test program
    // a second time.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // The total is final only once the child has ended, so the parent waits before it counts.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The first snippet and 40 from each process: 1 + 2 * 40 = 81.
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets().size(), 1u + 2 * kEach);
}

TEST_F(SnippetStoreTest, AFifoInPlaceOfTheFileStartsEmptyWithoutWaitingForAWriter)
{
    fs::create_directories(m_path.parent_path());
    // Opening a FIFO for reading normally blocks until some process opens it for writing. None
    // does here, so a constructor that waited would hang the test.
    ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0);
    SnippetStore store(m_path, m_clock);
    EXPECT_TRUE(store.snippets().empty());
    store.add();
    // The save puts a regular file in place of the FIFO instead of writing into it.
    EXPECT_TRUE(fs::is_regular_file(m_path));
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets().size(), 1u);
}

TEST_F(SnippetStoreTest, ImportTakesAtMostSixteenMebibytes)
{
    const std::string head
        = R"({"version":1,"snippets":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"t","folder":"","text":")";
    const std::string tail = "\"}]}";
    // The filler takes up what the head and tail leave, so the whole text is exactly
    // maxImportBytes long, the largest size still accepted.
    std::string text
        = head + std::string(SnippetStore::maxImportBytes - head.size() - tail.size(), 'x') + tail;
    SnippetStore store(std::nullopt, m_clock);
    ASSERT_EQ(store.importData(Bytes(text.begin(), text.end())).value(), 1u);
    // The extra byte goes inside the text value. The JSON stays valid and the snippet would count
    // as new, so its size is the only ground for refusing it.
    text.insert(head.size(), "y");
    EXPECT_FALSE(store.importData(Bytes(text.begin(), text.end())));
    EXPECT_EQ(store.snippets().size(), 1u);
}

TEST_F(SnippetStoreTest, SetAsideNeverReplacesAnEarlierSetAsideFile)
{
    writeFile(m_path, "first");
    SnippetStore(m_path, m_clock).add();
    writeFile(m_path, "second"); // same clock second
    SnippetStore(m_path, m_clock).add();
    EXPECT_EQ(readFile(m_path.string() + ".unreadable-20240101T000000Z"), "first");
    // The clock has not moved, so the name with the plain time is taken. The second file gets a
    // number at the end, and the first keeps its contents.
    EXPECT_EQ(readFile(m_path.string() + ".unreadable-20240101T000000Z-2"), "second");
}

TEST_F(SnippetStoreTest, ImportRejectsInvalidFilesAndLeavesTheStoreUnchanged)
{
    auto store = storeWith({ make("a", "1") });
    // Held by value, so that the comparison after each import is not made between the store's list
    // and itself.
    const auto before = store->snippets();
    const auto written = inode(m_path);
    for (const auto& [name, contents] : invalidFiles) {
        SCOPED_TRACE(name);
        const auto result = store->importData(bytes(contents));
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(store->snippets(), before);
    }
    EXPECT_EQ(inode(m_path), written);
}

TEST_F(SnippetStoreTest, ImportAddsOnlyWhatIsNotHeldWithNewIds)
{
    auto store = storeWith({ make("a", "1", "f"), make("b", "2") });
    const auto original = store->snippets();

    // Re-importing the own export adds nothing and writes nothing.
    const auto exported = store->exportData();
    ASSERT_TRUE(exported.ok());
    const auto written = inode(m_path);
    int notifications = 0;
    store->snippetsChanged().connect([&] { ++notifications; });
    const auto again = store->importData(*exported);
    ASSERT_TRUE(again.ok());
    // The exported snippets match the held ones in title, text and folder, so none is added. With
    // nothing added there is neither a save nor an announcement.
    EXPECT_EQ(*again, 0u);
    EXPECT_EQ(inode(m_path), written);
    EXPECT_EQ(notifications, 0);

    // Same id as "a" with another text; "c" twice; "a" in another folder; "b" again.
    const std::string idOfA = original[0].id.text();
    const std::string file = R"({"version":1,"snippets":[)"
                             R"({"id":")"
        + idOfA
        + R"(","title":"a","text":"changed","folder":"f"},)"
          R"({"id":"11111111-1111-4111-8111-111111111111","title":"c","text":"3","folder":""},)"
          R"({"id":"22222222-2222-4222-8222-222222222222","title":"c","text":"3","folder":""},)"
          R"({"id":"33333333-3333-4333-8333-333333333333","title":"a","text":"1","folder":"g"},)"
          R"({"id":"44444444-4444-4444-8444-444444444444","title":"b","text":"2","folder":""}]})";
    const auto added = store->importData(bytes(file));
    ASSERT_TRUE(added.ok());
    // Title, text and folder together decide whether a snippet is already held; the id does not
    // count. New are the changed "a", the first "c" and the "a" in folder "g". The second "c" and
    // the "b" are repeats, which leaves 3 of 5.
    EXPECT_EQ(*added, 3u);
    // The whole import is announced once, not once for each snippet added.
    EXPECT_EQ(notifications, 1);

    const auto& list = store->snippets();
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], original[0]); // untouched
    EXPECT_EQ(list[1], original[1]);
    EXPECT_EQ(list[2].text, "changed");
    // The file gives this snippet the id of the held "a". Keeping it would leave two snippets with
    // one id, and edits go by id.
    EXPECT_NE(list[2].id, original[0].id);
    EXPECT_EQ(list[3].title, "c");
    // The id in the file was free here, and yet the snippet got a new one.
    EXPECT_NE(list[3].id.text(), "11111111-1111-4111-8111-111111111111");
    EXPECT_EQ(list[4].folder, "g");
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets(), list); // saved
}

TEST_F(SnippetStoreTest, ExportIsPrettyWithSortedKeys)
{
    auto store = storeWith({ make("T", "line1\nline2", "F") });
    const auto exported = store->exportData();
    ASSERT_TRUE(exported.ok());
    const std::string text(exported->begin(), exported->end());
    // find() gives the first place where a key occurs, so a list with one snippet is enough to
    // compare the order of the keys.
    EXPECT_LT(text.find("\"snippets\""), text.find("\"version\""));
    const auto folder = text.find("\"folder\"");
    const auto id = text.find("\"id\"");
    const auto body = text.find("\"text\"");
    const auto title = text.find("\"title\"");
    EXPECT_TRUE(folder < id && id < body && body < title) << text;
    // Each level is indented by two spaces: "snippets" by 2, the snippet object by 4 and its
    // members by 6.
    EXPECT_NE(text.find("\n      \"id\": \""), std::string::npos) << text; // one member per line
    EXPECT_EQ(SnippetStore::exportFileName, "wrenfold-snippets.json");

    // The export is itself a valid snippet file.
    SnippetStore fresh(std::nullopt, m_clock);
    EXPECT_EQ(*fresh.importData(*exported), 1u);
    EXPECT_EQ(fresh.snippets()[0].text, "line1\nline2");
}

TEST_F(SnippetStoreTest, SearchTrimsTheQueryAndMatchesTitleTextOrFolder)
{
    auto store = storeWith({ make("Greeting", "Hello", "Mail"), make("Café", "x", ""),
        make("Other", "see mail below", ""), make("x", "y", "Mail") });
    // A query of nothing but white space is empty after trimming, and an empty query finds the
    // whole list.
    EXPECT_EQ(titles(store->search(" \n\t")), titles(store->snippets()));
    // "Greeting" and "x" match by their folder and "Other" by its text. The results keep the order
    // of the list.
    EXPECT_EQ(
        titles(store->search("  MAIL ")), (std::vector<std::string> { "Greeting", "Other", "x" }));
    EXPECT_EQ(titles(store->search("café")), (std::vector<std::string> { "Café" }));
    // Case is ignored beyond ASCII too: É matches é, although an accent is not dropped.
    EXPECT_EQ(titles(store->search("CAFÉ")), (std::vector<std::string> { "Café" }));
    EXPECT_TRUE(store->search("cafe").empty()); // accents count
    EXPECT_TRUE(store->search("hello mail").empty()); // one substring, not words
}

TEST_F(SnippetStoreTest, FoldersAreDistinctNonEmptyAndInFileBrowserOrder)
{
    auto store = storeWith({ make("1", "", "b"), make("2", "", ""), make("3", "", "A"),
        make("4", "", "b"), make("5", "", "a10"), make("6", "", "a9"), make("7", "", " ") });
    // Case is ignored and digits are compared as numbers, so "a9" comes before "a10", where a
    // comparison by characters would swap them. "b" is used twice and listed once. A single space
    // counts as a folder name, an empty string does not.
    EXPECT_EQ(store->folders(), (std::vector<std::string> { " ", "A", "a9", "a10", "b" }));
}

TEST_F(SnippetStoreTest, DuplicateInsertsACopyAfterTheOriginal)
{
    auto store = storeWith({ make("one", "1", "f"), make("two", "2"), make("three", "3") });
    const auto first = store->snippets()[0];
    const auto copy = store->duplicate(first.id);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, first.id);
    EXPECT_EQ(copy->title, "one");
    // The copy stands at index 1, directly after its original, and not at the end where add() puts
    // new snippets.
    EXPECT_EQ(
        titles(store->snippets()), (std::vector<std::string> { "one", "one", "two", "three" }));
    EXPECT_EQ(store->snippets()[1], *copy);
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets(), store->snippets());

    // An unknown id gives no copy and leaves the list as it was.
    EXPECT_FALSE(store->duplicate(Uuid::random()));
    EXPECT_EQ(store->snippets().size(), 4u);
}

TEST_F(SnippetStoreTest, UpdateWritesOnlyRealChangesAndNeverInserts)
{
    auto store = storeWith({ make("one", "1"), make("two", "2") });
    int notifications = 0;
    store->snippetsChanged().connect([&] { ++notifications; });
    const auto written = inode(m_path);

    store->update(store->snippets()[0]); // identical
    store->update(make("new", "x")); // unknown id
    EXPECT_EQ(inode(m_path), written);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store->snippets().size(), 2u);

    // A copy is changed and handed back. The store finds its own entry by the id, so the id must
    // stay the same.
    auto changed = store->snippets()[1];
    changed.folder = "Work";
    store->update(changed);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(store->snippets()[1], changed);
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets()[1].folder, "Work");
}

TEST_F(SnippetStoreTest, AddAndRemove)
{
    SnippetStore store(m_path, m_clock);
    EXPECT_FALSE(fs::exists(m_path)); // created by the first save only
    const auto a = store.add();
    const auto b = store.add();
    EXPECT_TRUE(a.title.empty() && a.text.empty() && a.folder.empty());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(store.snippets().back(), b);

    store.remove(a.id);
    EXPECT_EQ(store.snippets(), std::vector<Snippet> { b });
    EXPECT_EQ(SnippetStore(m_path, m_clock).snippets(), std::vector<Snippet> { b });
    store.remove(a.id); // nothing to remove: still fine
    EXPECT_EQ(store.snippets().size(), 1u);
}

TEST_F(SnippetStoreTest, SaveFailureIsLoggedAndTheListKept)
{
    // A regular file where a folder is needed makes the save fail for any user. Taking away write
    // permission would not stop root.
    writeFile(m_dir / "blocker", "a file where the folder should be");
    SnippetStore store(m_dir / "blocker" / "snippet-list.json", m_clock);
    const auto added = store.add();
    // The list in memory keeps the addition even though it could not be written.
    EXPECT_EQ(store.snippets(), std::vector<Snippet> { added });
    // Only the failed save is logged. Loading from the same impossible path gave an empty list
    // without a message.
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].first, log::Level::error);
    // With position 0, rfind() can match only at the very start, so this is a test for a prefix.
    // The reason that follows it is left open.
    EXPECT_EQ(m_log[0].second.rfind("snippets save failed: ", 0), 0u) << m_log[0].second;
}

TEST_F(SnippetStoreTest, MemoryStoreNeverWrites)
{
    SnippetStore store(std::nullopt, m_clock);
    store.add();
    store.remove(store.add().id);
    EXPECT_EQ(store.snippets().size(), 1u);
    // SetUp only chose the name of this folder, so if it existed now, the store would have made
    // it.
    EXPECT_FALSE(fs::exists(m_dir));
    EXPECT_TRUE(m_log.empty());
}

TEST(SnippetStoreLocation, FollowsTheXdgDataHome)
{
    // Builds a lookup from a map, so the test does not depend on the real environment. A name that
    // is not in the map gives nullopt, like an unset variable. The map is captured by value
    // because the returned function outlives the call.
    const auto env = [](std::map<std::string, std::string> values) {
        return [values](const std::string& name) -> std::optional<std::string> {
            const auto it = values.find(name);
            return it == values.end() ? std::nullopt : std::optional(it->second);
        };
    };
    EXPECT_EQ(SnippetStore::defaultURL(env({ { "XDG_DATA_HOME", "/data" }, { "HOME", "/h" } })),
        "/data/app.wrenfold.Wrenfold/snippet-list.json");
    // A relative or an empty XDG_DATA_HOME is ignored, and the path falls back to .local/share
    // under HOME.
    EXPECT_EQ(SnippetStore::defaultURL(env({ { "XDG_DATA_HOME", "rel" }, { "HOME", "/h" } })),
        "/h/.local/share/app.wrenfold.Wrenfold/snippet-list.json");
    EXPECT_EQ(SnippetStore::defaultURL(env({ { "XDG_DATA_HOME", "" }, { "HOME", "/h" } })),
        "/h/.local/share/app.wrenfold.Wrenfold/snippet-list.json");
}

TEST(SnippetDisplayTitle, PrefersTitleThenFirstNonEmptyLine)
{
    // The lookup is shared by the whole program, so it is put back at the end. The checks in
    // between must stay EXPECT: a failing ASSERT would return early and leave the changed lookup
    // to later tests.
    const auto savedLookup = L10n::lookup;
    L10n::lookup = [](std::string_view key) { return "<" + std::string(key) + ">"; };
    struct Row {
        std::string title, text, expected;
    };
    // A title that is blank after trimming gives way to the text. There, empty lines are skipped,
    // but a line of spaces is not empty: it is chosen, trimmed to nothing, and leads to the
    // untitled label. Trimming also removes the ideographic space U+3000.
    const std::vector<Row> rows = {
        { " \n Title\t", "text", "Title" },
        { "  ", "\n\nHello\nWorld", "Hello" },
        { "", "\r\n \tFirst line \u3000\nsecond", "First line" },
        { "", "   \nlater", "<snippets.untitled>" }, // only the first non-empty line counts
        { "", "", "<snippets.untitled>" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(
            (Snippet { Uuid::random(), row.title, row.text, "" }.displayTitle()), row.expected)
            << row.text;
    L10n::lookup = savedLookup;
}

} // namespace
} // namespace wf

/*
 * Tests the settings store against a real file in a temporary folder, with a hand-driven queue for
 * its timing and a log sink that counts warnings. The tests play three parts: the program writing
 * settings, another program editing the same file, and a second store reading the file back.
 * Together they pin down that outside edits are merged and not overwritten, that members the store
 * cannot interpret survive, and that a broken file is neither obeyed nor destroyed. Time passes
 * only through `queue.advance`, so the one-second poll is tested without waiting.
 */
#include "core/config/json_file_defaults.h"
#include "core/config/log.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;

class JsonFileDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures the fixture, so `TearDown` has to replace it before the fixture is
        // destroyed; otherwise a later log message would use a dangling pointer.
        log::setSink([this](log::Level level, std::string_view message) {
            logged.emplace_back(level, std::string(message));
        });
    }
    void TearDown() override { log::setSink({}); }

    std::unique_ptr<JsonFileDefaults> open()
    {
        return std::make_unique<JsonFileDefaults>(file, queue, queue);
    }
    // Writes the file as another program would: in place, not atomically.
    void writeFromOutside(const std::string& text)
    {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the text is in the file when the function returns.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    std::string readFile(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Throws when the file is not valid JSON, which fails the test that called it.
    json fileJson() const { return json::parse(readFile(file)); }
    // Lists the copies set aside from unreadable files. The folder must exist, since
    // `directory_iterator` throws on a missing one.
    std::vector<fs::path> corruptCopies() const
    {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(file.parent_path())) {
            if (e.path().filename().string().starts_with("defaults.json.corrupt-"))
                found.push_back(e.path());
        }
        return found;
    }
    std::size_t warnings() const
    {
        return static_cast<std::size_t>(std::count_if(logged.begin(), logged.end(),
            [](const auto& entry) { return entry.first == log::Level::warning; }));
    }

    TemporaryDirectory home;
    // Built from `home`, which therefore has to be declared before it.
    fs::path file = home / "config" / "app.wrenfold.Wrenfold" / "defaults.json";
    ManualMainQueue queue;
    std::vector<std::pair<log::Level, std::string>> logged;
};

TEST_F(JsonFileDefaultsTest, WritesTheDocumentedFormatPrivatelyAndReadsItBack)
{
    {
        auto store = open();
        EXPECT_FALSE(fs::exists(file)); // nothing is written before the first change
        store->setValue("maxItems", std::int64_t(80));
        store->setValue("holdThresholdMs", 450.0);
        store->setValue("ocrEnabled", false);
        store->setValue("sortOrder", std::string("created"));
        // JSON has no type for bytes, so they are stored as an object whose "$data" member holds
        // base64: 68 69 00 in hex becomes "aGkA". The zero at the end shows that the value is not
        // cut off like a C string.
        store->setValue("openHotkey", Bytes { 'h', 'i', 0 });
    }
    const json expected = {
        { "maxItems", 80 },
        { "holdThresholdMs", 450.0 },
        { "ocrEnabled", false },
        { "sortOrder", "created" },
        { "openHotkey", { { "$data", "aGkA" } } },
    };
    const json written = fileJson();
    EXPECT_EQ(written, expected);
    // The comparison above would accept 450 for 450.0, because the JSON library compares numbers
    // across types. The type in the file matters: it is what makes the reopened store read a
    // double and refuse `integer`.
    EXPECT_TRUE(written.at("holdThresholdMs").is_number_float());
    EXPECT_TRUE(written.at("maxItems").is_number_integer());
    struct stat st { };
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask keeps just the permission bits: the owner may read and write, nobody else may do
    // either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto reopened = open();
    EXPECT_EQ(reopened->integer("maxItems"), 80);
    EXPECT_EQ(reopened->number("holdThresholdMs"), 450.0);
    EXPECT_FALSE(reopened->integer("holdThresholdMs"));
    EXPECT_EQ(reopened->boolean("ocrEnabled"), false);
    EXPECT_EQ(reopened->data("openHotkey"), (Bytes { 'h', 'i', 0 }));
}

TEST_F(JsonFileDefaultsTest, AnOutsideEditIsPickedUpWithinASecondAndSignalledOnce)
{
    auto store = open();
    store->setValue("maxItems", std::int64_t(80));
    int changes = 0;
    // Connected after the first write, because the store's own writes raise this signal too.
    store->changed.connect([&] { ++changes; });

    // The poll does not take the store's own write for an outside change.
    queue.advance(milliseconds(3000));
    EXPECT_EQ(changes, 0);

    writeFromOutside(R"({"maxItems": 120, "persistHistory": true})");
    queue.advance(milliseconds(1000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->integer("maxItems"), 120);
    EXPECT_EQ(store->boolean("persistHistory"), true);

    // Rewriting the same contents is not a change; deleting the file is.
    writeFromOutside(R"({"persistHistory": true,  "maxItems": 120})");
    // The members are in another order and spaced differently, so the store has to compare parsed
    // values and not the bytes of the file.
    queue.advance(milliseconds(1000));
    EXPECT_EQ(changes, 1);
    fs::remove(file);
    queue.advance(milliseconds(1000));
    EXPECT_EQ(changes, 2);
    // A missing file means that no settings are stored, so the values go away. A file that exists
    // but cannot be parsed is treated differently: the old values stay.
    EXPECT_FALSE(store->value("maxItems"));
}

TEST_F(JsonFileDefaultsTest, WithoutItsPollAnOutsideEditWaitsForTheOwnersCall)
{
    JsonFileDefaults store(file, queue, queue, JsonFileDefaults::OutsideChanges::reportedByOwner);
    // No timer is queued in this mode, which is why five seconds pass below without the edit being
    // noticed.
    EXPECT_EQ(queue.pendingCount(), 0u);
    int changes = 0;
    store.changed.connect([&] { ++changes; });
    writeFromOutside(R"({"maxItems": 120})");
    queue.advance(milliseconds(5000));
    EXPECT_EQ(changes, 0);
    // The result tells whether the values differed from those in memory, and the signal is raised
    // in that case alone: the second call finds nothing new and `changes` stays at 1.
    EXPECT_TRUE(store.reloadIfChanged());
    EXPECT_EQ(store.integer("maxItems"), 120);
    EXPECT_FALSE(store.reloadIfChanged());
    EXPECT_EQ(changes, 1);
}

TEST_F(JsonFileDefaultsTest, AWriteKeepsAnOutsideEditTheLastPollHasNotSeen)
{
    auto store = open();
    store->setValue("a", std::int64_t(1));
    writeFromOutside(R"({"a": 1, "b": "edited"})");
    // The store has to read the file again before writing. Writing just what it holds in memory,
    // "a" and "c", would lose "b".
    store->setValue("c", true); // before the poll ran
    EXPECT_EQ(fileJson(), (json { { "a", 1 }, { "b", "edited" }, { "c", true } }));
}

// The application and its windows' process write the same file: two processes writing their own
// keys at the same time keep every one of them.
TEST_F(JsonFileDefaultsTest, TwoProcessesWritingAtOnceKeepEachOthersKeys)
{
    // This store is a temporary and is gone before the fork, so the two processes share the file
    // but no store object.
    open()->setValue("start", true); // the folder and the file exist
    constexpr int kEach = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    {
        // Opened after the fork, so each process works with its own store and the two can meet
        // only in the file.
        auto store = open();
        for (int i = 0; i < kEach; ++i)
            store->setValue((child == 0 ? "child" : "parent") + std::to_string(i), std::int64_t(i));
    }
    // `_exit` skips destructors and exit handlers. Without it the child would clean up the fixture
    // that the parent still uses and carry on with the remaining tests.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // "start" plus 40 keys from each process makes 81; a smaller number means that one process
    // overwrote a key of the other.
    EXPECT_EQ(fileJson().size(), 1u + 2 * kEach);
}

TEST_F(JsonFileDefaultsTest, UnknownAndWronglyTypedMembersSurviveARewrite)
{
    // The members are valid JSON that the store cannot use as asked. "big" is the largest unsigned
    // 64-bit number, beyond the range of the signed integers the store holds, and "openHotkey" has
    // the right shape but undecodable text.
    writeFromOutside(R"({
        "futureKey": {"nested": [1, 2, {"x": null}]},
        "maxItems": "many",
        "big": 18446744073709551615,
        "openHotkey": {"$data": "not base64!"},
        "list": [1, 2]
    })");
    auto store = open();
    EXPECT_FALSE(store->integer("maxItems")); // wrongly typed: a string, not an integer
    EXPECT_EQ(store->string("maxItems"), "many");
    EXPECT_FALSE(store->value("big"));
    EXPECT_FALSE(store->value("openHotkey"));
    EXPECT_FALSE(store->value("list"));

    // Changing an unrelated key rewrites the file, and that is when members the store could not
    // interpret might get lost.
    store->setValue("ocrEnabled", false);
    const json written = fileJson();
    EXPECT_EQ(written.at("futureKey"), json::parse(R"({"nested": [1, 2, {"x": null}]})"));
    EXPECT_EQ(written.at("maxItems"), "many");
    EXPECT_EQ(written.at("big"), 18446744073709551615ull);
    EXPECT_EQ(written.at("openHotkey"), json::parse(R"({"$data": "not base64!"})"));
    EXPECT_EQ(written.at("list"), json::parse("[1, 2]"));
    EXPECT_EQ(written.at("ocrEnabled"), false);
    // Unusable members do not make the file corrupt: it is still a JSON object, so no copy is set
    // aside.
    EXPECT_TRUE(corruptCopies().empty());
}

TEST_F(JsonFileDefaultsTest, AnUnreadableFileIsSetAsideBeforeTheNextWriteWithOneWarning)
{
    struct Case {
        const char* label;
        std::string contents;
    };
    const Case cases[] = {
        { "not JSON", "{\"maxItems\": 80,,," },
        { "not an object", "[1, 2, 3]" },
        { "not UTF-8", "{\"sortOrder\": \"\xff\"}" },
        { "empty", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the copy left by the previous case, since each case expects to find exactly one.
        fs::remove_all(file.parent_path());
        logged.clear();
        writeFromOutside(c.contents);
        // 3723 seconds are 1 h 2 min 3 s. The two seconds advanced below bring the clock to
        // 01:02:05, the time in the copy's name.
        queue.setNow(ManualMainQueue::defaultStart() + std::chrono::seconds(3723));

        auto store = open();
        EXPECT_FALSE(store->value("maxItems"));
        queue.advance(milliseconds(2000));
        EXPECT_EQ(warnings(), 1u);
        EXPECT_EQ(readFile(file), c.contents); // reading alone never touches the file

        store->setValue("maxItems", std::int64_t(30));
        // The first write has already replaced the broken file with a good one, so this second
        // write must not set anything aside.
        store->setValue("maxItems", std::int64_t(40));
        const auto copies = corruptCopies();
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].filename(), "defaults.json.corrupt-20240101T010205Z");
        EXPECT_EQ(readFile(copies[0]), c.contents);
        EXPECT_EQ(fileJson(), (json { { "maxItems", 40 } }));
        EXPECT_EQ(warnings(), 1u);
    }
}

// A bad hand edit used to read as "every setting at its default" at once: "persistHistory" turned
// off and the history file was deleted.
TEST_F(JsonFileDefaultsTest, AFileThatBecomesUnreadableKeepsTheLastValuesWithOneWarning)
{
    auto store = open();
    store->setValue("persistHistory", true);
    store->setValue("maxItems", std::int64_t(80));
    int changes = 0;
    store->changed.connect([&] { ++changes; });
    // Three different kinds of damage follow each other with no good file in between, and they
    // share one warning.
    for (const char* broken : { "{\"persistHistory\": true, \"maxItems\": 80,}", "", "[]" }) {
        SCOPED_TRACE(broken);
        writeFromOutside(broken);
        queue.advance(milliseconds(1000));
        EXPECT_EQ(store->boolean("persistHistory"), true);
        EXPECT_EQ(store->integer("maxItems"), 80);
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(warnings(), 1u);

    writeFromOutside("{\"maxItems\": 90}"); // fixed: its values count again, nothing set aside
    queue.advance(milliseconds(1000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->integer("maxItems"), 90);
    // The repaired file lacks this key, so the value really is gone; old values are kept only
    // while the file is unreadable.
    EXPECT_FALSE(store->value("persistHistory"));
    store->setValue("x", true);
    EXPECT_TRUE(corruptCopies().empty());

    // Broken again, then written by the program: the last good values are what is written.
    writeFromOutside("{\"maxItems\": 5,");
    queue.advance(milliseconds(1000));
    store->setValue("y", true);
    // "maxItems" is 90 from the last good file and not the 5 in the broken text, which survives in
    // the copy set aside.
    EXPECT_EQ(fileJson(), (json { { "maxItems", 90 }, { "x", true }, { "y", true } }));
    EXPECT_EQ(corruptCopies().size(), 1u);
    // The good file in between ended the first spell of damage, so the new one earns a warning of
    // its own.
    EXPECT_EQ(warnings(), 2u);
}

TEST_F(JsonFileDefaultsTest, AFifoInPlaceOfTheFileIsNotWaitedFor)
{
    fs::create_directories(file.parent_path());
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto store = open(); // used to wait for a writer for good
    EXPECT_FALSE(store->value("maxItems"));
    store->setValue("maxItems", std::int64_t(80));
    // The write puts a regular file in the place of the FIFO, which a new store can then read.
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(open()->integer("maxItems"), 80);
}

TEST_F(JsonFileDefaultsTest, AFailedWriteIsLoggedAndTheValueKeptInMemory)
{
    fs::create_directories(home / "blocked");
    // A file where the folder should be: the folder cannot be created.
    std::ofstream(home / "blocked" / "app.wrenfold.Wrenfold") << "x";
    JsonFileDefaults store(
        home / "blocked" / "app.wrenfold.Wrenfold" / "defaults.json", queue, queue);
    int changes = 0;
    store.changed.connect([&] { ++changes; });
    store.setValue("maxItems", std::int64_t(12));
    // The new value counts and is signalled although it never reached the disk, so it lasts only
    // as long as this store.
    EXPECT_EQ(store.integer("maxItems"), 12);
    EXPECT_EQ(changes, 1);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back().first, log::Level::error);
}

TEST(JsonFileDefaultsPath, FollowsXdgConfigHomeElseHomeConfig)
{
    // The values of the variables are passed in directly, with null for one that is not set. An
    // empty or relative folder is treated like null and gives way to ".config" in the home folder.
    EXPECT_EQ(JsonFileDefaults::defaultPath("/x/conf", "/home/u"),
        "/x/conf/app.wrenfold.Wrenfold/defaults.json");
    EXPECT_EQ(JsonFileDefaults::defaultPath(nullptr, "/home/u"),
        "/home/u/.config/app.wrenfold.Wrenfold/defaults.json");
    EXPECT_EQ(JsonFileDefaults::defaultPath("", "/home/u"),
        "/home/u/.config/app.wrenfold.Wrenfold/defaults.json");
    EXPECT_EQ(JsonFileDefaults::defaultPath("relative/conf", "/home/u"),
        "/home/u/.config/app.wrenfold.Wrenfold/defaults.json");
}

} // namespace
} // namespace wf

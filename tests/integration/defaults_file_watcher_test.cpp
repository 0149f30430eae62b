// The defaults file watched through inotify: real files, the Qt event loop, no display needed.

#include "core/config/json_file_defaults.h"
#include "integration/desktop_support.h"
#include "platform/linux/defaults_file_watcher.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <QCoreApplication>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace wf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void application()
{
    static int argc = 1;
    static char name[] = "wrenfold-test";
    static char* argv[] = { name, nullptr };
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

class DefaultsFileWatcherTest : public testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    void open()
    {
        store = std::make_unique<JsonFileDefaults>(
            file, queue, queue, JsonFileDefaults::OutsideChanges::reportedByOwner);
        watcher = std::make_unique<DefaultsFileWatcher>(*store);
        store->changed.connect([this] { seen.push_back(store->integer("maxItems")); });
    }

    // Another program writes the file in place: it empties it, then writes (a moment later).
    void writeInPlace(const std::string& text)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.flush();
        test::settle(30ms);
        out << text;
    }
    // Another program replaces the file, as an editor that saves safely does.
    void replace(const std::string& text)
    {
        const fs::path temporary = file.string() + ".new";
        std::ofstream(temporary, std::ios::binary) << text;
        fs::rename(temporary, file);
    }
    bool sees(std::optional<std::int64_t> maxItems)
    {
        return test::waitUntil([&] { return !seen.empty() && seen.back() == maxItems; });
    }

    TemporaryDirectory home;
    fs::path file = home / "config" / "app.wrenfold.Wrenfold" / "defaults.json";
    ManualMainQueue queue; // unused: the store does not poll
    std::unique_ptr<JsonFileDefaults> store;
    std::unique_ptr<DefaultsFileWatcher> watcher;
    std::vector<std::optional<std::int64_t>> seen; // "maxItems" at each `changed`
};

TEST_F(DefaultsFileWatcherTest, AnEditInPlaceIsReadOnceComplete)
{
    open();
    store->setValue("maxItems", std::int64_t { 50 }); // creates folder and file
    test::settle(300ms);
    ASSERT_EQ(seen, std::vector<std::optional<std::int64_t>> { 50 }) << "own write seen again";

    writeInPlace(R"({"maxItems": 120})");
    ASSERT_TRUE(sees(120));
    test::settle(300ms);
    // Read while empty, the file would have counted as no settings at all.
    EXPECT_EQ(seen, (std::vector<std::optional<std::int64_t>> { 50, 120 }));
}

TEST_F(DefaultsFileWatcherTest, EveryReplacementIsSeen)
{
    fs::create_directories(file.parent_path());
    replace(R"({"maxItems": 1})");
    open();
    EXPECT_EQ(store->integer("maxItems"), 1);
    // The watch on the replaced file is gone after the first rename; the next ones count too.
    for (const std::int64_t n : { 2, 3, 4 }) {
        replace(R"({"maxItems": )" + std::to_string(n) + "}");
        ASSERT_TRUE(sees(n)) << n;
    }
    writeInPlace(R"({"maxItems": 5})");
    EXPECT_TRUE(sees(5));
}

TEST_F(DefaultsFileWatcherTest, ADeletedFileReadsAsEmptyUntilItIsBack)
{
    fs::create_directories(file.parent_path());
    replace(R"({"maxItems": 1})");
    open();
    fs::remove(file);
    ASSERT_TRUE(sees(std::nullopt));
    std::ofstream(file, std::ios::binary) << R"({"maxItems": 2})";
    EXPECT_TRUE(sees(2));
}

TEST_F(DefaultsFileWatcherTest, TheWatchFollowsFoldersCreatedLater)
{
    open();
    EXPECT_EQ(watcher->watchedFolder(), home.path());
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(test::waitUntil([&] { return watcher->watchedFolder() == file.parent_path(); }));
    replace(R"({"maxItems": 7})");
    ASSERT_TRUE(sees(7));

    // Folder and file created in one go, faster than the watch can move down.
    fs::remove_all(home / "config");
    ASSERT_TRUE(sees(std::nullopt));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << R"({"maxItems": 8})";
    EXPECT_TRUE(sees(8));
    EXPECT_EQ(watcher->watchedFolder(), file.parent_path());
}

} // namespace
} // namespace wf

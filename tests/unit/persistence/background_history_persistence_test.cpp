#include "core/config/log.h"
#include "core/persistence/background_history_persistence.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "support/fixed_key_provider.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace wf;
using namespace std::chrono_literals;

namespace {

StoredItem textRecord(std::string text)
{
    StoredItem item;
    item.kind = StoredItem::Kind::text;
    item.text = std::move(text);
    item.date = dateFromReferenceSeconds(740'000'000.0);
    item.createdSeq = item.usedSeq = 1;
    return item;
}

// The texts of `records`, joined with "+", so a whole saved set compares as one string.
std::string texts(const std::vector<StoredItem>& records)
{
    std::string joined;
    for (const auto& record : records) {
        if (!joined.empty())
            joined += '+';
        joined += record.text.value_or("");
    }
    return joined;
}

// A persistence that records every call in the order they end ("save A+B", "load", "wipe").
// While closed, a save waits inside the call, as a slow disk or key store would; failures can be
// queued.
class GatedPersistence : public HistoryPersistence {
public:
    Result<void> save(std::vector<StoredItem> items) override
    {
        std::unique_lock lock(m_mutex);
        ++m_savesEntered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        // Recorded when done, so a call that overtakes a running save shows up before it.
        m_calls.push_back("save " + texts(items));
        if (!m_failures.empty()) {
            auto message = m_failures.front();
            m_failures.erase(m_failures.begin());
            return Error { message };
        }
        return {};
    }
    std::vector<StoredItem> load() override
    {
        record("load");
        return {};
    }
    void wipe() override { record("wipe"); }

    void close() { setOpen(false); }
    void open() { setOpen(true); }
    void failNextSave(std::string message)
    {
        std::lock_guard lock(m_mutex);
        m_failures.push_back(std::move(message));
    }
    // Blocks until `count` saves have started.
    void waitForSaves(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_savesEntered >= count; });
    }
    std::vector<std::string> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void record(std::string call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    void setOpen(bool open)
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = open;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_savesEntered = 0;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_failures;
};

// Opens the gate from another thread a little later, while the test's thread is blocked in a
// call that must wait for the running save.
std::thread openLater(GatedPersistence& gate)
{
    return std::thread([&gate] {
        std::this_thread::sleep_for(50ms);
        gate.open();
    });
}

class BackgroundHistoryPersistenceTest : public ::testing::Test {
protected:
    BackgroundHistoryPersistenceTest()
    {
        log::setSink([this](log::Level level, std::string_view message) {
            std::lock_guard lock(logMutex);
            logged.emplace_back(level, std::string(message));
        });
    }
    ~BackgroundHistoryPersistenceTest() override { log::setSink({}); }

    std::mutex logMutex;
    std::vector<std::pair<log::Level, std::string>> logged;
    GatedPersistence gated;
};

TEST_F(BackgroundHistoryPersistenceTest, SaveReturnsAtOnceAndTheNewestWaitingSetReplacesOlderOnes)
{
    BackgroundHistoryPersistence background(gated);
    gated.close();
    EXPECT_TRUE(background.save({ textRecord("A") }));
    gated.waitForSaves(1);
    // "A" is being written; "B" waits and is replaced by "C" before the worker gets to it.
    EXPECT_TRUE(background.save({ textRecord("B") }));
    EXPECT_TRUE(background.save({ textRecord("C1"), textRecord("C2") }));
    gated.open();
    background.waitUntilIdle();
    EXPECT_EQ(gated.calls(), (std::vector<std::string> { "save A", "save C1+C2" }));
}

TEST_F(BackgroundHistoryPersistenceTest, LoadAndWipeWaitForTheRunningSave)
{
    // A late save after the wipe would bring back the history the user just deleted.
    BackgroundHistoryPersistence background(gated);
    gated.close();
    EXPECT_TRUE(background.save({ textRecord("A") }));
    gated.waitForSaves(1);
    auto opener = openLater(gated);
    background.wipe();
    opener.join();

    gated.close();
    EXPECT_TRUE(background.save({ textRecord("B") }));
    opener = openLater(gated);
    background.load();
    opener.join();

    EXPECT_EQ(gated.calls(), (std::vector<std::string> { "save A", "wipe", "save B", "load" }));
}

TEST_F(BackgroundHistoryPersistenceTest, AFailedSaveIsLoggedAndLaterSavesStillRun)
{
    BackgroundHistoryPersistence background(gated);
    gated.failNextSave("the key store is locked");
    EXPECT_TRUE(background.save({ textRecord("A") }));
    background.waitUntilIdle();
    EXPECT_TRUE(background.save({ textRecord("B") }));
    background.waitUntilIdle();

    EXPECT_EQ(gated.calls(), (std::vector<std::string> { "save A", "save B" }));
    std::lock_guard lock(logMutex);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, log::Level::error);
    EXPECT_EQ(logged[0].second, "history save failed: the key store is locked");
}

// The real file: what the shell relies on at exit (a wait, or the end of the object) is on disk.
TEST_F(BackgroundHistoryPersistenceTest, EverySaveHandedOverIsOnDiskAfterTheWaitOrTheEnd)
{
    TemporaryDirectory directory;
    ManualMainQueue clock;
    FixedKeyProvider keys;
    EncryptedFileHistoryPersistence file(directory / "history.bin", keys, clock);

    {
        BackgroundHistoryPersistence background(file);
        EXPECT_TRUE(background.save({ textRecord("first") }));
        background.waitUntilIdle();
        EXPECT_EQ(texts(file.load()), "first");

        EXPECT_TRUE(background.save({ textRecord("second"), textRecord("third") }));
        // Destroyed with the save possibly not yet started.
    }
    EXPECT_EQ(texts(file.load()), "second+third");

    {
        BackgroundHistoryPersistence background(file);
        EXPECT_TRUE(background.save({ textRecord("late") }));
        background.wipe();
    }
    EXPECT_FALSE(std::filesystem::exists(directory / "history.bin"));
}

} // namespace

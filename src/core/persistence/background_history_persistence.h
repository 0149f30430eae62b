#pragma once

#include "core/persistence/history_persistence.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace wf {

// Writes the history file on a worker thread, so that encoding, encrypting and writing a large
// history never stalls the main thread. Wraps another persistence, which it calls from the worker
// for saves and from the caller's thread for loads and wipes, never two calls at a time.
//
// All public operations are called from one thread (the main thread), which owns this object.
class BackgroundHistoryPersistence final : public HistoryPersistence {
public:
    // `wrapped` does the actual work and must outlive this object. `afterSave`, if given, runs on
    // the worker after each save has freed its records (the application gives memory back to the
    // system there). Starts the worker.
    explicit BackgroundHistoryPersistence(
        HistoryPersistence& wrapped, std::function<void()> afterSave = {});
    // Finishes the pending save, if any, then stops the worker.
    ~BackgroundHistoryPersistence() override;

    BackgroundHistoryPersistence(const BackgroundHistoryPersistence&) = delete;
    BackgroundHistoryPersistence& operator=(const BackgroundHistoryPersistence&) = delete;

    // Hands `items` to the worker and returns at once with success. A set still waiting
    // is replaced (only the newest state matters); a save already running is not interrupted, the
    // new set follows it. A failure of the wrapped save is logged on the worker as
    // "history save failed: <reason>" and does not stop later saves.
    Result<void> save(std::vector<StoredItem> items) override;
    // Waits until no save is waiting or running, then loads through the wrapped persistence.
    std::vector<StoredItem> load() override;
    // Waits until no save is waiting or running, then wipes, so that no older records can be
    // written after the file is gone.
    void wipe() override;
    // As the wrapped persistence says.
    bool awaitingKey() const override { return m_wrapped.awaitingKey(); }

    // Blocks until every save handed over so far has been written (or has failed). Call before
    // the process ends.
    void waitUntilIdle();

private:
    void run();

    HistoryPersistence& m_wrapped;
    std::function<void()> m_afterSave;
    std::mutex m_mutex;
    // Signals both a new set for the worker and the end of a save for the waiters.
    std::condition_variable m_changed;
    std::optional<std::vector<StoredItem>> m_pending;
    bool m_saving = false;
    bool m_stopping = false;
    // Last: started once the state above exists.
    std::thread m_worker;
};

} // namespace wf

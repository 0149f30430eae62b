#include "core/persistence/background_history_persistence.h"

#include "core/config/log.h"

namespace wf {

BackgroundHistoryPersistence::BackgroundHistoryPersistence(
    HistoryPersistence& wrapped, std::function<void()> afterSave)
    : m_wrapped(wrapped)
    , m_afterSave(std::move(afterSave))
    , m_worker([this] { run(); })
{ }

BackgroundHistoryPersistence::~BackgroundHistoryPersistence()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

Result<void> BackgroundHistoryPersistence::save(std::vector<StoredItem> items)
{
    // Replacing the waiting set frees the older one outside the lock.
    std::optional<std::vector<StoredItem>> set(std::move(items));
    {
        std::lock_guard lock(m_mutex);
        m_pending.swap(set);
    }
    m_changed.notify_all();
    return {};
}

std::vector<StoredItem> BackgroundHistoryPersistence::load()
{
    waitUntilIdle();
    return m_wrapped.load();
}

void BackgroundHistoryPersistence::wipe()
{
    // Saves are only handed over from the calling thread, so none can start between the wait and
    // the wipe.
    waitUntilIdle();
    m_wrapped.wipe();
}

void BackgroundHistoryPersistence::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_pending && !m_saving; });
}

void BackgroundHistoryPersistence::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Pending work is finished before stopping: the destructor promises it is written.
        m_changed.wait(lock, [this] { return m_pending || m_stopping; });
        if (!m_pending)
            return;
        std::vector<StoredItem> items = std::move(*m_pending);
        m_pending.reset();
        m_saving = true;
        lock.unlock();

        if (const auto result = m_wrapped.save(std::move(items)); !result)
            log::error("history save failed: %s", result.error().message.c_str());
        // The records (possibly many megabytes) go before the waiters are woken, so memory is
        // back once a wait for idle returns.
        std::vector<StoredItem>().swap(items);
        if (m_afterSave)
            m_afterSave();

        lock.lock();
        m_saving = false;
        m_changed.notify_all();
    }
}

} // namespace wf

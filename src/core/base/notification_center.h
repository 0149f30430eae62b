#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wf {

// Named notifications between objects that do not know each other (for example
// "wrenfold.hotkeyDidChange", posted by the settings and observed by the shell). Carries no
// payload: an observer re-reads whatever state it cares about. Observers run synchronously, in the
// order they were added, on the thread that posts. All operations are safe from any thread; an
// observer may add or remove observers (itself included) while a notification is being posted.
class NotificationCenter {
public:
    using Observer = std::function<void()>;
    // Identifies one observation; 0 is never handed out.
    using Token = std::uint64_t;

    // Calls `observer` on every later post of `name`. Returns the token that removes it.
    Token observe(std::string name, Observer observer);
    // Stops the observation; unknown or already removed tokens are ignored. An observer removed
    // while a post is running is not called by that post if it has not run yet.
    void remove(Token token);
    // Calls every observer of `name`, synchronously on the calling thread.
    void post(const std::string& name);

    // Observations currently registered for `name`.
    std::size_t observerCount(const std::string& name) const;

private:
    struct Entry {
        Token token;
        std::string name;
        std::shared_ptr<Observer> observer;
    };

    bool isRegistered(Token token) const;

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Token m_lastToken = 0;
};

// Removes its observation when destroyed, so an observer that captures `this` cannot outlive it.
class ScopedObservation {
public:
    ScopedObservation() = default;
    ScopedObservation(NotificationCenter& center, NotificationCenter::Token token)
        : m_center(&center)
        , m_token(token)
    { }
    ScopedObservation(const ScopedObservation&) = delete;
    ScopedObservation& operator=(const ScopedObservation&) = delete;
    ScopedObservation(ScopedObservation&& other) noexcept { *this = std::move(other); }
    ScopedObservation& operator=(ScopedObservation&& other) noexcept
    {
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
        return *this;
    }
    ~ScopedObservation() { reset(); }

    void reset()
    {
        if (m_center)
            m_center->remove(m_token);
        m_center = nullptr;
    }

private:
    NotificationCenter* m_center = nullptr;
    NotificationCenter::Token m_token = 0;
};

} // namespace wf

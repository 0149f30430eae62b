/*
 * Keeps observations in one mutex-guarded list and delivers a post in two phases: matching entries
 * are copied under the lock, then called with it released. Each token is looked up again just
 * before its call, which is how a removal takes effect in the middle of a post.
 */
#include "core/base/notification_center.h"

#include <algorithm>

namespace wf {

NotificationCenter::Token NotificationCenter::observe(std::string name, Observer observer)
{
    std::lock_guard lock(m_mutex);
    const Token token = ++m_lastToken;
    m_entries.push_back(
        { token, std::move(name), std::make_shared<Observer>(std::move(observer)) });
    return token;
}

void NotificationCenter::remove(Token token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::isRegistered(Token token) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(
        m_entries.begin(), m_entries.end(), [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(const std::string& name)
{
    // Observers run without the lock held, so that they may observe, remove or post themselves.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> targets;
    {
        std::lock_guard lock(m_mutex);
        // Observers added once this copy is made are not called by this post.
        for (const Entry& e : m_entries) {
            if (e.name == name)
                targets.emplace_back(e.token, e.observer);
        }
    }
    for (const auto& [token, observer] : targets) {
        // The copied shared_ptr keeps the function alive when it removes its own entry.
        if (isRegistered(token))
            (*observer)();
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_entries.begin(), m_entries.end(), [&name](const Entry& e) { return e.name == name; }));
}

} // namespace wf

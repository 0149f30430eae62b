/*
 * Settings live in a map guarded by one mutex: reads copy values out under the lock, and writes
 * change the map under it, then emit `changed`.
 */
#include "support/memory_defaults.h"

namespace wf {

MemoryDefaults::MemoryDefaults(std::map<std::string, DefaultsValue> initial)
    : m_values(std::move(initial))
{ }

std::optional<DefaultsValue> MemoryDefaults::value(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemoryDefaults::setValue(const std::string& key, DefaultsValue value)
{
    {
        // The inner scope releases the lock before `changed` is emitted, so a listener can call
        // value() on this thread without locking the non-recursive mutex twice.
        std::lock_guard lock(m_mutex);
        m_values[key] = std::move(value);
    }
    changed.emit();
}

void MemoryDefaults::remove(const std::string& key)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.erase(key);
    }
    changed.emit();
}

std::map<std::string, DefaultsValue> MemoryDefaults::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

} // namespace wf

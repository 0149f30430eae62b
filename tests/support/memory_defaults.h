#pragma once

#include "core/config/defaults_store.h"

#include <map>
#include <mutex>

namespace wf {

// A defaults store held in memory. Reads from any thread; writes emit `changed` synchronously on
// the writing thread (the test thread).
class MemoryDefaults : public DefaultsStore {
public:
    MemoryDefaults() = default;
    explicit MemoryDefaults(std::map<std::string, DefaultsValue> initial);

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;

    // Every stored key and value, for assertions.
    std::map<std::string, DefaultsValue> snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, DefaultsValue> m_values;
};

} // namespace wf

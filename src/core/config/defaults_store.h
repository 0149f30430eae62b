#pragma once

#include "core/base/signal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wf {

using Bytes = std::vector<std::uint8_t>;

// One stored preference value. Integers and doubles are distinct types, as in the file.
using DefaultsValue = std::variant<std::int64_t, double, bool, std::string, Bytes>;

// The user-defaults store: typed values by key, an absent key told apart from a stored value.
// Reads are safe from any thread; writes happen on the main thread.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The stored value, or nullopt when the key is absent.
    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    // Stores a value; `changed` is emitted afterwards. A failed write to disk is logged and the
    // value is still kept in memory.
    virtual void setValue(const std::string& key, DefaultsValue value) = 0;
    // Removes the key (no-op when absent); `changed` is emitted afterwards.
    virtual void remove(const std::string& key) = 0;

    // Emitted on the main thread after every write, this program's or another's (an edit of the
    // backing file on disk).
    Signal<> changed;

    // Typed reads: nullopt when absent or stored with another type.
    std::optional<std::int64_t> integer(const std::string& key) const
    {
        return get<std::int64_t>(key);
    }
    // A stored integer also reads as a double.
    std::optional<double> number(const std::string& key) const
    {
        const auto v = value(key);
        if (!v)
            return std::nullopt;
        if (const auto* d = std::get_if<double>(&*v))
            return *d;
        if (const auto* i = std::get_if<std::int64_t>(&*v))
            return static_cast<double>(*i);
        return std::nullopt;
    }
    std::optional<bool> boolean(const std::string& key) const { return get<bool>(key); }
    std::optional<std::string> string(const std::string& key) const
    {
        return get<std::string>(key);
    }
    std::optional<Bytes> data(const std::string& key) const { return get<Bytes>(key); }

private:
    template <class T> std::optional<T> get(const std::string& key) const
    {
        const auto v = value(key);
        if (!v)
            return std::nullopt;
        if (const auto* typed = std::get_if<T>(&*v))
            return *typed;
        return std::nullopt;
    }
};

} // namespace wf

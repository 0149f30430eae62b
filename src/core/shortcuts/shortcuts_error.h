#pragma once

#include <cassert>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace wf {

// Why an automation action (D-Bus method or command) gave no result.
struct ShortcutsError {
    enum class Kind {
        notReady, // the service is not set up yet: the application is still starting
        notFound, // no history entry at that position, or no snippet with that name
    };
    Kind kind;

    // "intent.error.notReady" or "intent.error.notFound".
    std::string_view key() const;
    // The message for the user, in the interface language at the moment of the call.
    std::string localizedMessage() const;
    // "NotReady" or "NotFound": the last part of the error name callers on the bus see.
    std::string_view name() const;

    friend bool operator==(const ShortcutsError&, const ShortcutsError&) = default;
};

// The outcome of an automation action: its value, or the error that stands in for it.
template <class T> class [[nodiscard]] ShortcutsResult {
public:
    ShortcutsResult(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    { }
    ShortcutsResult(ShortcutsError error)
        : m_state(std::in_place_index<1>, error)
    { }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const&
    {
        assert(ok());
        return std::get<0>(m_state);
    }
    T&& value() &&
    {
        assert(ok());
        return std::get<0>(std::move(m_state));
    }
    const ShortcutsError& error() const
    {
        assert(!ok());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, ShortcutsError> m_state;
};

} // namespace wf

#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace wf {

// A change notification for observable core values. Slots run synchronously, in connection
// order, on the thread that emits (core objects emit on the main thread only). A slot may
// disconnect itself or others while the signal is being emitted.
template <class... Args> class Signal {
public:
    using Slot = std::function<void(Args...)>;
    using Id = std::size_t;

    // Connects a slot; the returned id disconnects it.
    Id connect(Slot slot)
    {
        const Id id = ++m_lastId;
        m_slots.push_back({ id, std::move(slot) });
        return id;
    }

    // Removes the slot with this id; unknown ids are ignored.
    void disconnect(Id id)
    {
        for (auto& entry : m_slots) {
            if (entry.id == id)
                entry.id = 0;
        }
    }

    void disconnectAll()
    {
        for (auto& entry : m_slots)
            entry.id = 0;
    }

    // Calls every connected slot with the arguments.
    void emit(Args... args) const
    {
        ++m_emitDepth;
        // Index-based: slots connected during emission are appended and also run.
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (m_slots[i].id != 0) {
                auto slot = m_slots[i].slot; // the vector may grow while the slot runs
                slot(args...);
            }
        }
        if (--m_emitDepth == 0)
            compact();
    }

    void operator()(Args... args) const { emit(std::forward<Args>(args)...); }

    std::size_t connectionCount() const
    {
        std::size_t n = 0;
        for (const auto& entry : m_slots)
            n += entry.id != 0;
        return n;
    }

private:
    struct Entry {
        Id id;
        Slot slot;
    };

    void compact() const
    {
        std::erase_if(m_slots, [](const Entry& e) { return e.id == 0; });
    }

    mutable std::vector<Entry> m_slots;
    mutable int m_emitDepth = 0;
    Id m_lastId = 0;
};

// Disconnects on destruction; keeps a slot from outliving the object that captured `this`.
template <class... Args> class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Signal<Args...>& signal, typename Signal<Args...>::Id id)
        : m_signal(&signal)
        , m_id(id)
    { }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ScopedConnection(ScopedConnection&& other) noexcept { *this = std::move(other); }
    ScopedConnection& operator=(ScopedConnection&& other) noexcept
    {
        reset();
        m_signal = std::exchange(other.m_signal, nullptr);
        m_id = std::exchange(other.m_id, 0);
        return *this;
    }
    ~ScopedConnection() { reset(); }

    void reset()
    {
        if (m_signal)
            m_signal->disconnect(m_id);
        m_signal = nullptr;
    }

private:
    Signal<Args...>* m_signal = nullptr;
    typename Signal<Args...>::Id m_id = 0;
};

} // namespace wf

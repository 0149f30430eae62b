#pragma once

#include "core/persistence/key_providing.h"

#include <optional>
#include <string>

namespace wf {

// A key store in memory: gives the key it holds, or fails like a locked or absent keyring while
// a failure is set. Counts the calls so tests can prove the key was (not) asked for.
class FixedKeyProvider : public KeyProviding {
public:
    explicit FixedKeyProvider(SymmetricKey key = filledWith(0x42))
        : m_key(key)
    { }

    Result<SymmetricKey> key() override
    {
        ++calls;
        if (m_failure)
            return Error { *m_failure };
        return m_key;
    }

    void setKey(const SymmetricKey& key) { m_key = key; }
    // While set, key() fails with this message; nullopt makes it answer again.
    void setFailure(std::optional<std::string> message) { m_failure = std::move(message); }

    // A key whose 32 bytes all equal `byte`.
    static SymmetricKey filledWith(std::uint8_t byte)
    {
        SymmetricKey key;
        key.fill(byte);
        return key;
    }

    int calls = 0;

private:
    SymmetricKey m_key;
    std::optional<std::string> m_failure;
};

} // namespace wf

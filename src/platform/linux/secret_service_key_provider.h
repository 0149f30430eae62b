#pragma once

#include "core/persistence/key_providing.h"

#include <string>

namespace wf {

// The history key as one item of the freedesktop Secret Service (GNOME Keyring, KWallet, …),
// addressed by the attributes `service` and `account`; the secret is the 32 raw key bytes with
// content type "application/octet-stream". New items go to the default collection.
//
// It never shows a prompt: an item or default collection that is locked makes `key()` fail
// instead of asking the user, because the call blocks the main thread and a prompt could wait
// forever (the next save asks again). Each D-Bus call waits at most `timeout` milliseconds.
class SecretServiceKeyProvider final : public KeyProviding {
public:
    static constexpr const char* standardService = "app.wrenfold.Wrenfold.history";
    static constexpr const char* standardAccount = "key";

    explicit SecretServiceKeyProvider(std::string service = standardService,
        std::string account = standardAccount, int timeoutMilliseconds = 5000);

    // The key of the first unlocked item holding exactly 32 bytes. With no matching item at all,
    // or only unlocked items of another length, these are deleted and a fresh random key is
    // stored and given. Fails, touching nothing, when the Secret Service cannot be reached or
    // does not answer in time, when a matching item or the default collection is locked, when
    // there is no default collection, or when a secret cannot be read. Main thread.
    Result<SymmetricKey> key() override;

    const std::string& service() const { return m_service; }
    const std::string& account() const { return m_account; }

private:
    std::string m_service;
    std::string m_account;
    int m_timeoutMilliseconds;
};

} // namespace wf

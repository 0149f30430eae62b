#pragma once

#include "core/base/result.h"

#include <array>
#include <cstdint>

namespace wf {

// The 256-bit symmetric key that encrypts the history file.
using SymmetricKey = std::array<std::uint8_t, 32>;

// Where the history key lives: a per-user secret store addressed by a service and an account.
class KeyProviding {
public:
    virtual ~KeyProviding() = default;

    // The stored key. Only when the store answers that no key is stored, or that the stored
    // secret is not exactly 32 bytes long, is a fresh random key made, stored (replacing the
    // bad one) and given. A store that is locked, still starting or not answering is NOT a
    // missing key: the call then fails with a message fit for the log and leaves the stored key
    // untouched, so a file written under it still opens later. Blocking; not cached, every call
    // asks the store again. Call on the main thread.
    virtual Result<SymmetricKey> key() = 0;
};

} // namespace wf

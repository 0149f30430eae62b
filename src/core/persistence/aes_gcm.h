#pragma once

#include "core/base/result.h"
#include "core/config/defaults_store.h" // Bytes
#include "core/persistence/key_providing.h"

#include <cstdint>
#include <optional>
#include <span>

// AES-256-GCM in the "combined" form of the history file: 12-byte nonce, ciphertext (as long as
// the plaintext), 16-byte tag; 96-bit nonce, 128-bit tag, no additional authenticated data.
namespace wf::AesGcm {

inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;
inline constexpr std::size_t overhead = nonceSize + tagSize;

// Seals `plaintext` under `key` with a fresh random nonce. Fails only when the system has no
// random bytes or the cipher is unavailable. Any thread.
Result<Bytes> seal(const SymmetricKey& key, std::span<const std::uint8_t> plaintext);

// The plaintext of a combined box, or nullopt when it is shorter than `overhead` or its tag does
// not verify under `key` (altered, or sealed under another key). Any thread.
std::optional<Bytes> open(const SymmetricKey& key, std::span<const std::uint8_t> combined);

} // namespace wf::AesGcm

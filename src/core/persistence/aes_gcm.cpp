/*
 * Seals and opens byte buffers with AES-256-GCM through OpenSSL's EVP interface. Both directions
 * follow the same order: choose the cipher, set the nonce length, give key and nonce, run the data
 * through process, then finish with the tag. Each call has its own context, which the unique_ptr
 * frees on every path, and the first failed step ends the chain of calls.
 */
#include "core/persistence/aes_gcm.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace wf::AesGcm {

namespace {

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter>;

// EVP takes int lengths; feed larger buffers in pieces.
constexpr std::size_t chunkSize = 1u << 30;

// GCM puts out as many bytes as it takes in, so a piece with another count written is a failure.
// With size 0 the loop does not run, and neither pointer is used.
template <class Update>
bool process(EVP_CIPHER_CTX* context, Update update, const std::uint8_t* in, std::size_t size,
    std::uint8_t* out)
{
    std::size_t done = 0;
    while (done < size) {
        const int piece = static_cast<int>(std::min(chunkSize, size - done));
        int written = 0;
        if (update(context, out + done, &written, in + done, piece) != 1 || written != piece)
            return false;
        done += static_cast<std::size_t>(piece);
    }
    return true;
}

} // namespace

Result<Bytes> seal(const SymmetricKey& key, std::span<const std::uint8_t> plaintext)
{
    // A plaintext of 100 bytes gives 128: nonce at 0, ciphertext at 12, tag at 112.
    Bytes combined(plaintext.size() + overhead);
    std::uint8_t* nonce = combined.data();
    std::uint8_t* ciphertext = nonce + nonceSize;
    std::uint8_t* tag = ciphertext + plaintext.size();

    // A nonce used twice under one key breaks GCM's secrecy and its tags, so a failure here ends
    // the call.
    if (RAND_bytes(nonce, static_cast<int>(nonceSize)) != 1)
        return Error { "no random bytes for the nonce" };

    Context context(EVP_CIPHER_CTX_new());
    int finalLength = 0;
    if (!context
        || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1
        || !process(
            context.get(), EVP_EncryptUpdate, plaintext.data(), plaintext.size(), ciphertext)
        || EVP_EncryptFinal_ex(context.get(), tag, &finalLength) != 1 || finalLength != 0
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag) != 1)
        return Error { "encryption failed" };
    return combined;
}

std::optional<Bytes> open(const SymmetricKey& key, std::span<const std::uint8_t> combined)
{
    // Must come before the subtraction below, which would wrap around for a shorter input.
    if (combined.size() < overhead)
        return std::nullopt;
    const std::uint8_t* nonce = combined.data();
    const std::uint8_t* ciphertext = nonce + nonceSize;
    const std::size_t length = combined.size() - overhead;
    // EVP takes the expected tag through a non-const pointer; it only reads it.
    std::uint8_t tag[tagSize];
    std::copy_n(ciphertext + length, tagSize, tag);

    // Holds unverified data until EVP_DecryptFinal_ex has checked the tag, so it is returned only
    // after that call succeeds.
    Bytes plaintext(length);
    Context context(EVP_CIPHER_CTX_new());
    int finalLength = 0;
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.data(), nonce) != 1
        || !process(context.get(), EVP_DecryptUpdate, ciphertext, length, plaintext.data())
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag) != 1
        || EVP_DecryptFinal_ex(context.get(), plaintext.data() + length, &finalLength) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace wf::AesGcm

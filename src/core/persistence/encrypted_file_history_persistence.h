#pragma once

#include "core/base/main_queue.h" // Clock
#include "core/persistence/history_persistence.h"
#include "core/persistence/key_providing.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wf {

struct ClipItem;

// The history kept in one AES-256-GCM encrypted file. The file is exactly nonce (12 random bytes,
// new for every save) + ciphertext + tag (16 bytes), with no header; the plaintext is the compact
// JSON envelope {"version":1,"items":[...records...]}. The key comes from a KeyProviding on every
// call and is never written anywhere else. Main thread only.
//
// A file that exists but cannot be opened at load with the key (another key, altered, foreign)
// is not overwritten: the first save after such a load first moves it aside as
// "history.bin.unreadable-<UTC time>" next to it (the newest three are kept), so the user can
// still get it back. A file that could not be opened only because the key store gave no key
// (locked, not running) is not unreadable: it stays where it is, `awaitingKey` says so, and
// saves fail until a load has read it.
class EncryptedFileHistoryPersistence final : public HistoryPersistence {
public:
    // Largest image or PDF kept, in bytes (5 MiB).
    static constexpr std::int64_t maxBinaryBytes = 5'242'880;
    // Budget of a whole save, in bytes (50 MiB).
    static constexpr std::int64_t maxTotalBytes = 52'428'800;

    // `file` is the history file; its parent folder is created on save. `keyProvider` and
    // `clock` (which names the files moved aside) must outlive this object.
    EncryptedFileHistoryPersistence(
        std::filesystem::path file, KeyProviding& keyProvider, const Clock& clock);

    // <XDG data home>/app.wrenfold.Wrenfold/history.bin (see xdg::dataHome).
    static std::filesystem::path standardLocation();

    // The records to save for the store's `items` (most recent first): every storable entry in
    // order, each image or PDF at most `maxBinaryBytes` and each record at most `maxTotalBytes`
    // (pinned or not); then, while the payload sum exceeds `maxTotalBytes`, the last unpinned
    // record is dropped. Pinned records are never dropped there, so the result may stay over the
    // budget. Pure.
    static std::vector<StoredItem> prepare(
        const std::vector<ClipItem>& items, std::int64_t maxTotalBytes);

    Result<void> save(std::vector<StoredItem> items) override;
    std::vector<StoredItem> load() override;
    void wipe() override;
    bool awaitingKey() const override { return m_awaitingKey; }

    const std::filesystem::path& file() const { return m_file; }

private:
    Result<void> moveUnreadableFileAside();
    // With the key now at hand: whether the file left unread for want of it opens. One that does
    // must not be replaced before it has been loaded; one that does not is unreadable.
    Result<void> checkFileLeftForTheKey(const SymmetricKey& key);

    std::filesystem::path m_file;
    KeyProviding& m_keyProvider;
    const Clock& m_clock;
    // The last load found a file it could not open; it is kept aside before the next write.
    bool m_unreadableFileAtLoad = false;
    // The last load found a file but no key; read by the store from the main thread while a
    // save may run on a worker.
    std::atomic<bool> m_awaitingKey { false };
};

} // namespace wf

#include "core/persistence/encrypted_file_history_persistence.h"

#include "core/base/atomic_file.h"
#include "core/base/file_reading.h"
#include "core/base/xdg_dirs.h"
#include "core/config/log.h"
#include "core/history/clip_item.h"
#include "core/persistence/aes_gcm.h"
#include "core/persistence/history_json.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wf {

namespace {

// How many unreadable files are kept aside; older ones are deleted.
constexpr std::size_t keptUnreadableFiles = 3;

// Wipes the key from memory when it goes out of scope.
struct KeyGuard {
    SymmetricKey& key;
    ~KeyGuard() { OPENSSL_cleanse(key.data(), key.size()); }
};

// A bound against a file that is not one of ours: the budget keeps a saved history near 50 MiB
// (pinned entries may take it somewhat beyond).
constexpr std::size_t maxFileBytes = std::size_t { 1 } << 30;

std::string utcStamp(TimePoint time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

} // namespace

EncryptedFileHistoryPersistence::EncryptedFileHistoryPersistence(
    std::filesystem::path file, KeyProviding& keyProvider, const Clock& clock)
    : m_file(std::move(file))
    , m_keyProvider(keyProvider)
    , m_clock(clock)
{ }

std::filesystem::path EncryptedFileHistoryPersistence::standardLocation()
{
    return xdg::applicationDataFolder() / "history.bin";
}

std::vector<StoredItem> EncryptedFileHistoryPersistence::prepare(
    const std::vector<ClipItem>& items, std::int64_t maxTotalBytes)
{
    std::vector<StoredItem> records;
    records.reserve(items.size());
    std::int64_t total = 0;
    for (const auto& item : items) {
        if (auto record = StoredItem::from(item, maxBinaryBytes)) {
            // One entry larger than the whole budget could never fit: left in, it would make the
            // loop below drop every other unpinned record and still not fit. It stays out of the
            // file, as an oversized image does.
            if (record->byteSize() > maxTotalBytes)
                continue;
            total += record->byteSize();
            records.push_back(std::move(*record));
        }
    }
    // Drop the least recent unpinned records (the list is most recent first) until it fits.
    // Marking and then compacting once keeps this linear for long lists.
    std::vector<bool> dropped(records.size(), false);
    for (std::size_t i = records.size(); i-- > 0 && total > maxTotalBytes;) {
        if (records[i].pinned)
            continue;
        total -= records[i].byteSize();
        dropped[i] = true;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (dropped[i])
            continue;
        if (kept != i) // a self-move would empty the record
            records[kept] = std::move(records[i]);
        ++kept;
    }
    records.resize(kept);
    return records;
}

Result<void> EncryptedFileHistoryPersistence::save(std::vector<StoredItem> items)
{
    std::string plaintext = HistoryJson::encodeEnvelope(items);
    // A large image is in the records and again, as Base64, in the text: one of them is enough
    // while the text is encrypted.
    std::vector<StoredItem>().swap(items);
    struct PlaintextGuard {
        std::string& text;
        ~PlaintextGuard() { OPENSSL_cleanse(text.data(), text.size()); }
    } plaintextGuard { plaintext };

    auto key = m_keyProvider.key();
    if (!key)
        return key.error();
    KeyGuard keyGuard { key.value() };

    auto sealed = AesGcm::seal(
        key.value(), { reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size() });
    if (!sealed)
        return Error { "cannot encrypt the history: " + sealed.error().message };
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    std::string().swap(plaintext);

    std::error_code error;
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        return Error { "cannot create " + m_file.parent_path().string() + ": " + error.message() };

    if (m_awaitingKey) {
        if (auto checked = checkFileLeftForTheKey(key.value()); !checked)
            return checked.error();
    }
    if (m_unreadableFileAtLoad) {
        if (auto moved = moveUnreadableFileAside(); !moved)
            return moved.error();
    }

    const Bytes& bytes = sealed.value();
    auto written = writeFileAtomically(
        m_file, { reinterpret_cast<const char*>(bytes.data()), bytes.size() }, 0600);
    if (!written)
        return written.error();
    // The atomic write creates the file as 0600 already; this also narrows a file that was
    // there before with wider permissions. Failure is harmless, so it is ignored.
    ::chmod(m_file.c_str(), 0600);
    return {};
}

Result<void> EncryptedFileHistoryPersistence::checkFileLeftForTheKey(const SymmetricKey& key)
{
    auto file = readRegularFileBytes(m_file, maxFileBytes);
    if (file.status == FileContents<Bytes>::Status::missing) {
        m_awaitingKey = false;
        return {};
    }
    if (file.ok()) {
        if (auto plaintext = AesGcm::open(key, file.bytes)) {
            const bool decodes = HistoryJson::decodeEnvelope(
                { reinterpret_cast<const char*>(plaintext->data()), plaintext->size() })
                                     .has_value();
            OPENSSL_cleanse(plaintext->data(), plaintext->size());
            if (decodes)
                return Error { "the history file has not been read yet; it is read and merged "
                               "before the next save" };
        }
    }
    m_awaitingKey = false;
    m_unreadableFileAtLoad = true;
    return {};
}

Result<void> EncryptedFileHistoryPersistence::moveUnreadableFileAside()
{
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(m_file, error))) {
        m_unreadableFileAtLoad = false;
        return {};
    }
    const std::string prefix = m_file.filename().string() + ".unreadable-";
    const std::filesystem::path folder = m_file.parent_path();
    std::filesystem::path target = folder / (prefix + utcStamp(m_clock.now()));
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(target, error)); ++n)
        target = folder / (prefix + utcStamp(m_clock.now()) + "-" + std::to_string(n));

    std::filesystem::rename(m_file, target, error);
    if (error) {
        // Writing now would destroy the only copy of the old history.
        return Error { "cannot move the unreadable history file aside: " + error.message() };
    }
    m_unreadableFileAtLoad = false;
    log::notice("the history file could not be opened; it is kept as %s",
        target.filename().string().c_str());

    // Keep the newest few: the names sort by time.
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix))
            aside.push_back(entry.path());
    }
    std::sort(aside.begin(), aside.end());
    for (std::size_t i = 0; i + keptUnreadableFiles < aside.size(); ++i)
        std::filesystem::remove(aside[i], error);
    return {};
}

std::vector<StoredItem> EncryptedFileHistoryPersistence::load()
{
    // Not a regular file (a FIFO would block the start), too large or unreadable: it is kept
    // aside like any other file that does not open.
    auto file = readRegularFileBytes(m_file, maxFileBytes);
    if (file.status == FileContents<Bytes>::Status::missing) {
        m_unreadableFileAtLoad = false;
        m_awaitingKey = false;
        return {};
    }
    if (!file.ok()) {
        m_unreadableFileAtLoad = true;
        m_awaitingKey = false;
        return {};
    }
    Bytes& combined = file.bytes;

    auto key = m_keyProvider.key();
    if (!key) {
        // Not the file's fault: it is read once the key store gives the key.
        m_unreadableFileAtLoad = false;
        m_awaitingKey = true;
        return {};
    }
    KeyGuard keyGuard { key.value() };
    m_awaitingKey = false;
    // From here on, any failure leaves a file that exists but did not open with its key: it is
    // kept aside before the next save instead of being overwritten.
    m_unreadableFileAtLoad = true;
    auto plaintext = AesGcm::open(key.value(), combined);
    if (!plaintext)
        return {};
    auto items = HistoryJson::decodeEnvelope(
        { reinterpret_cast<const char*>(plaintext->data()), plaintext->size() });
    OPENSSL_cleanse(plaintext->data(), plaintext->size());
    if (!items)
        return {};
    m_unreadableFileAtLoad = false;
    return std::move(*items);
}

void EncryptedFileHistoryPersistence::wipe()
{
    std::error_code error;
    std::filesystem::remove(m_file, error);
    m_unreadableFileAtLoad = false;
    m_awaitingKey = false;
}

} // namespace wf

#include "core/history/clipboard_store.h"

#include "core/base/unicode_text.h"
#include "core/config/log.h"
#include "core/history/clip_candidates.h"
#include "core/history/image_codec.h"
#include "core/history/pasteboard.h"
#include "core/history/sensitive_text.h"
#include "core/history/text_recognizing.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "core/persistence/history_persistence.h"

#include <algorithm>
#include <array>
#include <climits>
#include <string_view>
#include <type_traits>
#include <unicode/utf8.h>
#include <variant>

namespace wf {

namespace {

const std::set<ClipKind> kAllKinds = { ClipKind::text, ClipKind::rich, ClipKind::pdf,
    ClipKind::files, ClipKind::url, ClipKind::image };

std::size_t hashOf(const Bytes& bytes)
{
    return std::hash<std::string_view> {}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

ClipboardStore::ClipboardStore(Pasteboard& pasteboard, const Settings& settings,
    const ImageCodec& codec, FrontAppFunction frontApp, const Clock& clock, MainQueue& mainQueue,
    TextRecognizing& recognizer, HistoryPersistence* persistence, Duration saveDelay)
    : m_pasteboard(pasteboard)
    , m_settings(settings)
    , m_codec(codec)
    , m_frontApp(std::move(frontApp))
    , m_clock(clock)
    , m_mainQueue(mainQueue)
    , m_recognizer(recognizer)
    , m_persistence(persistence)
    , m_saveDelay(saveDelay)
    , m_lastChangeCount(pasteboard.changeCount())
{
    updateReadPolicy();
}

ClipboardStore::~ClipboardStore()
{
    // Nobody records what the pasteboard would read from now on.
    m_pasteboard.setReadPolicy(ReadPolicy {});
    if (m_timer)
        m_timer->cancel();
    if (m_pendingSave)
        m_pendingSave->cancel();
}

void ClipboardStore::setRecordingPause(std::optional<RecordingPause> pause)
{
    if (pause == m_recordingPause)
        return;
    m_recordingPause = std::move(pause);
    updateTimer();
    updateReadPolicy();
    recordingPauseChanged.emit();
}

void ClipboardStore::start()
{
    if (m_started)
        return;
    m_started = true;
    m_eventDriven = m_pasteboard.announcesChanges();
    if (m_eventDriven) {
        // The offer may come from inside the platform's clipboard handling: it is recorded on the
        // next turn. The queued work holds the offer only until then.
        std::weak_ptr<bool> alive = m_alive;
        m_pasteboardOffered
            = ScopedConnection<std::shared_ptr<const PasteboardOffer>>(m_pasteboard.offered,
                m_pasteboard.offered.connect(
                    [this, alive](std::shared_ptr<const PasteboardOffer> offer) {
                        m_mainQueue.async([this, alive, offer = std::move(offer)]() mutable {
                            if (alive.lock() && offer)
                                record(std::move(offer));
                        });
                    }));
        m_pasteboardAbandoned = ScopedConnection<>(
            m_pasteboard.abandoned, m_pasteboard.abandoned.connect([this, alive] {
                m_mainQueue.async([this, alive] {
                    if (alive.lock())
                        keepAbandonedClipboard();
                });
            }));
    }
    m_pasteboard.setKeepsClipboard(m_settings.keepClipboard());
    updateTimer();
}

ReadPolicy ClipboardStore::readPolicy() const
{
    // What holds a copy back before its data is read holds back reading it, too: nothing of an
    // ignored application or of a paused recording is fetched.
    ReadPolicy policy;
    if (m_recordingPause) {
        policy.paused = true;
        policy.pausedUntil = m_recordingPause->until;
    }
    policy.frontAppIgnored = isIgnored(m_frontApp ? m_frontApp() : FrontApp {});
    policy.wanted = ClipCandidates::wantedTypes(enabledKinds());
    policy.maxBytes = static_cast<std::size_t>(m_settings.maxEntryBytes());
    return policy;
}

void ClipboardStore::updateReadPolicy()
{
    auto policy = readPolicy();
    if (policy == m_readPolicy)
        return;
    m_readPolicy = policy;
    m_pasteboard.setReadPolicy(std::move(policy));
}

void ClipboardStore::frontAppDidChange()
{
    updateReadPolicy();
}

bool ClipboardStore::hasTimedWork() const
{
    if (m_recordingPause && m_recordingPause->until)
        return true;
    if (!m_settings.autoDeleteSensitive())
        return false;
    // After a sweep the bookkeeping knows (every unpinned secret then has an expiry); after a
    // change of the list it is stale and the list says.
    if (m_expiryScanValid)
        return m_nextExpiry.has_value();
    return std::any_of(m_items.begin(), m_items.end(),
        [](const ClipItem& item) { return item.sensitive && !item.pinned; });
}

void ClipboardStore::updateTimer()
{
    if (!m_started)
        return;
    const bool needed = !m_eventDriven || hasTimedWork();
    if (needed && !m_timer) {
        std::weak_ptr<bool> alive = m_alive;
        m_timer = m_mainQueue.every(pollInterval, pollTolerance, [this, alive] {
            if (!alive.lock())
                return;
            poll();
            // The tick that ends the last timed work stops the timer.
            if (m_eventDriven)
                updateTimer();
        });
    } else if (!needed && m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

void ClipboardStore::updateTimerLater()
{
    if (!m_eventDriven || m_timerUpdateQueued)
        return;
    m_timerUpdateQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    m_mainQueue.async([this, alive] {
        if (!alive.lock())
            return;
        m_timerUpdateQueued = false;
        updateTimer();
    });
}

void ClipboardStore::poll()
{
    sweepExpired();
    if (m_recordingPause && m_recordingPause->until && *m_recordingPause->until <= m_clock.now())
        setRecordingPause(std::nullopt);
    // Where changes are pushed, each one arrives as its offer; the timer only keeps time.
    if (m_eventDriven || m_pasteboard.changeCount() == m_lastChangeCount)
        return;
    // A pasteboard that is polled reads now: under what holds now.
    updateReadPolicy();
    if (auto offer = m_pasteboard.readOffer())
        record(std::move(offer));
}

void ClipboardStore::record(std::shared_ptr<const PasteboardOffer> held)
{
    const PasteboardOffer& offer = *held;
    if (offer.changeCount == m_lastChangeCount || offer.changeCount != m_pasteboard.changeCount())
        return;
    // From here on the change counts as seen, whatever happens to it: a copy held back by a
    // filter is never recorded later.
    m_lastChangeCount = offer.changeCount;
    m_clipboardEntry.reset();

    if (m_recordingPause || offer.lists({ kMarkerTypes.begin(), kMarkerTypes.end() }))
        return;
    const FrontApp app = m_frontApp ? m_frontApp() : FrontApp {};
    if (isIgnored(app))
        return;
    const auto enabled = enabledKinds();
    if (enabled.empty())
        return;
    const auto limit = static_cast<std::size_t>(m_settings.maxEntryBytes());
    auto best = ClipCandidates::best(offer, enabled, m_codec, limit);
    const std::size_t oversized = std::max(best.oversizedBytes, offer.oversizedBytes);
    // The entry has its own copy now: a large copy is in memory once more only for as long as
    // that copy took, not for the thumbnail and the rest of the recording.
    held.reset();
    if (best.content) {
        add(std::move(*best.content), app.name);
        m_clipboardEntry = newestAddedID();
        return;
    }
    if (oversized > 0)
        log::notice("a copy of %zu bytes was not recorded: entries are limited to %zu bytes",
            oversized, limit);
}

bool ClipboardStore::isIgnored(const FrontApp& app) const
{
    if (!app.bundleID)
        return false;
    if (Settings::builtInIgnoredBundleIDs().contains(*app.bundleID))
        return true;
    const auto extra = m_settings.defaults().string("extraIgnoredApps");
    return extra && Settings::parseBundleIDs(*extra).contains(*app.bundleID);
}

std::set<ClipKind> ClipboardStore::enabledKinds() const
{
    // A key that is absent (or not text) means every kind; an empty text means none.
    const auto raw = m_settings.defaults().string("enabledKinds");
    return raw ? Settings::kinds(*raw) : kAllKinds;
}

std::optional<std::string> ClipboardStore::readText(PasteboardType type)
{
    auto text = m_pasteboard.readString(type);
    // Programs on X11 do offer text that is not UTF-8 (often Latin-1 labelled as UTF-8). It is
    // kept, readable where it can be, with each bad byte shown as U+FFFD: rejecting it would lose
    // the copy, and passing it on would break every later Unicode step and the history file.
    if (text && !text::isValidUtf8(*text))
        text = text::sanitizeUtf8(*text);
    return text;
}

void ClipboardStore::add(ClipContent content, std::optional<std::string> source)
{
    const auto earlier = std::find_if(m_items.begin(), m_items.end(),
        [&](const ClipItem& item) { return item.content == content; });
    ++m_seq;

    ClipItem item;
    item.id = Uuid::random();
    item.date = m_clock.now();
    item.source = std::move(source);
    item.pinned = earlier != m_items.end() && earlier->pinned;
    item.createdSeq = earlier != m_items.end() ? earlier->createdSeq : m_seq;
    item.usedSeq = m_seq;
    if (earlier != m_items.end())
        item.recognizedText = earlier->recognizedText;

    if (earlier != m_items.end()) {
        m_items.erase(std::remove_if(earlier, m_items.end(),
                          [&](const ClipItem& other) { return other.content == content; }),
            m_items.end());
    }

    if (const auto* image = content.as<ClipContent::Image>())
        item.thumbnail = ClipItem::makeThumbnail(image->png, m_codec);
    else if (const std::string* text = content.textInPlace())
        item.sensitive = SensitiveText::detect(*text);
    if (item.sensitive && !item.pinned && m_settings.autoDeleteSensitive())
        item.expiresAt = m_clock.now() + expiryDelay;

    item.content = std::move(content);
    const bool recognizeIt
        = item.content.is<ClipContent::Image>() && !item.recognizedText && m_settings.ocrEnabled();
    m_items.insert(m_items.begin(), std::move(item));
    normalizeInPlace();
    itemsDidChange();

    // The new entry may already be trimmed away (all places held by pins); then there is nothing
    // to recognise for.
    if (recognizeIt && !m_items.empty()) {
        const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const ClipItem& i) {
            return i.usedSeq == m_seq && i.content.is<ClipContent::Image>();
        });
        if (it != m_items.end())
            recognize(it->content.as<ClipContent::Image>()->png);
    }
}

void ClipboardStore::normalize()
{
    if (normalizeInPlace())
        itemsDidChange();
}

bool ClipboardStore::normalizeInPlace()
{
    bool changed = false;
    const bool byCreation = m_settings.sortOrder() == SortOrder::created;
    const auto newerFirst = [byCreation](const ClipItem& a, const ClipItem& b) {
        return byCreation ? a.createdSeq > b.createdSeq : a.usedSeq > b.usedSeq;
    };
    // A capture leaves the list nearly always in order already; checking is linear, sorting not.
    if (!std::is_sorted(m_items.begin(), m_items.end(), newerFirst)) {
        std::stable_sort(m_items.begin(), m_items.end(), newerFirst);
        changed = true;
    }
    const auto isPinned = [](const ClipItem& item) { return item.pinned; };
    if (!std::is_partitioned(m_items.begin(), m_items.end(), isPinned)) {
        std::stable_partition(m_items.begin(), m_items.end(), isPinned);
        changed = true;
    }
    if (m_settings.maxItemsUnreadable()) {
        if (!m_maxItemsWarned)
            log::warning("\"maxItems\" is not a whole number; the history is not trimmed");
        m_maxItemsWarned = true;
        return changed;
    }
    m_maxItemsWarned = false;
    const auto maxItems
        = static_cast<std::size_t>(std::max<std::int64_t>(m_settings.maxItems(), 10));
    while (m_items.size() > maxItems) {
        const auto lastUnpinned = std::find_if(
            m_items.rbegin(), m_items.rend(), [](const ClipItem& item) { return !item.pinned; });
        if (lastUnpinned == m_items.rend())
            break;
        m_items.erase(std::next(lastUnpinned).base());
        changed = true;
    }
    return changed;
}

void ClipboardStore::togglePin(const Uuid& id)
{
    const auto it = std::find_if(
        m_items.begin(), m_items.end(), [&](const ClipItem& i) { return i.id == id; });
    if (it == m_items.end())
        return;
    it->pinned = !it->pinned;
    if (it->sensitive && !it->pinned && m_settings.autoDeleteSensitive())
        it->expiresAt = m_clock.now() + expiryDelay;
    else
        it->expiresAt.reset();
    normalizeInPlace();
    itemsDidChange();
}

void ClipboardStore::remove(const Uuid& id)
{
    if (std::erase_if(m_items, [&](const ClipItem& i) { return i.id == id; }) > 0)
        itemsDidChange();
}

void ClipboardStore::clear()
{
    if (std::erase_if(m_items, [](const ClipItem& i) { return !i.pinned; }) > 0)
        itemsDidChange();
}

void ClipboardStore::pauseRecording(std::optional<std::int64_t> minutes)
{
    RecordingPause pause;
    if (minutes)
        pause.until = m_clock.now() + std::chrono::minutes(*minutes);
    setRecordingPause(pause);
}

void ClipboardStore::sweepExpired()
{
    if (m_items.empty() || !m_settings.autoDeleteSensitive())
        return;
    const TimePoint now = m_clock.now();
    // The poll calls this five times a second: skip the walk until the list changes or the
    // earliest expiry is due.
    if (m_expiryScanValid && (!m_nextExpiry || now < *m_nextExpiry))
        return;
    sweepExpiredWalk(now);
    m_nextExpiry.reset();
    for (const auto& item : m_items) {
        if (item.sensitive && !item.pinned && item.expiresAt
            && (!m_nextExpiry || *item.expiresAt < *m_nextExpiry))
            m_nextExpiry = item.expiresAt;
    }
    m_expiryScanValid = true;
}

void ClipboardStore::sweepExpiredWalk(TimePoint now)
{
    bool changed = false;
    std::vector<Uuid> expired;
    for (auto& item : m_items) {
        if (!item.sensitive || item.pinned)
            continue;
        if (!item.expiresAt) {
            item.expiresAt = now + expiryDelay;
            changed = true;
        } else if (*item.expiresAt <= now) {
            expired.push_back(item.id);
        }
    }
    if (expired.empty()) {
        if (changed)
            itemsDidChange();
        return;
    }

    std::vector<std::string> expiredTexts;
    std::erase_if(m_items, [&](const ClipItem& item) {
        if (std::find(expired.begin(), expired.end(), item.id) == expired.end())
            return false;
        if (auto text = item.plainText())
            expiredTexts.push_back(std::move(*text));
        return true;
    });
    itemsDidChange();

    // The secret leaves the clipboard too, unless something else was copied since.
    if (const auto onClipboard = readText(PasteboardType::string)) {
        if (std::find(expiredTexts.begin(), expiredTexts.end(), *onClipboard)
            != expiredTexts.end()) {
            m_pasteboard.clearContents();
            takeOwnWrite();
            m_clipboardEntry.reset();
        }
    }
}

void ClipboardStore::writeToPasteboard(const ClipItem& item, bool plainOnly)
{
    // `item` may be an element of the list, which `add` below rearranges: keep what is needed.
    ClipContent content = item.content;
    std::optional<std::string> source = item.source;
    writeContent(content, plainOnly ? item.plainText() : std::nullopt);
    takeOwnWrite();
    add(std::move(content), std::move(source));
    m_clipboardEntry = plainOnly ? std::nullopt : newestAddedID();
}

void ClipboardStore::writeContent(
    const ClipContent& content, const std::optional<std::string>& plain)
{
    m_pasteboard.clearContents();
    if (plain) {
        m_pasteboard.writeString(*plain, PasteboardType::string);
    } else if (const auto* text = content.as<ClipContent::Text>()) {
        m_pasteboard.writeString(text->text, PasteboardType::string);
    } else if (const auto* rich = content.as<ClipContent::Rich>()) {
        m_pasteboard.writeData(rich->rtf, PasteboardType::rtf);
        m_pasteboard.writeString(rich->plain, PasteboardType::string);
    } else if (const auto* image = content.as<ClipContent::Image>()) {
        m_pasteboard.writeData(image->png, PasteboardType::png);
        if (const auto tiff = m_codec.tiffFromPNG(image->png))
            m_pasteboard.writeData(*tiff, PasteboardType::tiff);
    } else if (const auto* files = content.as<ClipContent::Files>()) {
        m_pasteboard.writeFileURLs(files->paths);
    } else if (const auto* pdf = content.as<ClipContent::Pdf>()) {
        m_pasteboard.writeData(pdf->data, PasteboardType::pdf);
    } else if (const auto* url = content.as<ClipContent::Url>()) {
        m_pasteboard.writeString(url->string, PasteboardType::url);
        m_pasteboard.writeString(url->string, PasteboardType::string);
    }
}

void ClipboardStore::keepAbandonedClipboard()
{
    if (!m_clipboardEntry || !m_settings.keepClipboard())
        return;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
        [&](const ClipItem& item) { return item.id == *m_clipboardEntry; });
    if (it == m_items.end())
        return;
    writeContent(it->content, std::nullopt);
    takeOwnWrite();
    log::info("the program that owned the clipboard quit; its last copy stays on offer");
}

std::optional<Uuid> ClipboardStore::newestAddedID() const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
        [&](const ClipItem& item) { return item.usedSeq == m_seq; });
    return it != m_items.end() ? std::optional<Uuid>(it->id) : std::nullopt;
}

void ClipboardStore::writeText(
    const std::string& text, bool record, std::optional<std::string> source)
{
    m_pasteboard.clearContents();
    m_pasteboard.writeString(text, PasteboardType::string);
    takeOwnWrite();
    m_clipboardEntry.reset();
    if (record && !ClipCandidates::isBlank(text)) {
        add(ClipContent::text(text), std::move(source));
        m_clipboardEntry = newestAddedID();
    }
}

void ClipboardStore::takeOwnWrite()
{
    m_pasteboard.finishWriting();
    m_lastChangeCount = m_pasteboard.changeCount();
}

void ClipboardStore::itemsDidChange()
{
    m_expiryScanValid = false;
    itemsChanged.emit();
    scheduleSave();
    // A secret may have come or gone. This can run inside a sweep, a poll or an observer: look
    // once things have settled.
    updateTimerLater();
}

bool ClipboardStore::persistEnabled() const
{
    // Only a stored Boolean decides. An absent key or one of another type (a bad hand edit) keeps
    // what was last acted upon: reading it as "off" would delete the history file.
    return m_settings.persistHistoryStored().value_or(m_lastPersistEnabled);
}

void ClipboardStore::scheduleSave()
{
    if (!m_persistence || !persistEnabled())
        return;
    if (m_pendingSave)
        m_pendingSave->cancel();
    std::weak_ptr<bool> alive = m_alive;
    m_pendingSave = m_mainQueue.after(m_saveDelay, [this, alive] {
        if (alive.lock())
            flush();
    });
}

void ClipboardStore::flush()
{
    // Before anything is written over it, a file not read yet is read and taken in.
    if (m_persistence && m_historyUnread && persistEnabled())
        readHistoryFile();
    if (m_pendingSave) {
        m_pendingSave->cancel();
        m_pendingSave.reset();
    }
    if (!m_persistence || !persistEnabled())
        return;
    auto records = EncryptedFileHistoryPersistence::prepare(m_items, saveBudget);
    if (const auto result = m_persistence->save(std::move(records)); !result)
        log::error("history save failed: %s", result.error().message.c_str());
}

void ClipboardStore::restore()
{
    m_lastPersistEnabled = persistEnabled();
    if (!m_persistence)
        return;
    if (!m_lastPersistEnabled) {
        // A file may be there all the same (persistence turned off by a hand edit while the
        // application was not running): it is read if persistence is turned on.
        m_historyUnread = true;
        return;
    }
    readHistoryFile();
    if (m_historyUnread)
        log::notice("the history file waits for the key; it is read once the keyring gives it");
}

void ClipboardStore::readHistoryFile()
{
    auto records = m_persistence->load();
    m_historyUnread = m_persistence->awaitingKey();
    if (m_historyUnread)
        return;
    // Sized once: grown by doubling, the list of a long history keeps up to half of it unused.
    std::vector<ClipItem> restored;
    restored.reserve(records.size());
    for (const auto& record : records) {
        if (auto item = record.makeItem(m_codec))
            restored.push_back(std::move(*item));
    }
    records = {};
    if (!restored.empty())
        mergeOlderEntries(std::move(restored));
}

void ClipboardStore::mergeOlderEntries(std::vector<ClipItem> older)
{
    std::int64_t olderSeq = 0;
    for (const auto& item : older)
        olderSeq = std::max({ olderSeq, item.createdSeq, item.usedSeq });
    // The entries recorded meanwhile stay newer than every restored one.
    const std::size_t meanwhile = m_items.size();
    for (auto& item : m_items) {
        item.createdSeq += olderSeq;
        item.usedSeq += olderSeq;
    }
    m_seq += olderSeq;
    if (meanwhile == 0) {
        m_items = std::move(older);
    } else {
        m_items.reserve(meanwhile + older.size());
        for (auto& item : older) {
            const auto end = m_items.begin() + static_cast<std::ptrdiff_t>(meanwhile);
            const auto same = std::find_if(m_items.begin(), end,
                [&](const ClipItem& recent) { return recent.content == item.content; });
            if (same == end) {
                m_items.push_back(std::move(item));
                continue;
            }
            // As when the same thing is copied again: the earlier entry's pin, first capture and
            // recognised text carry over to the recent one.
            same->pinned = same->pinned || item.pinned;
            same->createdSeq = item.createdSeq;
            if (!same->recognizedText)
                same->recognizedText = std::move(item.recognizedText);
            if (same->pinned)
                same->expiresAt.reset();
        }
    }
    normalizeInPlace();
    itemsDidChange();
}

void ClipboardStore::applyPersistenceSetting()
{
    const bool enabled = persistEnabled();
    if (enabled == m_lastPersistEnabled)
        return;
    m_lastPersistEnabled = enabled;
    if (enabled) {
        flush();
        return;
    }
    if (m_pendingSave) {
        m_pendingSave->cancel();
        m_pendingSave.reset();
    }
    if (m_persistence)
        m_persistence->wipe();
    m_historyUnread = false;
}

void ClipboardStore::settingsDidChange()
{
    applyPersistenceSetting();
    if (m_started)
        m_pasteboard.setKeepsClipboard(m_settings.keepClipboard());
    // The enabled kinds, the ignore list and the size limit are part of the read policy.
    updateReadPolicy();
    // "autoDeleteSensitive" turned on gives waiting secrets an expiry at the next tick; turned
    // off, nothing expires any more.
    updateTimer();
}

void ClipboardStore::recognize(const Bytes& png)
{
    // The result finds its entry by the image's size and hash: holding a copy of the PNG until
    // recognition ends would keep the image in memory twice more (the recognizer has its own).
    const std::size_t size = png.size();
    const std::size_t hash = hashOf(png);
    std::weak_ptr<bool> alive = m_alive;
    m_recognizer.recognize(png, [this, alive, size, hash](std::optional<std::string> text) {
        if (text && alive.lock()) {
            setRecognizedWhere(*text, [&](const Bytes& candidate) {
                return candidate.size() == size && hashOf(candidate) == hash;
            });
        }
    });
}

void ClipboardStore::setRecognized(const std::string& text, const Bytes& png)
{
    setRecognizedWhere(text, [&](const Bytes& candidate) { return candidate == png; });
}

void ClipboardStore::setRecognizedWhere(
    const std::string& text, const std::function<bool(const Bytes&)>& isImage)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const ClipItem& item) {
        const auto* image = item.content.as<ClipContent::Image>();
        return image && isImage(image->png);
    });
    if (it == m_items.end())
        return;
    it->recognizedText = text.size() > recognizedTextLimit
        ? text::graphemePrefix(text, recognizedTextLimit)
        : text;
    itemsDidChange();
}

} // namespace wf

#pragma once

#include "core/base/main_queue.h"
#include "core/base/signal.h"
#include "core/base/uuid.h"
#include "core/config/settings.h"
#include "core/history/clip_candidates.h"
#include "core/history/clip_item.h"
#include "core/history/pasteboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wf {

class HistoryPersistence;
class ImageCodec;
class TextRecognizing;

// The single owner of the clipboard history. It watches the clipboard, records every copy another
// program makes (unless filtered out), keeps the list ordered and within its size, and maintains
// it: pins, removal, clearing, the recording pause, expiry of secrets, writing entries back, the
// debounced save to the history file, restore, and text recognition of images.
//
// Main thread only. Every collaborator passed to the constructor must outlive the store; work the
// store schedules (the poll timer, the delayed save, recognition results) does nothing once the
// store is gone.
class ClipboardStore {
public:
    // Who is in front: the application's identifier (X11: its WM_CLASS class) and display name.
    struct FrontApp {
        std::optional<std::string> bundleID;
        std::optional<std::string> name;
        friend bool operator==(const FrontApp&, const FrontApp&) = default;
    };
    using FrontAppFunction = std::function<FrontApp()>;

    // Period of the poll timer and the slack granted to the system.
    static constexpr Duration pollInterval { 200 };
    static constexpr Duration pollTolerance { 100 };
    // Largest PNG or PDF recorded (10 MiB); larger ones are not candidates.
    static constexpr std::size_t sizeLimit = ClipCandidates::imageAndPdfLimit;
    // Lifetime of a sensitive entry when "autoDeleteSensitive" is on.
    static constexpr Duration expiryDelay { 60'000 };
    // Debounce between the last change of `items` and the save.
    static constexpr Duration defaultSaveDelay { 2'000 };
    // Budget of one save of the history file (50 MiB).
    static constexpr std::int64_t saveBudget = 52'428'800;
    // Longest recognised text kept for an image, in characters.
    static constexpr std::size_t recognizedTextLimit = 5000;

    // Nothing is read from the clipboard but its change count: whatever is on it when the store is
    // created is not recorded. The pasteboard is given the read policy (what a recording would
    // read: nothing while paused or while an ignored application is in front, else the
    // representations of the enabled kinds up to "maxEntrySizeMiB"), and given it again whenever
    // any part of it changes (see `settingsDidChange`, `frontAppDidChange`). `persistence` may be
    // null (nothing is saved or restored).
    ClipboardStore(Pasteboard& pasteboard, const Settings& settings, const ImageCodec& codec,
        FrontAppFunction frontApp, const Clock& clock, MainQueue& mainQueue,
        TextRecognizing& recognizer, HistoryPersistence* persistence,
        Duration saveDelay = defaultSaveDelay);
    ~ClipboardStore();
    ClipboardStore(const ClipboardStore&) = delete;
    ClipboardStore& operator=(const ClipboardStore&) = delete;

    // The history, index 0 at the top. Observe changes with `itemsChanged`.
    const std::vector<ClipItem>& items() const { return m_items; }
    // Emitted after every change of `items`.
    Signal<> itemsChanged;

    // The current pause; nullopt means recording is on. Observe with `recordingPauseChanged`.
    const std::optional<RecordingPause>& recordingPause() const { return m_recordingPause; }
    // Pauses (or, with nullopt, resumes) recording. Copies made while paused are never recorded.
    void setRecordingPause(std::optional<RecordingPause> pause);
    // Emitted after every change of `recordingPause`.
    Signal<> recordingPauseChanged;

    // Starts watching the clipboard. Call once, after `restore()`.
    //
    // Where the pasteboard announces changes, each offer it pushes is recorded on the next turn of
    // the main queue, and the 0.2 s poll timer runs only while there is time-driven work: a
    // recording pause with an end, or (with "autoDeleteSensitive" on) an unpinned secret waiting
    // for its expiry. An idle store then never wakes the process. Elsewhere the timer polls
    // always.
    void start();

    // One polling step: expires secrets and ends a timed pause that is over. Where the pasteboard
    // announces nothing, it also records the clipboard's offer if its change count moved since
    // the last look (see `record`); it reads no clipboard data when the count has not moved.
    void poll();

    // Records another program's copy unless a filter (pause, marker types, ignored applications,
    // disabled kinds) holds it back: its best candidate (ClipCandidates::best) becomes the newest
    // entry. A representation larger than "maxEntrySizeMiB" is no candidate; a copy left with none
    // is logged with its size (never its content). Each change counts once, whatever its outcome;
    // an offer of a change that is no longer the clipboard's (a newer copy, an own write) or that
    // was seen already is ignored. The offer is let go of as soon as the entry has its copy.
    void record(std::shared_ptr<const PasteboardOffer> offer);

    // Call when the application in front changed: whether its copies are read at all is part of
    // the read policy.
    void frontAppDidChange();

    // Records `content` as the newest entry: merges it with an earlier equal entry (keeping its
    // pin, first sequence number and recognised text), detects secrets, sorts and trims, and
    // starts text recognition of a new image when "ocrEnabled" is on.
    void add(ClipContent content, std::optional<std::string> source);

    // Sorts by "sortOrder" (stable), moves pinned entries to the front, and removes the oldest
    // unpinned entries beyond "maxItems". Pinned entries are never removed by it.
    void normalize();

    // Flips the pin of the entry with this id and re-sorts; a pinned entry never expires, an
    // unpinned secret gets 60 s again when "autoDeleteSensitive" is on. Unknown ids do nothing.
    void togglePin(const Uuid& id);
    // Removes the entry with this id, pinned or not. Unknown ids do nothing.
    void remove(const Uuid& id);
    // Removes every unpinned entry.
    void clear();
    // Pauses recording for `minutes` from now, or until resumed when nullopt.
    void pauseRecording(std::optional<std::int64_t> minutes);

    // With "autoDeleteSensitive" on: gives unpinned secrets without an expiry one (60 s from now)
    // and removes those whose time is up; if the clipboard still holds the text of a removed
    // secret, empties the clipboard (without taking that for a copy). Called by every poll.
    void sweepExpired();

    // Puts the entry on the clipboard (only its plain text when `plainOnly` and it has one) and
    // records it as used: it moves to the top. The write is not taken for a copy. The whole offer
    // reaches other programs at once.
    void writeToPasteboard(const ClipItem& item, bool plainOnly);
    // Puts `text` on the clipboard as plain text; with `record`, and unless it is blank, records it
    // as a text entry from `source`. The write is not taken for a copy.
    void writeText(const std::string& text, bool record, std::optional<std::string> source);

    // Saves now when persistence is on and there is a persistence, cancelling a pending save.
    // A history file not read yet (see `restore`) is read first and its entries merged behind
    // the ones recorded meanwhile. A failed save is logged; the history in memory stays. Call
    // when the application ends.
    void flush();
    // Loads the history file when persistence is on. Call once, before `start()`. An unreadable
    // file restores nothing (the persistence keeps it aside before the next save). A file left
    // unread because the keyring gave no key, or not read because persistence was off, is read
    // at the next save attempt (or when persistence is turned on) and merged then: the entries
    // recorded meanwhile stay on top, equal ones are merged as a copy would be, and the list is
    // sorted and trimmed as usual.
    void restore();
    // Acts on a change of "persistHistory": turned on, the file is written at once; turned off,
    // a pending save is dropped and the file deleted. Only a stored Boolean counts: an absent or
    // wrongly typed value keeps the state last acted upon. Does nothing if it did not change.
    void applyPersistenceSetting();
    // Call after any change of the user defaults: applies "persistHistory" (as
    // `applyPersistenceSetting`) and starts or stops the poll timer for "autoDeleteSensitive".
    void settingsDidChange();

    // Stores recognised text on the first image entry holding exactly this PNG, cut to 5000
    // characters. Does nothing if there is no such entry (any more).
    void setRecognized(const std::string& text, const Bytes& png);

private:
    // What the next recording would read, or nothing while a copy would be held back anyway.
    ReadPolicy readPolicy() const;
    // Gives the pasteboard the read policy if it changed.
    void updateReadPolicy();
    // Offers every representation of `content` (only `plain` when given), as one offer.
    void writeContent(const ClipContent& content, const std::optional<std::string>& plain);
    // The clipboard lost its owner: with "keepClipboard" on, the entry recorded from it (unless it
    // has gone meanwhile, like an expired secret) is offered again, not as a new use.
    void keepAbandonedClipboard();
    // The entry `add` just made, if the list still holds it.
    std::optional<Uuid> newestAddedID() const;
    std::optional<std::string> readText(PasteboardType type);
    std::set<ClipKind> enabledKinds() const;
    bool isIgnored(const FrontApp& app) const;
    void recognize(const Bytes& png);
    // Stores recognised text on the first image entry whose PNG `isImage` accepts.
    void setRecognizedWhere(
        const std::string& text, const std::function<bool(const Bytes&)>& isImage);
    void scheduleSave();
    // "persistHistory" as acted upon (see `applyPersistenceSetting`).
    bool persistEnabled() const;
    // Loads the history file and merges what it holds; leaves `m_historyUnread` set while the
    // key is missing.
    void readHistoryFile();
    // Puts restored entries behind the current ones, merging equal contents, then normalizes.
    void mergeOlderEntries(std::vector<ClipItem> older);
    // Every change of the list goes through here: observers hear of it and a save is scheduled.
    void itemsDidChange();
    void sweepExpiredWalk(TimePoint now);
    // Sorts and trims without announcing; returns whether anything moved or went.
    bool normalizeInPlace();
    void takeOwnWrite();
    // Whether something must happen at a time rather than on a clipboard change: a pause that
    // ends, or a secret that expires.
    bool hasTimedWork() const;
    // Starts or stops the poll timer to match `hasTimedWork` (always running where the pasteboard
    // does not announce changes). Does nothing before `start()`.
    void updateTimer();
    // The same on the next turn of the main queue, once for any number of calls: for places
    // inside list updates and their observers.
    void updateTimerLater();

    Pasteboard& m_pasteboard;
    const Settings& m_settings;
    const ImageCodec& m_codec;
    FrontAppFunction m_frontApp;
    const Clock& m_clock;
    MainQueue& m_mainQueue;
    TextRecognizing& m_recognizer;
    HistoryPersistence* m_persistence;
    Duration m_saveDelay;

    std::vector<ClipItem> m_items;
    // Earliest expiry among the unpinned secrets, valid until the list changes.
    std::optional<TimePoint> m_nextExpiry;
    bool m_expiryScanValid = false;
    std::optional<RecordingPause> m_recordingPause;
    std::optional<TaskHandle> m_pendingSave;
    bool m_lastPersistEnabled = false;
    // The history file may hold entries that are not in `m_items` yet: it could not be read for
    // want of the key, or persistence was off at `restore`.
    bool m_historyUnread = false;
    // The unreadable "maxItems" was reported (once until it reads again).
    bool m_maxItemsWarned = false;
    std::int64_t m_lastChangeCount = 0;
    // The entry whose content is on the clipboard, as recorded from the last change or written
    // by the store; nullopt when that change was not recorded (paused, marked, ignored, empty).
    std::optional<Uuid> m_clipboardEntry;
    std::optional<TaskHandle> m_timer;
    bool m_started = false;
    // Set by `start()` when the pasteboard announces changes: the timer is then on demand.
    bool m_eventDriven = false;
    bool m_timerUpdateQueued = false;
    ScopedConnection<std::shared_ptr<const PasteboardOffer>> m_pasteboardOffered;
    // The policy last given to the pasteboard.
    std::optional<ReadPolicy> m_readPolicy;
    ScopedConnection<> m_pasteboardAbandoned;
    std::int64_t m_seq = 0;
    // Work queued on the main queue checks this before touching the store.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace wf

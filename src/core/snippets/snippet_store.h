#pragma once

#include "core/base/atomic_file.h"
#include "core/base/main_queue.h" // Clock
#include "core/base/result.h"
#include "core/base/signal.h"
#include "core/base/uuid.h"
#include "core/base/xdg_dirs.h"
#include "core/config/defaults_store.h" // Bytes
#include "core/snippets/snippet.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

// The one list of snippets, kept in a JSON file. Main thread only.
//
// File format (stored file and import/export file alike):
//   {"version": 1, "snippets": [{"id": "<UUID>", "title": "…", "text": "…", "folder": "…"}, …]}
// All keys are required, with these JSON types; "id" is a canonical UUID in either case (written
// upper-case); unknown keys are ignored; only version 1 is read. The stored file is compact; the
// export is pretty-printed with the keys of every object in ascending order.
//
// A stored file that exists but cannot be used (unreadable, not a snippet file, another version)
// leaves the list empty at start and is never overwritten: before the first save it is renamed to
// "<name>.unreadable-<UTC time as YYYYMMDDTHHMMSSZ>" beside the original, with a warning in the
// log. If that rename fails, nothing is saved (the failure is logged as a save failure).
//
// Several processes may hold a store of the same file (the application and its windows'
// process). Each change is made to the list as it is on disk at that moment, under an exclusive
// lock of the file's folder, and written before the lock is let go: neither process undoes the
// other's edits. `reloadIfChanged` brings the list up to date between changes.
class SnippetStore {
public:
    // Reads an environment variable; nullopt when unset.
    using Environment = xdg::Environment;

    // The suggested file name of an export.
    static constexpr std::string_view exportFileName = "wrenfold-snippets.json";
    // The largest snippet file `importData` takes (16 MiB): far more than anyone types, and small
    // enough to pass over the session bus in one message.
    static constexpr std::size_t maxImportBytes = std::size_t { 16 } << 20;

    // Loads the list from `url` at once (see the class comment). Without `url` the store lives in
    // memory only and never saves. `clock` names set-aside files and must outlive the store.
    SnippetStore(std::optional<std::filesystem::path> url, const Clock& clock);

    SnippetStore(const SnippetStore&) = delete;
    SnippetStore& operator=(const SnippetStore&) = delete;

    // "<XDG data home>/app.wrenfold.Wrenfold/snippet-list.json" (see xdg::dataHome).
    static std::filesystem::path defaultURL();
    static std::filesystem::path defaultURL(const Environment& environment);

    const std::optional<std::filesystem::path>& url() const { return m_url; }

    // Re-reads the stored file when it is no longer the version this store last read or wrote
    // (another process replaced it) and emits `snippetsChanged` when the list differs. A file
    // that became unreadable keeps the list as it is (it is set aside at the next save). True
    // when the list changed.
    bool reloadIfChanged();

    // The snippets in the user's order.
    const std::vector<Snippet>& snippets() const { return m_snippets; }
    // Emitted after every change of `snippets()`.
    Signal<>& snippetsChanged() { return m_snippetsChanged; }

    // With the query trimmed of white space and line breaks: every snippet when it is empty, else
    // those whose title, text or folder contains it, ignoring case in the user's locale (accents
    // count), in list order.
    std::vector<Snippet> search(std::string_view query) const;

    // The distinct non-empty folder names (not trimmed), in the order a file browser sorts names
    // (case-insensitive, numbers by value, locale-aware); names that compare equal keep list
    // order.
    std::vector<std::string> folders() const;

    // Inserts a copy (new id, same title, text and folder) right after the first snippet with
    // `id`, saves and returns it; nullopt (nothing changes) when no snippet has that id.
    std::optional<Snippet> duplicate(const Uuid& id);

    // Removes every snippet with `id`, keeping the order of the rest, and saves (also when
    // nothing was removed).
    void remove(const Uuid& id);

    // Replaces the first snippet with `snippet.id` in place and saves, unless there is none or its
    // title, text and folder are already equal (then nothing happens, nothing is written).
    void update(const Snippet& snippet);

    // Appends a new empty snippet with a fresh id, saves and returns it.
    Snippet add();

    // Adds the snippets of a snippet file that the store does not hold yet (same title, text and
    // folder; ids are ignored and every added snippet gets a new id; repeats within the file are
    // added once), saving once if any was added. Returns how many were added (0 is not a
    // failure). Fails, leaving the store unchanged, when `data` is not a snippet file of version 1
    // (the design's SnippetError.invalidFile; the error message says so) or is larger than
    // `maxImportBytes`.
    Result<std::size_t> importData(const Bytes& data);

    // The whole list as an export file. Does not fail in practice (text that is not valid UTF-8 is
    // written with U+FFFD in its place); the result type keeps callers ready for it.
    Result<Bytes> exportData() const;

private:
    class Edit;

    // Reads the stored file; an unusable one leaves the list empty, or as it is when
    // `keepListWhenUnusable` (a re-read).
    void load(bool keepListWhenUnusable = false);
    // Re-reads the file without announcing it; true when the list changed.
    bool reloadQuietly();
    void save();
    Result<void> setAsideUnreadableFile();
    // Saves; the change is announced when the current Edit ends.
    void changed();

    std::optional<std::filesystem::path> m_url;
    const Clock& m_clock;
    std::vector<Snippet> m_snippets;
    Signal<> m_snippetsChanged;
    // The stored file exists but could not be used: keep it from being replaced.
    bool m_unreadableOnDisk = false;
    // The version of the file last read or written; nullopt while there is none.
    std::optional<FileStamp> m_stamp;
    // A change was saved during the current Edit and is announced when it ends.
    bool m_changePending = false;
};

} // namespace wf

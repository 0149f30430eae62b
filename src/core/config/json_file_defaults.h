#pragma once

#include "core/base/atomic_file.h"
#include "core/base/main_queue.h"
#include "core/config/defaults_store.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace wf {

// The user-defaults store kept as one JSON object in a file, by default
// `$XDG_CONFIG_HOME/app.wrenfold.Wrenfold/defaults.json`. Integers, doubles, Booleans and strings
// are the JSON types of the same name (a double always has a fraction or exponent: 450.0);
// binary data is an object {"$data": "<standard Base64>"}.
//
// Every write rewrites the file atomically, under an exclusive lock of its folder (FolderLock) held
// from the read of the file's current version to the rename, so that two processes of this
// program writing different keys keep each other's. The file is checked every second (or whenever
// its owner calls `reloadIfChanged`, see `OutsideChanges`) and re-read when another program changed
// it; `changed` is emitted after every own write and every such change.
// A file that cannot be read or is not a JSON object (a bad hand edit, an emptied file) logs one
// warning and changes nothing: the values last read stay in effect (at start, with nothing read
// before, every accessor falls back to its default). Before the next write replaces it, it is
// renamed to `defaults.json.corrupt-<UTC time>`. Members this program does not know, or cannot
// decode, are kept as they are when the file is rewritten.
//
// Reads are safe from any thread; writes, the poll and `changed` are on the main thread.
class JsonFileDefaults : public DefaultsStore {
public:
    // How edits by other programs are noticed.
    enum class OutsideChanges {
        // A check of the file's status every second on the main queue.
        poll,
        // Only when `reloadIfChanged` is called, by a file watcher that hears of changes: the
        // store then never wakes the process by itself.
        reportedByOwner,
    };

    // Reads `path` now and, with `OutsideChanges::poll`, checks it for outside changes through
    // `queue`. `clock` dates the name of a set-aside unreadable file. The folder is created on
    // the first write.
    JsonFileDefaults(std::filesystem::path path, MainQueue& queue, const Clock& clock,
        OutsideChanges outsideChanges = OutsideChanges::poll);
    ~JsonFileDefaults() override;
    JsonFileDefaults(const JsonFileDefaults&) = delete;
    JsonFileDefaults& operator=(const JsonFileDefaults&) = delete;

    // `$XDG_CONFIG_HOME/app.wrenfold.Wrenfold/defaults.json`; when XDG_CONFIG_HOME is unset,
    // empty or relative, `$HOME/.config/…` (the home folder from the password database when HOME
    // is unset). The environment is passed in so the rule can be tested.
    static std::filesystem::path defaultPath(const char* xdgConfigHome, const char* home);
    // The same from the process environment.
    static std::filesystem::path defaultPath();

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void setValue(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;

    // Re-reads the file if it changed on disk since it was last read or written, and emits
    // `changed` when its contents differ. Returns whether they did. Costs one stat when nothing
    // changed, so a watcher may call it on any event near the file. Main thread; called by the
    // poll every second.
    bool reloadIfChanged();

    const std::filesystem::path& path() const { return m_path; }

private:
    // The file's folder, created when missing, for the lock every read-change-write holds.
    std::filesystem::path lockedFolder() const;
    struct Snapshot {
        std::optional<FileStamp> stamp; // absent: no file
        nlohmann::json members = nlohmann::json::object();
        bool unreadable = false; // the file exists but is not a JSON object
    };

    Snapshot readFile() const;
    // Replaces the members with the file's (an unreadable file keeps them); true when the
    // members changed.
    bool adopt(Snapshot snapshot);
    void write();
    void setAsideUnreadableFile();

    const std::filesystem::path m_path;
    const Clock& m_clock;
    TaskHandle m_poll;

    mutable std::mutex m_mutex; // guards m_members for readers on other threads
    nlohmann::json m_members = nlohmann::json::object();
    // Main thread only.
    std::optional<FileStamp> m_stamp;
    bool m_unreadable = false;
};

} // namespace wf

#pragma once

#include "core/config/json_file_defaults.h"

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>
#include <chrono>
#include <filesystem>

namespace wf {

// Tells a defaults store created with `JsonFileDefaults::OutsideChanges::reportedByOwner` about
// edits of its file by other programs. It relies on inotify (through QFileSystemWatcher), so
// nothing runs while nobody touches the file or its folder.
//
// The store rewrites the file by renaming a new one over it, which ends a watch on the file
// itself: the file is watched anew after every change in its folder. Until the folder exists (it
// is created by the first write) the nearest existing ancestor is watched, and the watch moves
// down as the missing folders appear (and back up should they go).
//
// Main thread only; the store must outlive the watcher.
class DefaultsFileWatcher {
public:
    // Quiet time after the last event before the file is read. A program that edits the file in
    // place empties it first and writes it a moment later; read in between, the half-written
    // file would be taken as a bad edit (kept aside at the next write, with a warning).
    static constexpr std::chrono::milliseconds settleDelay { 100 };

    explicit DefaultsFileWatcher(JsonFileDefaults& defaults);
    DefaultsFileWatcher(const DefaultsFileWatcher&) = delete;
    DefaultsFileWatcher& operator=(const DefaultsFileWatcher&) = delete;

    // The folder watched now: the file's own, or its nearest existing ancestor.
    std::filesystem::path watchedFolder() const;

private:
    // Points the watches at the nearest existing folder and at the file as it is now.
    void rewatch();
    void somethingChanged();

    JsonFileDefaults& m_defaults;
    const std::filesystem::path m_file;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_folder;
};

} // namespace wf

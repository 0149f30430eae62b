#pragma once

#include "core/base/result.h"
#include "core/persistence/stored_item.h"

#include <vector>

namespace wf {

// The history file as the clipboard store sees it. With no persistence, nothing is kept across
// launches. All operations are synchronous; the store calls them on the main thread only.
class HistoryPersistence {
public:
    virtual ~HistoryPersistence() = default;

    // Writes `items` (already prepared: no secrets, within the budget) as the whole file anew,
    // replacing the old one in one step. On failure (no key, key store locked or absent,
    // directory or write error) the old file stays as it was and the error says why, without
    // clipboard content. There is never an unencrypted fallback. The records are taken by value:
    // a caller that moves them in hands over images of megabytes without a copy, and the save
    // lets go of them as soon as it has encoded them.
    virtual Result<void> save(std::vector<StoredItem> items) = 0;

    // The stored records in the order they were saved. Never fails: a missing, unreadable,
    // altered or foreign file, or a key that cannot be had, gives an empty list.
    virtual std::vector<StoredItem> load() = 0;

    // Deletes the file; a missing file or a failure to delete is ignored.
    virtual void wipe() = 0;

    // Whether the last `load` left a file unread only because the key could not be had (key
    // store locked, or no key store running). Such a file is neither set aside nor overwritten:
    // `save` fails while it has not been read, and a later `load` reads it once the key is
    // there. Any thread.
    virtual bool awaitingKey() const { return false; }
};

} // namespace wf

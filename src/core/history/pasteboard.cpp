/*
 * Evaluates a read policy at a given time and searches an offer's types for markers.
 */
#include "core/history/pasteboard.h"

#include <algorithm>

namespace wf {

bool ReadPolicy::readsAt(TimePoint now) const
{
    // A pause without `pausedUntil` never lapses here; a timed one stops blocking exactly at that
    // instant.
    if (paused && (!pausedUntil || now < *pausedUntil))
        return false;
    return !frontAppIgnored && !wanted.empty();
}

bool ReadPolicy::wants(PasteboardType type) const
{
    return std::find(wanted.begin(), wanted.end(), type) != wanted.end();
}

bool PasteboardOffer::lists(const std::vector<std::string>& markers) const
{
    // Whole strings must match; false when either list is empty.
    return std::any_of(types.begin(), types.end(), [&](const std::string& type) {
        return std::find(markers.begin(), markers.end(), type) != markers.end();
    });
}

} // namespace wf

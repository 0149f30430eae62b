#pragma once

#include "core/base/main_queue.h" // TimePoint
#include "core/base/result.h"
#include "core/config/defaults_store.h" // Bytes

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wf {

struct ClipItem;
class ImageCodec;

// The on-disk form of one history entry: a flat record kept as one JSON object in the history
// file (HistoryJson reads and writes it). Secrets never get one; the entry's id, secret reason,
// expiry and thumbnail are not kept but rebuilt or reset when the record is read back.
struct StoredItem {
    // Stored as its string value: "text", "rich", "image", "files", "pdf", "url".
    enum class Kind { text, rich, image, files, pdf, url };

    Kind kind = Kind::text;
    std::optional<std::string> text; // text or URL; the plain text of rich text
    std::optional<Bytes> data; // RTF of rich text, PNG of an image, the PDF
    std::optional<std::vector<std::string>> paths; // files: POSIX paths in order (may be empty)
    TimePoint date; // kept to the microsecond
    std::optional<std::string> source;
    bool pinned = false;
    std::int64_t createdSeq = 0;
    std::int64_t usedSeq = 0;
    std::optional<std::string> recognizedText;

    friend bool operator==(const StoredItem&, const StoredItem&) = default;

    // The stored form of `item`, or nullopt when it is not to be stored: any entry marked as a
    // secret, and an image or PDF of more than `maxBinaryBytes` bytes (the limit is inclusive;
    // rich text has none). Pure.
    static std::optional<StoredItem> from(const ClipItem& item, std::int64_t maxBinaryBytes);

    // The entry rebuilt from this record with a fresh id, no expiry, the secret reason detected
    // anew from its text and, for an image, a thumbnail made with `codec`; nullopt when the record
    // lacks what its kind needs (text/url: text; rich: text and data; image/pdf: data; files: a
    // non-empty paths list). Pure apart from the random id.
    std::optional<ClipItem> makeItem(const ImageCodec& codec) const;

    // Payload size for the save budget: bytes of `data` + UTF-8 bytes of `text` + UTF-8 bytes of
    // every path. `source` and `recognizedText` do not count.
    std::int64_t byteSize() const;
};

// Seconds since 2001-01-01 00:00:00 UTC, the date unit of the stored files, and back (rounded to
// the microsecond).
double secondsSinceReferenceDate(TimePoint date);
// A number of seconds outside the clock's range (see isRepresentableReferenceSeconds) gives the
// earliest or latest time the clock holds; NaN gives the reference date.
TimePoint dateFromReferenceSeconds(double seconds);
// Whether `seconds` since the reference date is a time the clock can hold and convert back: the
// nanosecond system clock reaches only from about 1708 to 2262 here. Infinities and NaN are not.
// Pure.
bool isRepresentableReferenceSeconds(double seconds);

} // namespace wf

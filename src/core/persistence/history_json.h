#pragma once

#include "core/persistence/stored_item.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON text inside the history file: the envelope {"version":1,"items":[records]} written
// compactly, and read strictly. A hand-written codec rather than a general JSON library: the
// file may hold 50 MiB of Base64 and text, and a general DOM parser spends seconds on that
// (each byte lexed, validated and copied several times), where this one copies long strings in
// single spans.
namespace wf::HistoryJson {

// Envelope version written, and the only one read.
inline constexpr std::int64_t version = 1;

// The envelope with `items` in order, as compact JSON (no whitespace). Keys of a record in field
// order, absent optionals left out; text that is not valid UTF-8 is written with U+FFFD in place
// of the invalid bytes rather than failing the whole save. File paths are bytes: when one of a
// record's paths is not valid UTF-8, "pathBytes" holds the standard Base64 of every path, in the
// order of "paths", beside it. Pure.
std::string encodeEnvelope(const std::vector<StoredItem>& items);

// The records of an envelope, or nullopt when the text is not one JSON object with an integer
// "version" equal to `version` and an "items" array whose every element decodes as a record
// (see decodeRecord). Strict JSON (RFC 8259) in valid UTF-8; unknown keys are skipped;
// whitespace around tokens is allowed. Pure.
std::optional<std::vector<StoredItem>> decodeEnvelope(std::string_view json);

// One record as a compact JSON object (as inside the envelope). Pure.
std::string encodeRecord(const StoredItem& item);

// One record from a JSON object. Fails when "kind", "date", "pinned", "createdSeq" or "usedSeq"
// is missing or null, when a present key holds the wrong JSON type (null counts as absent for
// the optional ones), when "kind" is not one of the six names, when "data" is not strict Base64,
// when "pathBytes" (when present, the exact bytes of "paths") is not strict Base64 or does not
// match "paths" one for one, when an integer does not fit 64 bits, or when the date is outside the
// clock's range (about 1708 to 2262, see isRepresentableReferenceSeconds). Pure.
Result<StoredItem> decodeRecord(std::string_view json);

} // namespace wf::HistoryJson

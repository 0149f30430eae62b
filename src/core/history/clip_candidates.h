#pragma once

#include "core/history/clip_item.h"
#include "core/history/pasteboard.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace wf {

class ImageCodec;

// Which content a copy becomes: the first candidate of an offer, in the order files, image, url,
// rich, text, pdf, whose kind is enabled and whose size is within the limit. Pure functions, safe
// on any thread (the codec is only asked to look at and convert images).
namespace ClipCandidates {

// The most a PNG or PDF may weigh to be a candidate at all (10 MiB).
inline constexpr std::size_t imageAndPdfLimit = 10'485'760;

struct Best {
    // The content to record; nullopt when no candidate qualifies.
    std::optional<ClipContent> content;
    // The largest candidate passed over for being over the limit; 0 when none was.
    std::size_t oversizedBytes = 0;
};

// The best candidate of `offer` for the `enabled` kinds, each at most `maxBytes` (its bytes and
// texts). Rules: files when there is at least one; an image from PNG (at most 10 MiB and really an
// image, else no fallback for an oversized one) or else from TIFF converted to PNG; a URL that is
// not "file:" and parses as an absolute URL; rich text only beside plain text; plain text only
// when it is not blank (the untrimmed text is kept); a PDF (at most 10 MiB) only when there is no
// plain text. Only the winner's bytes are copied.
Best best(const PasteboardOffer& offer, const std::set<ClipKind>& enabled, const ImageCodec& codec,
    std::size_t maxBytes);

// The representations `best` may use for the `enabled` kinds, in the order it tries them: what a
// read policy asks the platform for.
std::vector<PasteboardType> wantedTypes(const std::set<ClipKind>& enabled);

// Nothing but white space and line breaks (the empty text included).
bool isBlank(std::string_view text);

// An absolute URL: a scheme (a letter, then letters, digits, "+", "-" or "."), a colon and
// something after it, with no white space or control characters anywhere.
bool parsesAsURL(std::string_view text);

} // namespace ClipCandidates

} // namespace wf

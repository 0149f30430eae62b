#pragma once

// The JSON forms the Control interface hands out (and the command line prints with --json).
// Platform-free, so the rules about what may leave the application are tested without a bus.

#include "core/history/clip_item.h"
#include "core/snippets/snippet.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf::AutomationJSON {

// Characters of the one-line preview of each entry.
inline constexpr int kPreviewChars = 80;

// What one message on the session bus may carry. The bus refuses any message over 128 MiB and
// drops the connection that sent it; text grows on the way (each byte that is not UTF-8 becomes
// a 3-byte U+FFFD, a control character in JSON a 6-byte escape), so the bounds below keep every
// reply well inside that limit.
// A reply of one text: larger ones are handed over through a file descriptor instead.
inline constexpr std::size_t kInlineTextLimit = std::size_t { 32 } << 20;
// All texts of a reply that carries several (a search, the JSON forms) together.
inline constexpr std::size_t kReplyTextBudget = std::size_t { 8 } << 20;

// The longest start of `text` of at most `maxBytes` bytes that does not end inside a UTF-8
// sequence. Pure.
std::string_view prefixAtCharacterBoundary(std::string_view text, std::size_t maxBytes);

// How many bytes of each of several texts (of `sizes` bytes) a reply carries so that together
// they take at most `budget`: the budget is shared out evenly, a text smaller than its share is
// carried whole and what it leaves over goes to the larger ones. Pure.
std::vector<std::size_t> fairShares(const std::vector<std::size_t>& sizes, std::size_t budget);

// The case name of a secret's reason: "apiKey", "privateKey", "jwt", "creditCard", "highEntropy".
std::string_view reasonName(SensitiveReason reason);

// A JSON array with one object per entry, in the given order:
//   "id"        canonical UUID text
//   "kind"      "text", "rich", "image", "files", "pdf" or "url"
//   "preview"   the one-line preview at 80 characters (masked for secrets)
//   "text"      the plain text; absent for images, PDFs and every entry marked sensitive, so a
//               secret never leaves the application in the clear
//   "pinned"    Boolean
//   "source"    the source application's name, or null
//   "sensitive" the reason's case name, or null
//   "expires"   Boolean: the entry is due to be removed (a secret with auto-delete on)
//   "truncated" true when "text" is only the start of the entry's text (absent otherwise): the
//               texts together are cut to `textBudget` bytes (see fairShares)
// Text that is not valid UTF-8 is written with U+FFFD in its place. Any thread.
std::string history(const std::vector<ClipItem>& items, std::size_t textBudget = kReplyTextBudget);

// A JSON array of {"id", "title", "text", "folder"} objects in list order, with "truncated":
// true on each whose text was cut so that the texts together fit `textBudget`. Any thread.
std::string snippets(
    const std::vector<Snippet>& snippets, std::size_t textBudget = kReplyTextBudget);

// A JSON array of the given texts, whole (what a search hands over through a file descriptor,
// where no bus limit applies). Text that is not valid UTF-8 is written with U+FFFD in its place.
// Pure.
std::string texts(const std::vector<std::string>& texts);

} // namespace wf::AutomationJSON

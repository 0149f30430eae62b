#pragma once

// The JSON forms the Control interface hands out (and the command line prints with --json).
// Platform-free, so the rules about what may leave the application are tested without a bus.

#include "core/history/clip_item.h"
#include "core/snippets/snippet.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf::AutomationJSON {

// Characters of the one-line preview of each entry.
inline constexpr int kPreviewChars = 80;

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
// Text that is not valid UTF-8 is written with U+FFFD in its place. Any thread.
std::string history(const std::vector<ClipItem>& items);

// A JSON array of {"id", "title", "text", "folder"} objects in list order. Any thread.
std::string snippets(const std::vector<Snippet>& snippets);

} // namespace wf::AutomationJSON

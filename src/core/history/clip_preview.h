#pragma once

// The one-line form of a history entry, for the rows of the picker and of the tray menu.

#include "core/history/clip_item.h"

#include <cstdint>
#include <string>

namespace wf {

// ClipItem.preview(maxChars:): at most `maxChars` characters (grapheme clusters) of the entry
// followed by "…" when it was cut —
//   text, rich, url: the plain text (its mask when the entry is sensitive, never the text), line
//     feeds shown as " ⏎ ";
//   image: the "clip.image" text, then " · " and the first non-empty line of the recognised text
//     when there is one;
//   files: the first file's name, then for several files " " and "clip.moreFiles" with the number
//     of further files;
//   pdf: the "clip.pdf" text.
// A negative `maxChars` counts as 0. Localized texts are looked up at the moment of the call.
// Any thread.
std::string preview(const ClipItem& item, std::int64_t maxChars);

} // namespace wf

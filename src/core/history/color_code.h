#pragma once

// Colour literals in history entries: CSS-style hexadecimal codes ("#f0a", "#ff00aa88") and
// rgb(r, g, b) / rgba(r, g, b, a) notation, for the colour swatches of the picker and the tray
// menu.

#include "core/config/theme.h" // Color

#include <optional>
#include <string_view>

namespace wf::ColorCode {

// The colour the whole text spells, after trimming white space and line breaks and ignoring
// case; nullopt for anything else, including texts longer than 40 characters, non-ASCII digits,
// components out of range (0–255 for red, green and blue, 0–1 for alpha), fractions or
// percentages for red, green and blue. Components are returned between 0 and 1. Never fails
// otherwise; pure; any thread.
std::optional<Color> parse(std::string_view text);

} // namespace wf::ColorCode

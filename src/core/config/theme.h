#pragma once

// The link colour: links and accents in the picker, the guide and the onboarding window.

namespace wf {

// A colour in the sRGB colour space: red, green, blue and alpha, each between 0 and 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

namespace Theme {

// The link colour in a dark appearance and in any other.
inline constexpr Color kLinkDark { 0.55, 0.78, 1.0, 1.0 };
inline constexpr Color kLinkLight { 0.0, 0.32, 0.8, 1.0 };

// The link colour for the desktop's current appearance: `dark` is what the platform reports
// (src/platform/linux/desktop_theme.h). Pure; any thread.
constexpr Color link(bool dark)
{
    return dark ? kLinkDark : kLinkLight;
}

} // namespace Theme

} // namespace wf

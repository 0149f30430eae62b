.pragma library

// Colours shared by the guide, the onboarding and the snippet editor, derived from the window's
// palette so they follow the desktop's light or dark appearance.

function isDark(palette) {
    return palette.window.hslLightness < 0.5
}

function secondary(palette) {
    const c = palette.windowText
    return Qt.rgba(c.r, c.g, c.b, 0.68)
}

function separator(palette) {
    const c = palette.windowText
    return Qt.rgba(c.r, c.g, c.b, 0.16)
}

// A colour as the "rrggbb" the symbol images take.
function hex(color) {
    function part(v) {
        const s = Math.round(v * 255).toString(16)
        return s.length < 2 ? "0" + s : s
    }
    return part(color.r) + part(color.g) + part(color.b)
}

/*
 * Translates between the program's virtual key codes and modifier flags and those of an X server.
 * A fixed table links each virtual key code to an XKB key name and an evdev key code; reading a
 * server replaces the evdev codes with those found by name, and falls back to them when names are
 * unavailable. The modifier half looks up only Num Lock on the server and uses fixed masks for the
 * rest. Both results are plain values that need no connection once read.
 */
#include "platform/linux/x11_key_positions.h"

#include "core/input/hotkey.h"
#include "core/input/key_event.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
// WORKAROUND: xkb.h names struct members `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace wf {

namespace {

// One row of the position table. virtualKeyCode is used as an index into m_keycodes and so must
// stay below 128. Names shorter than four characters, such as "UP", end early and compare equal to
// the zero-padded names of the server.
struct Position {
    std::uint32_t virtualKeyCode;
    char xkbName[5];
    std::uint8_t evdevKeycode; // X key code under the evdev rules (evdev code + 8)
};

// Every key of the hotkey name table, plus Forward Delete.
constexpr Position kPositions[] = {
    { 0, "AC01", 38 },
    { 1, "AC02", 39 },
    { 2, "AC03", 40 },
    { 3, "AC04", 41 },
    { 4, "AC06", 43 },
    { 5, "AC05", 42 },
    { 6, "AB01", 52 },
    { 7, "AB02", 53 },
    { 8, "AB03", 54 },
    { 9, "AB04", 55 },
    { 11, "AB05", 56 },
    { 12, "AD01", 24 },
    { 13, "AD02", 25 },
    { 14, "AD03", 26 },
    { 15, "AD04", 27 },
    { 16, "AD06", 29 },
    { 17, "AD05", 28 },
    { 18, "AE01", 10 },
    { 19, "AE02", 11 },
    { 20, "AE03", 12 },
    { 21, "AE04", 13 },
    { 22, "AE06", 15 },
    { 23, "AE05", 14 },
    { 24, "AE12", 21 },
    { 25, "AE09", 18 },
    { 26, "AE07", 16 },
    { 27, "AE11", 20 },
    { 28, "AE08", 17 },
    { 29, "AE10", 19 },
    { 30, "AD12", 35 },
    { 31, "AD09", 32 },
    { 32, "AD07", 30 },
    { 33, "AD11", 34 },
    { 34, "AD08", 31 },
    { 35, "AD10", 33 },
    { 36, "RTRN", 36 },
    { 37, "AC09", 46 },
    { 38, "AC07", 44 },
    { 39, "AC11", 48 },
    { 40, "AC08", 45 },
    { 41, "AC10", 47 },
    { 42, "BKSL", 51 },
    { 43, "AB08", 59 },
    { 44, "AB10", 61 },
    { 45, "AB06", 57 },
    { 46, "AB07", 58 },
    { 47, "AB09", 60 },
    { 48, "TAB", 23 },
    { 49, "SPCE", 65 },
    { 50, "TLDE", 49 },
    { 51, "BKSP", 22 },
    { 53, "ESC", 9 },
    { 96, "FK05", 71 },
    { 97, "FK06", 72 },
    { 98, "FK07", 73 },
    { 99, "FK03", 69 },
    { 100, "FK08", 74 },
    { 101, "FK09", 75 },
    { 103, "FK11", 95 },
    { 109, "FK10", 76 },
    { 111, "FK12", 96 },
    { 117, "DELE", 119 },
    { 118, "FK04", 70 },
    { 120, "FK02", 68 },
    { 122, "FK01", 67 },
    { 123, "LEFT", 113 },
    { 124, "RGHT", 114 },
    { 125, "DOWN", 116 },
    { 126, "UP", 111 },
};

// Alt and Super are taken to be Mod1 and Mod4 without asking the server.
constexpr std::uint16_t kShift = XCB_MOD_MASK_SHIFT, kLock = XCB_MOD_MASK_LOCK,
                        kControl = XCB_MOD_MASK_CONTROL, kAlt = XCB_MOD_MASK_1,
                        kSuper = XCB_MOD_MASK_4;

} // namespace

// Codes without a row keep 0, which means no key. For V, virtual code 9 gets X key code 55.
X11KeyPositions X11KeyPositions::evdev()
{
    X11KeyPositions positions;
    for (const Position& p : kPositions)
        positions.m_keycodes[p.virtualKeyCode] = p.evdevKeycode;
    return positions;
}

X11KeyPositions X11KeyPositions::read(xcb_connection_t* connection)
{
    // The fallback is filled in first, so each early return below still hands back a usable map.
    X11KeyPositions positions = evdev();
    // A client must announce its use of XKB before the server accepts other XKB requests from it.
    // A null reply stands for an error, such as a server without the extension.
    auto use
        = xcb_xkb_use_extension_reply(connection, xcb_xkb_use_extension(connection, 1, 0), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported)
        return positions;
    auto cookie
        = xcb_xkb_get_names(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_KEY_NAMES);
    xcb_xkb_get_names_reply_t* reply = xcb_xkb_get_names_reply(connection, cookie, nullptr);
    if (!reply)
        return positions;
    xcb_xkb_get_names_value_list_t list {};
    // The reply's value list has a variable layout, so the counts from its header are needed to
    // find where the key names begin.
    xcb_xkb_get_names_value_list_unpack(xcb_xkb_get_names_value_list(reply), reply->nTypes,
        reply->indicators, reply->virtualMods, reply->groupNames, reply->nKeys, reply->nKeyAliases,
        reply->nRadioGroups, reply->which, &list);
    if (list.keyNames) {
        // Starts empty instead of from the evdev codes: a key the server does not name is then
        // reported as absent, not at a code that may belong to another key.
        X11KeyPositions named;
        for (int i = 0; i < reply->nKeys; ++i) {
            // XKB names fill up to four bytes without a terminator; the fifth byte stays zero so
            // that strcmp can be used.
            char name[5] = {};
            std::memcpy(name, list.keyNames[i].name, 4);
            for (const Position& p : kPositions) {
                // The first key with a given name wins. With firstKey 8, the name "AB04" at index
                // 47 gives key code 55 for V.
                if (std::strcmp(name, p.xkbName) == 0 && named.m_keycodes[p.virtualKeyCode] == 0)
                    named.m_keycodes[p.virtualKeyCode]
                        = static_cast<std::uint8_t>(reply->firstKey + i);
            }
        }
        // A map that does not even name the V position is discarded as a whole, and the evdev
        // codes stay.
        if (named.m_keycodes[kKeyCodeV] != 0)
            positions = named;
    }
    std::free(reply);
    return positions;
}

std::optional<std::uint8_t> X11KeyPositions::keycode(std::uint32_t virtualKeyCode) const
{
    if (virtualKeyCode >= m_keycodes.size() || m_keycodes[virtualKeyCode] == 0)
        return std::nullopt;
    return m_keycodes[virtualKeyCode];
}

// Searches the table from the lowest virtual code up.
std::optional<std::uint32_t> X11KeyPositions::virtualKeyCode(std::uint8_t keycode) const
{
    // Unused slots hold 0, so without this test key code 0 would match the first of them.
    if (keycode == 0)
        return std::nullopt;
    for (std::uint32_t code = 0; code < m_keycodes.size(); ++code) {
        if (m_keycodes[code] == keycode)
            return code;
    }
    return std::nullopt;
}

// Finds the modifier row holding a key that can produce Num Lock. If a reply fails or no such key
// exists, the default mask of the struct stays.
X11Modifiers X11Modifiers::read(xcb_connection_t* connection)
{
    X11Modifiers modifiers;
    constexpr std::uint32_t kNumLockSym = 0xff7f;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const std::uint8_t first = setup->min_keycode;
    // The usual range of 8 to 255 gives 248 keys, which fits the one-byte count of the request.
    const int count = setup->max_keycode - first + 1;
    // Both requests go out before either reply is awaited, which saves a round trip.
    auto mapCookie = xcb_get_keyboard_mapping(connection, first, static_cast<std::uint8_t>(count));
    auto modCookie = xcb_get_modifier_mapping(connection);
    auto* map = xcb_get_keyboard_mapping_reply(connection, mapCookie, nullptr);
    auto* mods = xcb_get_modifier_mapping_reply(connection, modCookie, nullptr);
    if (map && mods) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods);
        // The eight rows are Shift, Lock, Control and Mod1 to Mod5, in the bit order of the state
        // mask. Num Lock found in row 4 therefore gives 1 << 4 = 0x10, which is Mod2.
        for (int row = 0; row < 8; ++row) {
            for (int i = 0; i < mods->keycodes_per_modifier; ++i) {
                const int key = codes[row * mods->keycodes_per_modifier + i] - first;
                // Unfilled slots of a row hold key code 0, which becomes negative here and must
                // not index the keysym table.
                if (key < 0 || key >= count)
                    continue;
                for (int col = 0; col < map->keysyms_per_keycode; ++col) {
                    if (syms[key * map->keysyms_per_keycode + col] == kNumLockSym)
                        modifiers.numLock = static_cast<std::uint16_t>(1u << row);
                }
            }
        }
    }
    std::free(map);
    std::free(mods);
    return modifiers;
}

// Each bit is tested alone, so modifiers combine freely: with Num Lock on Mod2, state 0x14 gives
// command and numericPad. Bits without a counterpart, such as mouse buttons, are dropped.
std::uint64_t X11Modifiers::flags(std::uint16_t state) const
{
    std::uint64_t flags = 0;
    flags |= (state & kControl) ? key_flag::command : 0;
    flags |= (state & kShift) ? key_flag::shift : 0;
    flags |= (state & kAlt) ? key_flag::option : 0;
    flags |= (state & kSuper) ? key_flag::control : 0;
    flags |= (state & kLock) ? key_flag::alphaShift : 0;
    flags |= (state & numLock) ? key_flag::numericPad : 0;
    return flags;
}

// Lock bits are left out of the result; a grab has to add them from lockVariants().
std::uint16_t X11Modifiers::mask(std::uint32_t hotkeyModifiers)
{
    std::uint16_t mask = 0;
    mask |= (hotkeyModifiers & hotkey_modifier::command) ? kControl : 0;
    mask |= (hotkeyModifiers & hotkey_modifier::shift) ? kShift : 0;
    mask |= (hotkeyModifiers & hotkey_modifier::option) ? kAlt : 0;
    mask |= (hotkeyModifiers & hotkey_modifier::control) ? kSuper : 0;
    return mask;
}

// With the default Num Lock mask these are 0x00, 0x02, 0x10 and 0x12, to be combined with the
// modifiers of the shortcut.
std::array<std::uint16_t, 4> X11Modifiers::lockVariants() const
{
    return { 0, kLock, numLock, static_cast<std::uint16_t>(kLock | numLock) };
}

} // namespace wf

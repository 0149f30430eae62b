/*
 * Reads the preferences from a DefaultsStore and turns whatever is stored there into usable
 * values. The getters keep no cache: each asks the store when called, and replaces missing values
 * with a default and pulls out-of-range numbers to the nearest limit. Enumerations are stored as
 * strings, with rawValue as the single mapping for both directions. setHotkey changes the store
 * first and posts its notification afterwards, so an observer that calls hotkey() reads the new
 * state. The helpers for ignore lists and clip kinds convert between text and sets and touch
 * neither the store nor the notifications.
 */
#include "core/config/settings.h"

#include "core/base/notification_center.h"
#include "core/base/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

namespace wf {

namespace {

// raw() writes kinds in this order, and clipKindFromRaw searches only this array, so a kind left
// out could be neither saved nor read back.
constexpr ClipKind kAllKinds[] = { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files,
    ClipKind::url, ClipKind::image };
// The first entry of this array and of the next two is the default that decodeOrFirst falls back
// to: newline, lastUsed and cursor. Reordering them changes the defaults.
constexpr PasteSeparator kAllSeparators[] = { PasteSeparator::newline, PasteSeparator::space,
    PasteSeparator::comma, PasteSeparator::none };
constexpr SortOrder kAllSortOrders[] = { SortOrder::lastUsed, SortOrder::created };
constexpr PopupPosition kAllPositions[] = { PopupPosition::cursor, PopupPosition::center };

// Exact match of a stored raw string against the cases; the first case when nothing matches.
template <class Enum, std::size_t N>
Enum decodeOrFirst(const DefaultsStore& defaults, const char* key, const Enum (&cases)[N])
{
    const std::string stored = defaults.string(key).value_or("");
    for (Enum e : cases) {
        if (rawValue(e) == stored)
            return e;
    }
    return cases[0];
}

bool boolOr(const DefaultsStore& defaults, const char* key, bool fallback)
{
    return defaults.boolean(key).value_or(fallback);
}

// The fallback is returned without clamping, so it must itself lie within the range. The low limit
// must not exceed the high one, because std::clamp is undefined otherwise.
std::int64_t clampedInteger(const DefaultsStore& defaults, const char* key, std::int64_t fallback,
    std::int64_t low, std::int64_t high)
{
    const auto stored = defaults.integer(key);
    if (!stored)
        return fallback;
    return std::clamp(*stored, low, high);
}

// The set supplies the order and the absence of duplicates; the line break between ids is a
// separator that parseBundleIDs splits on, so the result can be parsed again.
std::string joinSorted(const std::set<std::string>& ids)
{
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty())
            out += '\n';
        out += id;
    }
    return out;
}

} // namespace

// These strings are the stored form of a kind. Changing one makes lists saved with the old
// spelling lose that kind when they are read.
std::string_view rawValue(ClipKind kind)
{
    switch (kind) {
    case ClipKind::text:
        return "text";
    case ClipKind::rich:
        return "rich";
    case ClipKind::pdf:
        return "pdf";
    case ClipKind::files:
        return "files";
    case ClipKind::url:
        return "url";
    case ClipKind::image:
        return "image";
    }
    return "";
}

std::string_view rawValue(PasteSeparator separator)
{
    switch (separator) {
    case PasteSeparator::newline:
        return "newline";
    case PasteSeparator::space:
        return "space";
    case PasteSeparator::comma:
        return "comma";
    case PasteSeparator::none:
        return "none";
    }
    return "";
}

std::string_view rawValue(SortOrder order)
{
    switch (order) {
    case SortOrder::lastUsed:
        return "lastUsed";
    case SortOrder::created:
        return "created";
    }
    return "";
}

std::string_view rawValue(PopupPosition position)
{
    switch (position) {
    case PopupPosition::cursor:
        return "cursor";
    case PopupPosition::center:
        return "center";
    }
    return "";
}

// Searching through rawValue keeps reading and writing in step. The match is exact, so "Text" or a
// name with a space around it gives nullopt.
std::optional<ClipKind> clipKindFromRaw(std::string_view raw)
{
    for (ClipKind kind : kAllKinds) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

// The text a separator stands for, as distinct from its stored name: comma yields a comma followed
// by a space.
std::string_view separatorText(PasteSeparator separator)
{
    switch (separator) {
    case PasteSeparator::newline:
        return "\n";
    case PasteSeparator::space:
        return " ";
    case PasteSeparator::comma:
        return ", ";
    case PasteSeparator::none:
        return "";
    }
    return "";
}

Settings::Settings(DefaultsStore& defaults, NotificationCenter& notifications)
    : m_defaults(defaults)
    , m_notifications(notifications)
{ }

// As the high limit of a clamp, the largest value of the type leaves only the low limit in force.
constexpr std::int64_t kNoUpperBound = std::numeric_limits<std::int64_t>::max();

std::int64_t Settings::maxItems() const
{
    // Nothing stored gives 50, a stored 3 gives 10, and 5000 stays 5000.
    return clampedInteger(m_defaults, settings_key::maxItems, 50, 10, kNoUpperBound);
}

// Tells a stored value that does not read as an integer from one that was never stored; maxItems()
// answers 50 in both cases.
bool Settings::maxItemsUnreadable() const
{
    return m_defaults.value(settings_key::maxItems).has_value()
        && !m_defaults.integer(settings_key::maxItems).has_value();
}

SortOrder Settings::sortOrder() const
{
    return decodeOrFirst(m_defaults, settings_key::sortOrder, kAllSortOrders);
}

bool Settings::persistHistory() const
{
    return boolOr(m_defaults, settings_key::persistHistory, false);
}

// Keeps "nothing stored" apart from a stored false, which persistHistory() merges.
std::optional<bool> Settings::persistHistoryStored() const
{
    return m_defaults.boolean(settings_key::persistHistory);
}

std::int64_t Settings::maxEntryBytes() const
{
    constexpr std::int64_t mebibyte = 1 << 20;
    // Clamping comes before the multiplication, so the product cannot overflow: a stored 1000
    // becomes 512, giving 536870912 bytes, and the default 64 gives 67108864.
    return clampedInteger(m_defaults, settings_key::maxEntrySizeMiB, 64, 1, 512) * mebibyte;
}

bool Settings::autoDeleteSensitive() const
{
    return boolOr(m_defaults, settings_key::autoDeleteSensitive, false);
}

bool Settings::ocrEnabled() const
{
    return boolOr(m_defaults, settings_key::ocrEnabled, true);
}

bool Settings::keepClipboard() const
{
    return boolOr(m_defaults, settings_key::keepClipboard, true);
}

double Settings::holdThreshold() const
{
    double ms = m_defaults.number(settings_key::holdThresholdMs).value_or(450.0);
    // NaN would slip through both comparisons below and reach the hold timer as its delay.
    if (std::isnan(ms))
        ms = 450.0;
    // Limits the delay to 300 to 1500 milliseconds, infinities included; the return converts to
    // seconds. A stored 200 gives 0.3, the default 450 gives 0.45 and 2000 gives 1.5.
    ms = ms <= 300.0 ? 300.0 : std::min(ms, 1500.0);
    return ms / 1000.0;
}

bool Settings::holdRing() const
{
    return boolOr(m_defaults, settings_key::holdRing, true);
}

bool Settings::holdHaptics() const
{
    return boolOr(m_defaults, settings_key::holdHaptics, true);
}

bool Settings::releaseToPaste() const
{
    return boolOr(m_defaults, settings_key::releaseToPaste, true);
}

bool Settings::autoPaste() const
{
    return boolOr(m_defaults, settings_key::autoPaste, true);
}

PasteSeparator Settings::multiSeparator() const
{
    return decodeOrFirst(m_defaults, settings_key::multiPasteSeparator, kAllSeparators);
}

PopupPosition Settings::popupPosition() const
{
    return decodeOrFirst(m_defaults, settings_key::popupPosition, kAllPositions);
}

bool Settings::colorPreview() const
{
    return boolOr(m_defaults, settings_key::colorPreview, true);
}

bool Settings::confirmClear() const
{
    return boolOr(m_defaults, settings_key::confirmClear, true);
}

std::int64_t Settings::menuHistoryCount() const
{
    return clampedInteger(m_defaults, settings_key::menuHistoryCount, 20, 5, 50);
}

std::int64_t Settings::menuGroupSize() const
{
    return clampedInteger(m_defaults, settings_key::menuGroupSize, 10, 5, 30);
}

std::int64_t Settings::menuTitleChars() const
{
    return clampedInteger(m_defaults, settings_key::menuTitleChars, 20, 10, 50);
}

std::optional<Hotkey> Settings::hotkey() const
{
    const auto data = m_defaults.data(settings_key::openHotkey);
    if (!data)
        return std::nullopt;
    // The last argument turns parse exceptions off, so malformed bytes come back as a discarded
    // value and end as "no hotkey" instead of a throw.
    const auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    // Both members must be whole numbers that fit an unsigned 32-bit field.
    const auto field = [&json](const char* name) -> std::optional<std::uint32_t> {
        const auto it = json.find(name);
        if (it == json.end() || !it->is_number_integer())
            return std::nullopt;
        // The parser stores non-negative whole numbers as unsigned, so a negative one fails here.
        // 4294967295 is accepted and 4294967296 is not; 9.0 was already turned away above as a
        // floating-point number.
        if (it->is_number_unsigned()) {
            const auto v = it->get<std::uint64_t>();
            if (v <= std::numeric_limits<std::uint32_t>::max())
                return static_cast<std::uint32_t>(v);
        }
        return std::nullopt;
    };
    const auto keyCode = field("keyCode");
    const auto modifiers = field("modifiers");
    // Half a hotkey counts as none; no default is filled in for the missing member.
    if (!keyCode || !modifiers)
        return std::nullopt;
    return Hotkey { *keyCode, *modifiers };
}

void Settings::setHotkey(std::optional<Hotkey> hotkey)
{
    if (hotkey) {
        // A list of pairs that each start with a string becomes a JSON object, such as
        // {"keyCode":9,"modifiers":4}. The member names must match those hotkey() looks up, and
        // the text is stored as bytes because hotkey() reads it through data().
        const std::string text = nlohmann::json {
            { "keyCode", hotkey->keyCode }, { "modifiers", hotkey->modifiers }
        }.dump();
        m_defaults.setValue(settings_key::openHotkey, Bytes(text.begin(), text.end()));
    } else {
        m_defaults.remove(settings_key::openHotkey);
    }
    // Posted after either branch, and also when the new hotkey equals the old one.
    m_notifications.post(kHotkeyDidChange);
}

const std::set<std::string>& Settings::builtInIgnoredBundleIDs()
{
    // BUILT-IN IGNORE LIST: password managers whose copies are never recorded. The first eight
    // are the identifiers of the original design; the Linux identifiers of the same programs (as
    // the front-application provider reports them) belong in this one list too.
    // The Linux entries are X11 window classes (the class part of WM_CLASS): KeePassXC (its Qt
    // application name), 1Password and Bitwarden (Electron product names), Seahorse (GNOME
    // Passwords and Keys, GTK's capitalised program name), kwalletmanager5 (KDE Wallet Manager's
    // component name). LastPass and Dashlane have no Linux desktop client.
    static const std::set<std::string> ids = {
        "com.agilebits.onepassword7",
        "com.1password.1password",
        "com.1password.1password7",
        "com.bitwarden.desktop",
        "com.apple.keychainaccess",
        "org.keepassxc.keepassxc",
        "com.lastpass.LastPass",
        "com.dashlane.Dashlane",
        "KeePassXC",
        "1Password",
        "Bitwarden",
        "Seahorse",
        "kwalletmanager5",
    };
    return ids;
}

// Splits on commas, semicolons and whitespace, and the set drops repeats: "b.c, a.b;;b.c" gives
// a.b and b.c.
std::set<std::string> Settings::parseBundleIDs(std::string_view text)
{
    std::set<std::string> ids;
    std::u32string piece;
    const auto flush = [&] {
        // Neighbouring separators leave the piece empty, and this check keeps an empty id out of
        // the set.
        if (!piece.empty())
            ids.insert(text::toUtf8(piece));
        piece.clear();
    };
    for (char32_t c : text::toUtf32(text)) {
        if (c == U',' || c == U';' || text::isMember(c, text::CharSet::whitespaceAndNewlines))
            flush();
        else
            piece.push_back(c);
    }
    // The last id has no separator behind it, so it must be flushed here or it would be lost.
    flush();
    return ids;
}

// Rebuilds the whole list instead of appending, so its separators and order are normalised: adding
// "b" to "c, a" gives a, b and c on separate lines.
std::string Settings::adding(std::string_view bundleID, std::string_view listText)
{
    auto ids = parseBundleIDs(listText);
    ids.insert(text::trim(bundleID, text::CharSet::whitespaceAndNewlines));
    // A blank id trims to nothing and is taken out again, leaving the listed ids as they were.
    ids.erase("");
    return joinSorted(ids);
}

std::string Settings::removing(std::string_view bundleID, std::string_view listText)
{
    auto ids = parseBundleIDs(listText);
    // The id is matched exactly as passed; one that is not in the list removes nothing, but the
    // text still comes back sorted and one id per line.
    ids.erase(std::string(bundleID));
    return joinSorted(ids);
}

std::set<ClipKind> Settings::kinds(std::string_view text)
{
    std::set<ClipKind> kinds;
    std::size_t start = 0;
    // With "text,foo,url" the pieces start at 0, 5 and 9; the last finds no comma, so its end
    // becomes the size, 12, and start moves to 13 and ends the loop. The unknown foo is skipped
    // without affecting the others.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (const auto kind = clipKindFromRaw(text.substr(start, comma - start)))
            kinds.insert(*kind);
        start = comma + 1;
    }
    return kinds;
}

std::string Settings::raw(const std::set<ClipKind>& kinds)
{
    std::string out;
    // Walking the fixed array makes the text independent of the set's own order: image and text
    // always come out as "text,image", which kinds() turns back into the same set.
    for (ClipKind kind : kAllKinds) {
        if (!kinds.contains(kind))
            continue;
        if (!out.empty())
            out += ',';
        out += rawValue(kind);
    }
    return out;
}

} // namespace wf

/*
 * Backs the settings window with values read on demand from the settings store, the login item and
 * the update checker, keeping a copy only of the language code. Callers name a setting by its key;
 * a key that a method does not know reads as false, zero or empty and is not written. Setters on
 * the store emit nothing themselves: the store's change signal runs storeChanged, which refreshes
 * the hotkey recorder and then notifies listeners. The login item and update checker may be null,
 * which reads as off.
 */
#include "core/ui/settings_window_model.h"

#include "core/config/l10n.h"
#include "core/install/login_item.h"
#include "core/install/update_checking.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wf {

namespace {

struct ToggleKey {
    const char* key;
    bool defaultValue;
};

// The defaults apply while the store holds no boolean for the key. A switch not listed here reads
// as off and cannot be set, so a new one needs a row.
constexpr std::array kToggles {
    ToggleKey { settings_key::holdHaptics, true },
    ToggleKey { settings_key::holdRing, true },
    ToggleKey { settings_key::autoPaste, true },
    ToggleKey { settings_key::releaseToPaste, true },
    ToggleKey { settings_key::persistHistory, false },
    ToggleKey { settings_key::confirmClear, true },
    ToggleKey { settings_key::autoDeleteSensitive, false },
    ToggleKey { settings_key::keepClipboard, true },
    ToggleKey { settings_key::colorPreview, true },
    ToggleKey { settings_key::ocrEnabled, true },
};

// Each row gives key, default, minimum, maximum and step, so the hold threshold defaults to 450
// and moves by 10 between 300 and 1500. Setting and stepping both clamp to these bounds.
constexpr std::array kNumbers {
    NumberControl { settings_key::holdThresholdMs, 450, 300, 1500, 10 },
    NumberControl { settings_key::maxItems, 50, 10, 1000, 10 },
    NumberControl { settings_key::previewChars, 50, 20, 200, 5 },
    NumberControl { settings_key::menuHistoryCount, 20, 5, 50, 1 },
    NumberControl { settings_key::menuGroupSize, 10, 5, 30, 1 },
    NumberControl { settings_key::menuTitleChars, 20, 10, 50, 2 },
};

const ToggleKey* toggleKey(std::string_view key)
{
    const auto found = std::find_if(
        kToggles.begin(), kToggles.end(), [key](const ToggleKey& t) { return t.key == key; });
    return found == kToggles.end() ? nullptr : &*found;
}

// Guards the app list methods, so that an identifier cannot be written into some other setting's
// text.
bool isListKey(std::string_view key)
{
    return key == settings_key::extraIgnoredApps || key == settings_key::holdDisabledApps;
}

// Pairs values and labels by position. Both arrays share N, so a case without a label fails to
// compile; a swapped order does not.
template <class E, std::size_t N>
std::vector<ChoiceOption> enumChoices(
    const std::array<E, N>& cases, const std::array<std::string_view, N>& labelKeys)
{
    std::vector<ChoiceOption> out;
    for (std::size_t i = 0; i < N; ++i)
        out.push_back({ std::string(rawValue(cases[i])), L10n::lookup(labelKeys[i]) });
    return out;
}

} // namespace

// The language is read here so that the first store change is compared with the code stored at
// construction and not reported as a switch.
SettingsWindowModel::SettingsWindowModel(Dependencies dependencies)
    : m_defaults(dependencies.defaults)
    , m_settings(dependencies.settings)
    , m_loginItem(dependencies.loginItem)
    , m_updates(dependencies.updates)
    , m_recorder(std::make_unique<HotkeyRecorder>(
          dependencies.settings, std::move(dependencies.tryRegisterHotkey)))
    , m_language(m_defaults.string(settings_key::appLanguage).value_or(std::string()))
{
    m_storeConnection = m_defaults.changed.connect([this] { storeChanged(); });
    m_recorderConnection = m_recorder->changed.connect([this] { changed.emit(); });
}

SettingsWindowModel::~SettingsWindowModel()
{
    // Both handlers capture this, so they must be gone before the object is. The recorder still
    // exists here because members are destroyed after this body.
    m_defaults.changed.disconnect(m_storeConnection);
    m_recorder->changed.disconnect(m_recorderConnection);
}

void SettingsWindowModel::storeChanged()
{
    // The hotkey may have been edited by hand; the recorder shows the stored one.
    m_recorder->refresh();
    changed.emit();
    std::string language = m_defaults.string(settings_key::appLanguage).value_or(std::string());
    // Other settings change the store too, so only a different code is announced. The new code is
    // kept before the signal, so a nested call does not announce it twice.
    if (language != m_language) {
        m_language = std::move(language);
        languageChanged.emit();
    }
}

bool SettingsWindowModel::toggle(std::string_view key) const
{
    const ToggleKey* toggle = toggleKey(key);
    if (!toggle)
        return false;
    return m_defaults.boolean(toggle->key).value_or(toggle->defaultValue);
}

void SettingsWindowModel::setToggle(std::string_view key, bool on)
{
    const ToggleKey* toggle = toggleKey(key);
    // An absent value never equals on, so choosing the default explicitly still stores it: with
    // autoPaste unset, switching it to true writes true.
    if (!toggle || m_defaults.boolean(toggle->key) == on)
        return;
    m_defaults.setValue(toggle->key, on);
}

const NumberControl* SettingsWindowModel::numberControl(std::string_view key)
{
    const auto found = std::find_if(
        kNumbers.begin(), kNumbers.end(), [key](const NumberControl& c) { return c.key == key; });
    return found == kNumbers.end() ? nullptr : &*found;
}

// The threshold is scaled by 1000 and rounded, so 0.45 reads as 450 even if the floating-point
// product falls slightly short.
std::int64_t SettingsWindowModel::number(std::string_view key) const
{
    const NumberControl* control = numberControl(key);
    if (!control)
        return 0;
    // Read through the same accessors as the rest of the application, so the window shows the
    // value in effect.
    if (key == settings_key::holdThresholdMs)
        return std::llround(m_settings.holdThreshold() * 1000.0);
    if (key == settings_key::maxItems)
        return m_settings.maxItems();
    if (key == settings_key::menuHistoryCount)
        return m_settings.menuHistoryCount();
    if (key == settings_key::menuGroupSize)
        return m_settings.menuGroupSize();
    if (key == settings_key::menuTitleChars)
        return m_settings.menuTitleChars();
    return m_defaults.integer(control->key).value_or(control->defaultValue);
}

void SettingsWindowModel::setNumber(std::string_view key, std::int64_t value)
{
    const NumberControl* control = numberControl(key);
    if (!control)
        return;
    // Clamped before the comparison, so a request of 200 for the hold threshold is treated as 300.
    value = std::clamp(value, control->min, control->max);
    // Equality alone is not enough to skip the write: number() can also return a default for a key
    // that is not stored, and a chosen value is stored even then.
    if (value == number(key) && m_defaults.value(control->key))
        return;
    if (key == settings_key::holdThresholdMs)
        m_defaults.setValue(control->key, static_cast<double>(value));
    else
        m_defaults.setValue(control->key, value);
}

std::int64_t SettingsWindowModel::stepped(std::string_view key, int direction) const
{
    const NumberControl* control = numberControl(key);
    if (!control)
        return 0;
    // Only the sign of direction counts, and zero steps up. Values are not snapped to the step: a
    // threshold of 455 goes to 465. At the top, a title length of 49 plus 2 is cut to 50.
    const std::int64_t next = number(key) + (direction < 0 ? -control->step : control->step);
    return std::clamp(next, control->min, control->max);
}

std::vector<ChoiceOption> SettingsWindowModel::choices(std::string_view key)
{
    if (key == settings_key::popupPosition)
        return enumChoices(std::array { PopupPosition::cursor, PopupPosition::center },
            std::array {
                L10n::key("settings.position.cursor"), L10n::key("settings.position.center") });
    if (key == settings_key::multiPasteSeparator)
        return enumChoices(std::array { PasteSeparator::newline, PasteSeparator::space,
                               PasteSeparator::comma, PasteSeparator::none },
            std::array { L10n::key("settings.separator.newline"),
                L10n::key("settings.separator.space"), L10n::key("settings.separator.comma"),
                L10n::key("settings.separator.none") });
    if (key == settings_key::sortOrder)
        return enumChoices(std::array { SortOrder::lastUsed, SortOrder::created },
            std::array { L10n::key("settings.sort.lastUsed"), L10n::key("settings.sort.created") });
    if (key == settings_key::appLanguage) {
        std::vector<ChoiceOption> out { { "", L10n::lookup("settings.language.system") } };
        for (const std::string& code : L10n::languages())
            out.push_back({ code, L10n::nativeName(code) });
        return out;
    }
    return {};
}

std::string SettingsWindowModel::choice(std::string_view key) const
{
    if (key == settings_key::popupPosition)
        return std::string(rawValue(m_settings.popupPosition()));
    if (key == settings_key::multiPasteSeparator)
        return std::string(rawValue(m_settings.multiSeparator()));
    if (key == settings_key::sortOrder)
        return std::string(rawValue(m_settings.sortOrder()));
    if (key == settings_key::appLanguage) {
        // A code that is not offered counts as the system language, as the lookup does.
        const std::string stored
            = m_defaults.string(settings_key::appLanguage).value_or(std::string());
        return L10n::isOffered(stored) ? stored : std::string();
    }
    return {};
}

void SettingsWindowModel::setChoice(std::string_view key, std::string_view value)
{
    // The offered list doubles as the check. An unknown key has no options, and none_of is true
    // for an empty range, so nothing is written for it.
    const auto options = choices(key);
    if (std::none_of(options.begin(), options.end(),
            [value](const ChoiceOption& option) { return option.value == value; }))
        return;
    if (m_defaults.string(std::string(key)) == value)
        return;
    m_defaults.setValue(std::string(key), std::string(value));
}

bool SettingsWindowModel::kindEnabled(ClipKind kind) const
{
    const auto raw = m_defaults.string(settings_key::enabledKinds);
    // Absent (or not text): every kind is recorded, as capture reads it.
    return !raw || Settings::kinds(*raw).contains(kind);
}

void SettingsWindowModel::setKindEnabled(ClipKind kind, bool on)
{
    const auto raw = m_defaults.string(settings_key::enabledKinds);
    // With nothing stored, editing starts from these six, so switching image off leaves the other
    // five. A kind missing from this list would be dropped by the first edit.
    std::set<ClipKind> kinds = raw
        ? Settings::kinds(*raw)
        : std::set<ClipKind> { ClipKind::text, ClipKind::rich, ClipKind::pdf, ClipKind::files,
              ClipKind::url, ClipKind::image };
    if (on)
        kinds.insert(kind);
    else
        kinds.erase(kind);
    const std::string text = Settings::raw(kinds);
    if (raw != text)
        m_defaults.setValue(settings_key::enabledKinds, text);
}

std::vector<std::string> SettingsWindowModel::apps(std::string_view key) const
{
    if (!isListKey(key))
        return {};
    const auto ids
        = Settings::parseBundleIDs(m_defaults.string(std::string(key)).value_or(std::string()));
    return { ids.begin(), ids.end() };
}

void SettingsWindowModel::addApp(std::string_view key, std::string_view identifier)
{
    if (!isListKey(key))
        return;
    const auto current = m_defaults.string(std::string(key)).value_or(std::string());
    // Settings edits the list as text; a result equal to the stored text causes no write.
    const std::string updated = Settings::adding(identifier, current);
    if (updated != current)
        m_defaults.setValue(std::string(key), updated);
}

void SettingsWindowModel::removeApp(std::string_view key, std::string_view identifier)
{
    if (!isListKey(key))
        return;
    const auto current = m_defaults.string(std::string(key)).value_or(std::string());
    const std::string updated = Settings::removing(identifier, current);
    if (updated != current)
        m_defaults.setValue(std::string(key), updated);
}

bool SettingsWindowModel::launchAtLogin() const
{
    return m_loginItem && m_loginItem->isEnabled();
}

// Nothing is written to the store here, so the change signal is emitted directly. Without a login
// item the result is false and no signal follows.
bool SettingsWindowModel::setLaunchAtLogin(bool on)
{
    if (!m_loginItem)
        return false;
    const bool state = LaunchAtLogin { *m_loginItem }.set(on);
    // The switch shows what the service reports, also when that is not what was asked for.
    changed.emit();
    return state;
}

bool SettingsWindowModel::automaticUpdateChecks() const
{
    return m_updates && m_updates->automaticallyChecksForUpdates();
}

void SettingsWindowModel::setAutomaticUpdateChecks(bool on)
{
    // Forwarded only on a real difference; unlike the login switch, this emits no change signal.
    if (m_updates && m_updates->automaticallyChecksForUpdates() != on)
        m_updates->setAutomaticallyChecksForUpdates(on);
}

void SettingsWindowModel::checkForUpdates()
{
    if (m_updates)
        m_updates->checkForUpdates();
}

} // namespace wf

/*
 * Converts settings tabs to and from their raw strings and moves the router's selection.
 */
#include "core/ui/settings_router.h"

namespace wf {

std::string_view rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::display:
        return "display";
    case SettingsTab::formats:
        return "formats";
    case SettingsTab::ignored:
        return "ignored";
    case SettingsTab::shortcut:
        return "shortcut";
    }
    // Reached only by a value outside the enumerators, which then counts as general.
    return "general";
}

std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw)
{
    for (const SettingsTab tab : kSettingsTabs) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

std::string_view settingsTabNames()
{
    return "general, display, formats, ignored, shortcut";
}

void SettingsRouter::select(SettingsTab tab)
{
    if (tab == m_selected)
        return;
    // Stored before the signal, so a listener that calls selected() reads the new tab.
    m_selected = tab;
    changed.emit();
}

} // namespace wf

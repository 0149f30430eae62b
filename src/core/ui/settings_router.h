#pragma once

// The tabs of the settings window and the one place that remembers which of them is shown.

#include "core/base/signal.h"

#include <array>
#include <optional>
#include <string_view>

namespace wf {

// The settings window's tabs, in the order the window shows them. Stored and named on the bus
// and the command line by their raw strings: "general", "display", "formats", "ignored",
// "shortcut".
enum class SettingsTab { general, display, formats, ignored, shortcut };

inline constexpr std::array<SettingsTab, 5> kSettingsTabs { SettingsTab::general,
    SettingsTab::display, SettingsTab::formats, SettingsTab::ignored, SettingsTab::shortcut };

std::string_view rawValue(SettingsTab tab);
// The tab named exactly `raw` (case-sensitive), or nullopt.
std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw);
// "general, display, formats, ignored, shortcut": for error messages and help texts.
std::string_view settingsTabNames();

// The selected tab of the settings window. It outlives the window, so a closed and reopened
// window shows the tab it showed last. Main thread.
class SettingsRouter {
public:
    SettingsTab selected() const { return m_selected; }
    // Selects `tab`; `changed` is emitted only when the selection moves.
    void select(SettingsTab tab);

    Signal<> changed;

private:
    SettingsTab m_selected = SettingsTab::general;
};

} // namespace wf

/*
 * Maps permission and pause state to one badge; the order of the tests sets precedence.
 */
#include "core/app/menu_bar_icon.h"

namespace wf::MenuBarIcon {

Style style(bool permissionMissing, const std::optional<RecordingPause>& pause)
{
    if (permissionMissing)
        return Style::warning;
    return pause ? Style::paused : Style::normal;
}

} // namespace wf::MenuBarIcon

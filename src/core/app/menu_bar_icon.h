#pragma once

// Which badge the tray icon wears. The drawing itself belongs to the platform layer.

#include "core/history/clip_item.h" // RecordingPause

#include <optional>

namespace wf::MenuBarIcon {

// The icon's states: a plain clipboard, a dot badge (a permission is missing) or a pause badge.
enum class Style { normal, warning, paused };

// `warning` while a permission is missing (it outranks a pause: without the permissions the
// picker cannot open, which matters more than recording being off); else `paused` while there is
// a recording pause, manual or timed; else `normal`. Pure.
Style style(bool permissionMissing, const std::optional<RecordingPause>& pause);

} // namespace wf::MenuBarIcon

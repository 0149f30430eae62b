#pragma once

// The offer to move a portable bundle that runs from the Downloads or desktop folder, or from a
// removable drive, into ~/Applications/Wrenfold.

#include <filesystem>
#include <optional>

namespace wf {

class DefaultsStore;

namespace MoveToApplications {

// Runs once per launch, before the rest of the start-up. Does nothing (nullopt) when
// "moveToApplications.suppressed" is true, when `program` is not part of a bundle, or when the
// bundle's place calls for no offer (InstallLocation::evaluate). Otherwise asks, in a modal
// message box with a "Don't ask again" check box (stored whichever button is pressed). On
// consent: copies the bundle to ~/Applications/Wrenfold (an older copy there goes to the trash
// first), adds its launcher to the application menu, points an autostart entry at the new copy,
// and puts the started copy in the trash when it came from the Downloads or desktop folder (a
// removable drive is left as it is, and not unmounted); gives the new program, which the caller
// starts before it quits. On failure: logs "move to Applications failed: <case>", says so in a
// warning box, opens ~/Applications and the started copy's folder in the file manager so the
// user can move it by hand, and gives nullopt (the launch goes on from here). Main thread, with
// a QApplication.
std::optional<std::filesystem::path> offerIfNeeded(
    const std::filesystem::path& program, DefaultsStore& defaults);

} // namespace MoveToApplications

} // namespace wf

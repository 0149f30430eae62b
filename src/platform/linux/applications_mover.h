#pragma once

// The file work of the offer to move a portable bundle into ~/Applications: copying it there,
// the trash, the launcher entry, and the user's folders the location rules compare against.

#include "core/base/result.h"
#include "core/install/install_location.h"

#include <filesystem>

namespace wf {

class ApplicationsMover {
public:
    enum class Failure {
        replaceFailed, // an older copy at the destination could not be put in the trash
        copyFailed, // the copy itself failed (nothing is left half-copied at the destination)
    };

    // Copies into `destination` (normally InstallLocation::destination(home)).
    explicit ApplicationsMover(std::filesystem::path destination);

    // Copies the bundle folder `source` to the destination and gives the destination. Whatever
    // is at the destination first goes to the desktop's trash; if that fails, replaceFailed and
    // nothing is copied. The copy is made beside the destination under a temporary name and
    // renamed into place, so a failed copy (copyFailed) leaves no partial bundle. Symbolic links
    // are copied as links. Main thread.
    Result<std::filesystem::path> copy(const std::filesystem::path& source) const;

    // Writes the launcher entry for the moved bundle into `applicationsFolder` (normally
    // ~/.local/share/applications), so that it shows in the desktop's application menu.
    static Result<void> addLauncher(
        const std::filesystem::path& bundle, const std::filesystem::path& applicationsFolder);

    // Puts `path` in the desktop's trash (the freedesktop trash of its volume). False on failure.
    static bool moveToTrash(const std::filesystem::path& path);

    // The user's folders as the desktop names them (XDG user-dirs, so "Téléchargements" or
    // "Schreibtisch"), with symbolic links resolved, and the login name. Main thread, after the
    // QCoreApplication exists.
    static InstallLocation::Places userPlaces();
    // $XDG_DATA_HOME/applications (or ~/.local/share/applications).
    static std::filesystem::path applicationsFolder();

    static const char* name(Failure failure);

private:
    std::filesystem::path m_destination;
};

} // namespace wf

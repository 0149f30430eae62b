/*
 * Installs a bundle at a destination for the user, adds its launcher, and reports the user's
 * folders. The copy first moves whatever holds the destination to the trash, then builds the new
 * bundle under a temporary name and renames it into place. The launcher is a separate step that
 * takes the bundle's path, so it belongs after a successful copy. Failures come back as results,
 * not exceptions, where the file system calls take an error code.
 */
#include "platform/linux/applications_mover.h"

#include "core/base/atomic_file.h"
#include "core/install/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace wf {

namespace {

// Follows symbolic links in the part of the path that exists and keeps the rest; if that fails,
// the path is returned as given.
std::filesystem::path resolved(const QString& path)
{
    if (path.isEmpty())
        return {};
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path.toStdString(), error);
    return error ? std::filesystem::path(path.toStdString()) : canonical;
}

} // namespace

ApplicationsMover::ApplicationsMover(std::filesystem::path destination)
    : m_destination(std::move(destination))
{ }

const char* ApplicationsMover::name(Failure failure)
{
    return failure == Failure::replaceFailed ? "replaceFailed" : "copyFailed";
}

bool ApplicationsMover::moveToTrash(const std::filesystem::path& path)
{
    // WORKAROUND: Qt 6.4 makes the home trash with mkdir, not mkpath, and when that fails (a new
    // account without ~/.local/share, or a Trash that is not a folder) it goes on with an empty
    // trash path and moves the item into "files" under the current folder. The home trash is
    // therefore made here first, and without it nothing is moved.
    const auto trash
        = std::filesystem::path(
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString())
        / "Trash";
    std::error_code error;
    std::filesystem::create_directories(trash, error);
    // This test decides, not the error of the call before: an existing folder is fine, a plain
    // file of that name is not.
    if (!std::filesystem::is_directory(trash, error))
        return false;
    std::filesystem::permissions(
        trash, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, error);
    return QFile::moveToTrash(QString::fromStdString(path.string()));
}

Result<std::filesystem::path> ApplicationsMover::copy(const std::filesystem::path& source) const
{
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link also counts as occupying the
    // destination. The name must be free for the rename below.
    if (std::filesystem::symlink_status(m_destination, error).type()
            != std::filesystem::file_type::not_found
        && !moveToTrash(m_destination))
        return Error { name(Failure::replaceFailed) };

    const auto parent = m_destination.parent_path();
    // A hidden sibling, such as ".Wrenfold.partial" for "Wrenfold". Being in the same folder lets
    // the rename put the complete bundle in place in one step.
    const auto partial = parent / ("." + m_destination.filename().string() + ".partial");
    std::filesystem::create_directories(parent, error);
    // Leftovers of an interrupted copy would otherwise mix with the new files.
    std::filesystem::remove_all(partial, error);
    // Only the copy and the rename decide the outcome; a parent folder that could not be made
    // shows up as a failed copy.
    error.clear();
    std::filesystem::copy(source, partial,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
        error);
    if (!error)
        std::filesystem::rename(partial, m_destination, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove_all(partial, ignored);
        return Error { name(Failure::copyFailed) };
    }
    return m_destination;
}

Result<void> ApplicationsMover::addLauncher(
    const std::filesystem::path& bundle, const std::filesystem::path& applicationsFolder)
{
    const auto icon = bundle / "share" / "icons" / "hicolor" / "scalable" / "apps"
        / "app.wrenfold.Wrenfold.svg";
    // Built before anything is written, so a path that does not fit into an entry leaves no folder
    // behind.
    const auto entry = DesktopEntry::launcherEntry(bundle / "bin" / "wrenfold", icon);
    if (!entry)
        return Error { "the bundle's path cannot be written into a desktop entry" };
    std::error_code error;
    std::filesystem::create_directories(applicationsFolder, error);
    if (error)
        return Error { "cannot create " + applicationsFolder.string() + ": " + error.message() };
    return writeFileAtomically(applicationsFolder / DesktopEntry::kFileName, *entry, 0644);
}

InstallLocation::Places ApplicationsMover::userPlaces()
{
    InstallLocation::Places places;
    places.home = resolved(QDir::homePath());
    places.downloads = resolved(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    places.desktop = resolved(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    // The account database comes first; USER is only the fallback, as the environment can differ
    // from the real account.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        places.user = entry->pw_name;
    else if (const char* user = std::getenv("USER"))
        places.user = user;
    return places;
}

std::filesystem::path ApplicationsMover::applicationsFolder()
{
    return resolved(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        / "applications";
}

} // namespace wf

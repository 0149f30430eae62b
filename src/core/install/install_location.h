#pragma once

// Where a running copy of Wrenfold lives, and whether to offer moving it into the user's
// applications folder. Only the portable bundle (a folder holding bin/wrenfold and
// share/wrenfold) is ever moved; a copy installed by the package, one built from source and one
// already in ~/Applications stay where they are.

#include <filesystem>
#include <optional>
#include <string>

namespace wf::InstallLocation {

// Where a bundle that should move was found, in the order the rules test them.
enum class Source {
    removableMedia, // under /media/<user>/ or /run/media/<user>/ (a USB stick, a card)
    downloads, // in the user's download folder (its XDG user-dirs name: "Téléchargements" …)
    desktop, // on the user's desktop folder (likewise)
};

// The user's folders the rules compare against, as absolute paths with symbolic links resolved.
struct Places {
    std::filesystem::path home;
    std::filesystem::path downloads; // empty when the user has none
    std::filesystem::path desktop; // empty when the user has none
    std::string user; // the login name, for the removable-media folders
};

// The verdict on the bundle folder `bundle`: a Source to offer the move, or nullopt to stay.
// In this order: under /usr/ (installed by the package or by hand) → stay; under
// <home>/Applications/ → stay; under /media/<user>/ or /run/media/<user>/ → removableMedia; in
// the download folder → downloads; in the desktop folder → desktop; anything else → stay. A
// download or desktop folder that is the home folder itself or "/" (what user-dirs writes for a
// folder the user switched off) counts as none. Paths are compared by whole components after
// "." and ".." are resolved. Pure.
std::optional<Source> evaluate(const std::filesystem::path& bundle, const Places& places);

// The bundle folder an executable belongs to: the parent of its "bin" folder when that parent
// also holds share/wrenfold/resources; nullopt otherwise (a build folder, a loose binary).
// Reads the file system only to test that folder.
std::optional<std::filesystem::path> bundleRoot(const std::filesystem::path& executable);

// True for an executable under /usr/: installed by the package (or at least by the system's
// rules), so updates come from the package manager. Pure.
bool isPackaged(const std::filesystem::path& executable);

// The folder a moved bundle lives in: <home>/Applications/Wrenfold. Pure.
std::filesystem::path destination(const std::filesystem::path& home);

// True when `path` is `folder` or lies inside it, by whole components. Pure.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);

} // namespace wf::InstallLocation

/*
 * Classifies a bundle's folder by comparing paths, and derives the bundle root and the move
 * target. evaluate returns at its first matching rule, so the two stay rules at the top win over
 * those that offer a move. Comparisons are lexical and follow no symbolic links, so callers must
 * pass resolved paths. Only bundleRoot reads the disk.
 */
#include "core/install/install_location.h"

namespace wf::InstallLocation {

namespace {

std::filesystem::path normal(const std::filesystem::path& path)
{
    auto result = path.lexically_normal();
    // "/a/b/" and "/a/b" are the same folder.
    if (!result.has_filename() && result.has_parent_path() && result != result.root_path())
        result = result.parent_path();
    return result;
}

// A user folder that is usable as a place of its own: absolute, not the root, not the home.
bool isOwnFolder(const std::filesystem::path& folder, const std::filesystem::path& home)
{
    // Without these tests, a download folder set to the home would claim nearly every copy the
    // user keeps there.
    return folder.is_absolute() && normal(folder) != normal(folder).root_path()
        && normal(folder) != normal(home);
}

} // namespace

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    const auto p = normal(path);
    const auto f = normal(folder);
    if (f.empty() || !p.is_absolute() || !f.is_absolute())
        return false;
    auto pi = p.begin();
    // Compares component by component, so "/usrlocal/x" is not inside "/usr". A path equal to the
    // folder passes the whole loop and counts as inside.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (pi == p.end() || *pi != *fi)
            return false;
    }
    return true;
}

std::optional<Source> evaluate(const std::filesystem::path& bundle, const Places& places)
{
    const auto path = normal(bundle);
    if (isInside(path, "/usr"))
        return std::nullopt;
    if (!places.home.empty() && isInside(path, normal(places.home) / "Applications"))
        return std::nullopt;
    // The name must form exactly one path component. With ".." the folder "/media/.." would
    // normalize to "/" and contain every absolute path; an empty name would match all of "/media".
    if (!places.user.empty() && places.user.find('/') == std::string::npos && places.user != "."
        && places.user != "..") {
        if (isInside(path, std::filesystem::path("/media") / places.user)
            || isInside(path, std::filesystem::path("/run/media") / places.user))
            return Source::removableMedia;
    }
    if (isOwnFolder(places.downloads, places.home) && isInside(path, places.downloads))
        return Source::downloads;
    if (isOwnFolder(places.desktop, places.home) && isInside(path, places.desktop))
        return Source::desktop;
    return std::nullopt;
}

std::optional<std::filesystem::path> bundleRoot(const std::filesystem::path& executable)
{
    const auto bin = normal(executable).parent_path();
    if (bin.filename() != "bin")
        return std::nullopt;
    const auto root = bin.parent_path();
    // With an error code, a folder that is absent or cannot be read gives nullopt instead of an
    // exception.
    std::error_code error;
    if (!std::filesystem::is_directory(root / "share" / "wrenfold" / "resources", error))
        return std::nullopt;
    return root;
}

bool isPackaged(const std::filesystem::path& executable)
{
    return isInside(executable, "/usr");
}

std::filesystem::path destination(const std::filesystem::path& home)
{
    // Only joins the path; the folder is neither created nor checked here.
    return normal(home) / "Applications" / "Wrenfold";
}

} // namespace wf::InstallLocation

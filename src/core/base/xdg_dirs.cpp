/*
 * Works out the base folders from environment variables, with fixed fallbacks below the home
 * folder. Each function asks the Environment it is given, so a lookup and its fallback see the
 * same source of variables. The application folders are built on dataHome() and configHome(),
 * which turn to homeFolder() only when their own variable is not usable. Nothing here creates a
 * folder or checks that one exists.
 */
#include "core/base/xdg_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace wf::xdg {

namespace fs = std::filesystem;

namespace {

// The variable's value when it is an absolute path.
std::optional<fs::path> absolute(const Environment& environment, const char* name)
{
    const auto value = environment(name);
    if (!value || value->empty() || value->front() != '/')
        return std::nullopt;
    return fs::path(*value);
}

} // namespace

Environment processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value)
            return std::nullopt;
        // Copied at once, because the text getenv points to may change with a later change of the
        // environment.
        return std::string(value);
    };
}

fs::path homeFolder(const Environment& environment)
{
    if (auto home = absolute(environment, "HOME"))
        return *home;
    // getpwuid_r: another thread may use the password database at the same time.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    passwd entry {};
    passwd* found = nullptr;
    // A user without an entry gives a return value of 0 with found left null, so both are tested.
    // pw_dir points into buffer, and the returned path copies it before buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
        && found->pw_dir && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);
    return fs::path("/nonexistent");
}

fs::path dataHome(const Environment& environment)
{
    if (auto dir = absolute(environment, "XDG_DATA_HOME"))
        return *dir;
    return homeFolder(environment) / ".local" / "share";
}

fs::path configHome(const Environment& environment)
{
    if (auto dir = absolute(environment, "XDG_CONFIG_HOME"))
        return *dir;
    return homeFolder(environment) / ".config";
}

std::vector<fs::path> dataDirs(const Environment& environment)
{
    std::vector<fs::path> dirs;
    if (const auto list = environment("XDG_DATA_DIRS")) {
        std::size_t start = 0;
        // "/a::b:/c" gives /a and /c: the empty piece and the relative b are dropped. The last
        // piece ends at size(), which puts start one past it and ends the loop.
        while (start <= list->size()) {
            const std::size_t end = std::min(list->find(':', start), list->size());
            const std::string piece = list->substr(start, end - start);
            if (!piece.empty() && piece.front() == '/')
                dirs.emplace_back(piece);
            start = end + 1;
        }
    }
    // Also reached when the variable is set but holds no absolute entry.
    if (dirs.empty())
        dirs = { "/usr/local/share", "/usr/share" };
    return dirs;
}

std::optional<fs::path> runtimeDir(const Environment& environment)
{
    return absolute(environment, "XDG_RUNTIME_DIR");
}

fs::path applicationDataFolder(const Environment& environment)
{
    return dataHome(environment) / kApplicationId;
}

fs::path applicationConfigFolder(const Environment& environment)
{
    return configHome(environment) / kApplicationId;
}

} // namespace wf::xdg

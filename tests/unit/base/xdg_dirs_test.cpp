/*
 * Checks how the XDG folders are worked out from environment variables, including the fallbacks
 * when a value is missing, empty or relative. The lookup is passed in as a function, so the cases
 * run against small maps and leave the real environment of the test process alone. Only the last
 * fallback, the account's home folder, depends on the machine.
 */
#include "core/base/xdg_dirs.h"

#include <gtest/gtest.h>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

xdg::Environment env(std::map<std::string, std::string> values)
{
    // The map is moved into the closure, so the lookup stays usable after `env` returns. An absent
    // name gives no value, while a variable set to "" gives an empty string; the cases below need
    // both.
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    };
}

fs::path accountHome()
{
    // `getpwuid` returns null when the user id has no entry, as can happen in a container. Its
    // result lives in storage that later calls may overwrite, so the path is copied out at once.
    const passwd* entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? fs::path(entry->pw_dir) : fs::path("/nonexistent");
}

TEST(XdgDirs, BaseFoldersFollowTheVariablesAndIgnoreRelativeOrEmptyOnes)
{
    struct Case {
        std::map<std::string, std::string> vars;
        fs::path data, config;
    };
    const Case cases[] = {
        { { { "XDG_DATA_HOME", "/d" }, { "XDG_CONFIG_HOME", "/c" }, { "HOME", "/h" } }, "/d",
            "/c" },
        { { { "HOME", "/h" } }, "/h/.local/share", "/h/.config" },
        { { { "XDG_DATA_HOME", "" }, { "XDG_CONFIG_HOME", "" }, { "HOME", "/h" } },
            "/h/.local/share", "/h/.config" },
        // A relative value would put the files in whatever folder the program was started from.
        { { { "XDG_DATA_HOME", "rel/data" }, { "XDG_CONFIG_HOME", "./conf" }, { "HOME", "/h" } },
            "/h/.local/share", "/h/.config" },
        // Without a usable HOME the account's home folder from the password database is used.
        { { { "XDG_DATA_HOME", "rel" } }, accountHome() / ".local/share",
            accountHome() / ".config" },
        { { { "HOME", "" } }, accountHome() / ".local/share", accountHome() / ".config" },
        { { { "HOME", "relative-home" } }, accountHome() / ".local/share",
            accountHome() / ".config" },
    };
    for (const Case& c : cases) {
        const auto e = env(c.vars);
        SCOPED_TRACE(c.data.string());
        EXPECT_EQ(xdg::dataHome(e), c.data);
        EXPECT_EQ(xdg::configHome(e), c.config);
        EXPECT_TRUE(xdg::dataHome(e).is_absolute());
        EXPECT_EQ(xdg::applicationDataFolder(e), c.data / "app.wrenfold.Wrenfold");
        EXPECT_EQ(xdg::applicationConfigFolder(e), c.config / "app.wrenfold.Wrenfold");
    }
}

TEST(XdgDirs, DataDirsKeepTheAbsoluteEntriesInOrderElseTheDefaults)
{
    // The empty piece between the two colons and the relative "rel" are dropped. The trailing
    // slash of the last entry is kept, and it matters here because `fs::path` compares
    // "/usr/share/" and "/usr/share" as different.
    EXPECT_EQ(xdg::dataDirs(env({ { "XDG_DATA_DIRS", "/opt/share::rel:/usr/share/" } })),
        (std::vector<fs::path> { "/opt/share", "/usr/share/" }));
    const std::vector<fs::path> defaults { "/usr/local/share", "/usr/share" };
    EXPECT_EQ(xdg::dataDirs(env({})), defaults);
    // A list with no usable entry counts as no list at all.
    EXPECT_EQ(xdg::dataDirs(env({ { "XDG_DATA_DIRS", "rel:other" } })), defaults);
}

TEST(XdgDirs, RuntimeDirOnlyWhenAbsolute)
{
    EXPECT_EQ(xdg::runtimeDir(env({ { "XDG_RUNTIME_DIR", "/run/user/1000" } })),
        fs::path("/run/user/1000"));
    // Unlike the other folders this one has no fallback: a relative value gives the same empty
    // result as a missing one.
    EXPECT_EQ(xdg::runtimeDir(env({ { "XDG_RUNTIME_DIR", "run" } })), std::nullopt);
    EXPECT_EQ(xdg::runtimeDir(env({})), std::nullopt);
}

} // namespace
} // namespace wf

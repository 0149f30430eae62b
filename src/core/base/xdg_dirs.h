#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The one place that decides where the program's files live, after the XDG base directory rules:
// a variable that is unset, empty or not an absolute path is ignored (so nothing ever lands in
// the working directory), and the home folder comes from HOME or else the password database.
// The environment is passed in so the rules can be tested; by default it is the process's.
// Every result is an absolute path. Pure apart from reading the environment and, only when HOME
// is not usable, the password database; any thread, as long as nobody calls setenv meanwhile.
namespace wf::xdg {

// Reads an environment variable; nullopt when unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
// The process environment (getenv).
Environment processEnvironment();

// The application's folder name under each base folder.
inline constexpr const char* kApplicationId = "app.wrenfold.Wrenfold";

// $HOME when absolute, else the account's home folder from the password database, else
// "/nonexistent" (the conventional home of accounts without one: nothing can be written there,
// so a save fails with a logged error instead of writing somewhere unexpected).
std::filesystem::path homeFolder(const Environment& environment = processEnvironment());

// $XDG_DATA_HOME, else <home>/.local/share.
std::filesystem::path dataHome(const Environment& environment = processEnvironment());
// $XDG_CONFIG_HOME, else <home>/.config.
std::filesystem::path configHome(const Environment& environment = processEnvironment());
// The absolute entries of $XDG_DATA_DIRS in order, else /usr/local/share and /usr/share.
std::vector<std::filesystem::path> dataDirs(const Environment& environment = processEnvironment());
// $XDG_RUNTIME_DIR; nullopt when it is not set to an absolute path (the rules then leave the
// choice of a replacement to the program).
std::optional<std::filesystem::path> runtimeDir(
    const Environment& environment = processEnvironment());

// dataHome()/app.wrenfold.Wrenfold: the history and the snippets.
std::filesystem::path applicationDataFolder(const Environment& environment = processEnvironment());
// configHome()/app.wrenfold.Wrenfold: the settings.
std::filesystem::path applicationConfigFolder(
    const Environment& environment = processEnvironment());

} // namespace wf::xdg

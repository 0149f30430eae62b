#pragma once

// Localized text: the interface languages, the lookup of a key in the effective language, format
// texts with arguments, and the native names of the languages. The table format, the placeholder
// syntax, the key forms the coverage test finds and the language resolution are described in
// docs/localization.md.

#include "core/config/strings_table.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wf {

class DefaultsStore;

namespace L10n {

// The interface languages that can be chosen, in the order the settings window offers them:
// "ja", "en", "zh-Hant", "ko", "de", "fr", "es".
const std::vector<std::string>& languages();
// True when `code` is exactly one of `languages()`.
bool isOffered(std::string_view code);
// The language used when nothing else fits.
inline constexpr const char* kFallbackLanguage = "en";

// The text of a key in the effective language; a key without a text gives the key itself.
// Replaceable (tests and previews set their own function; assign before other threads call
// it). The default reads "appLanguage" from the store given to `setDefaults` at every call,
// so a changed override applies to the next lookup. Any thread.
using LookupFunction = std::function<std::string(std::string_view key)>;
extern LookupFunction lookup;

// Marks a string literal as a localization key where it is stored for a later lookup, so the
// key coverage test finds it. Returns its argument.
constexpr std::string_view key(std::string_view k)
{
    return k;
}

// One argument of a format text: an integer (written in the language's digits and grouping)
// or a string (inserted as it is).
class FormatArg {
public:
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) FormatArg(T value)
        : m_value(static_cast<std::int64_t>(value))
    { }
    FormatArg(std::string value)
        : m_value(std::move(value))
    { }
    FormatArg(std::string_view value)
        : m_value(std::string(value))
    { }
    FormatArg(const char* value)
        : m_value(std::string(value))
    { }

    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&m_value); }
    const std::string* string() const { return std::get_if<std::string>(&m_value); }

private:
    std::variant<std::int64_t, std::string> m_value;
};

// The format text of `key` (through `lookup`) with its placeholders replaced by `args`, in
// the effective language. Never fails: a malformed placeholder or one without an argument is
// shown as written. Any thread.
std::string format(std::string_view key, std::initializer_list<FormatArg> args);

// `pattern` with its placeholders replaced, integers and plural choices in `language` (a code
// of `languages()` or any BCP 47 tag). Pure; any thread.
std::string formatPattern(
    std::string_view pattern, std::span<const FormatArg> args, const std::string& language);

// How a format text uses its arguments: the indices it refers to, and for each whether it is
// used as a plural selector (which needs an integer).
struct PatternArguments {
    std::map<int, bool> indices; // index → used as plural selector
    friend bool operator==(const PatternArguments&, const PatternArguments&) = default;
};
// The arguments of a format text, or an error for a placeholder begun but malformed (a `{`
// followed by a digit that does not form `{N}` or a plural with an `other` branch). Pure.
Result<PatternArguments> patternArguments(std::string_view pattern);

// The name of the language in its own language, capitalised by its own rules ("de" →
// "Deutsch", "fr" → "Français"); the code itself when ICU does not know the language. Pure.
std::string nativeName(std::string_view code);

// The effective language of the default lookup: the override when usable, else the system
// language. Any thread.
std::string currentLanguage();

// Gives the default lookup the store it reads "appLanguage" from (nullptr: no override). The
// store must outlive every later lookup or be reset to nullptr first. Called by the
// application's wiring.
void setDefaults(const DefaultsStore* defaults);

// Reads an environment variable (nullopt when unset).
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// The offered language a POSIX locale name or language tag stands for ("de_AT.UTF-8" → "de",
// "zh_TW" → "zh-Hant", "C" → "en"); nullopt when it names no offered language. Pure.
std::optional<std::string> offeredLanguage(std::string_view localeName);

// The system language among the offered ones for which `available` is true, from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG as gettext reads them; "en" when nothing fits. Pure.
std::string resolveSystemLanguage(
    const Environment& environment, const std::function<bool(const std::string&)>& available);

// The folder holding the <code>.lproj folders for this program (see docs/localization.md),
// or nullopt when none is found. Any thread.
std::optional<std::filesystem::path> locateResources();

// The folders `locateResources` tries, in order, for the program at `executable`: `override`
// (WRENFOLD_RESOURCES) when not empty; <dir>/../share/wrenfold/resources (installed under a
// prefix, or the portable bundle's bin/ and share/); <prefix>/share/wrenfold/resources for a
// program in <prefix>/libexec/<name>/; <dir>/resources; and `sourceResources`
// only when the program lies inside `buildTree`, so that an installed or bundled program never
// reads the tree it was built from. Pure.
std::vector<std::filesystem::path> resourceCandidates(const std::filesystem::path& executable,
    const std::string& override, const std::filesystem::path& sourceResources,
    const std::filesystem::path& buildTree);

// The path of a language's table inside a resource folder.
std::filesystem::path tablePath(const std::filesystem::path& resources, std::string_view code);

} // namespace L10n

// The engine behind the default lookup, separate so that tests build their own with a resource
// folder, a defaults store and an environment of their choice. Tables are read on first use and
// kept; an unreadable table is logged once as a warning and counts as absent. Thread-safe.
class Localizer {
public:
    // `defaults` may be null (no override) and must outlive the localizer or be reset with
    // `setDefaults(nullptr)` first.
    Localizer(std::filesystem::path resources, const DefaultsStore* defaults,
        L10n::Environment environment);

    // The text of `key` in `language()`; the key itself when that table lacks it.
    std::string lookup(std::string_view key) const;
    // The effective language: "appLanguage" when it is offered and its table is readable, else
    // `systemLanguage()`.
    std::string language() const;
    // The system language resolved from the environment among the readable tables, decided at the
    // first call.
    std::string systemLanguage() const;
    // The table of an offered language, or null when it is not offered, missing or unreadable.
    std::shared_ptr<const StringsTable> table(const std::string& code) const;

    void setDefaults(const DefaultsStore* defaults) { m_defaults.store(defaults); }

private:
    std::filesystem::path m_resources;
    std::atomic<const DefaultsStore*> m_defaults;
    L10n::Environment m_environment;
    mutable std::mutex m_mutex;
    mutable std::map<std::string, std::shared_ptr<const StringsTable>> m_tables;
    mutable std::once_flag m_systemOnce;
    mutable std::string m_systemLanguage;
};

} // namespace wf

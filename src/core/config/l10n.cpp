/*
 * Finds the resource folder, picks a language, looks texts up by key and fills in their
 * placeholders. format() fetches a pattern through the lookup variable and renders it with ICU
 * numbers and plural forms for the current language. Localizer chooses that language: a stored
 * override if its table loads, else the one worked out once from the locale variables. Tables are
 * loaded on first use and kept, and when nothing matches, the key itself is the text. The same
 * placeholder scanner serves rendering, which tolerates bad patterns, and patternArguments(),
 * which reports them.
 */
#include "core/config/l10n.h"

#include "core/config/defaults_store.h"
#include "core/config/log.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

namespace wf {

namespace L10n {

namespace {

constexpr const char* kOverrideKey = "appLanguage";
constexpr const char* kTableFile = "Localizable.strings";

Localizer& defaultLocalizer()
{
    // Built on the first call, which C++ makes safe between threads. Without a resource folder the
    // path is empty, and table() then gives null for every language.
    static Localizer localizer(locateResources().value_or(std::filesystem::path()), nullptr,
        [](const std::string& name) -> std::optional<std::string> {
            if (const char* value = std::getenv(name.c_str()))
                return std::string(value);
            return std::nullopt;
        });
    return localizer;
}

std::string defaultLookup(std::string_view key)
{
    return defaultLocalizer().lookup(key);
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::Locale icuLocale(const std::string& language)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(language, status);
    // An unusable tag falls back to the root locale, so formatting goes on with neutral rules.
    if (U_FAILURE(status) || locale.isBogus())
        return icu::Locale::getRoot();
    return locale;
}

// Writes the number with the locale's grouping: 1234567 is "1,234,567" in English and "1.234.567"
// in German. Without a formatter the plain digits are used.
std::string formatInteger(std::int64_t value, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> formatter(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !formatter)
        return std::to_string(value);
    icu::UnicodeString text;
    formatter->format(static_cast<int64_t>(value), text);
    return toUtf8(text);
}

// Gives the plural keyword for a number: in English 1 is "one" and 5 is "other", while Japanese
// has "other" for both.
std::string pluralCategory(std::int64_t value, const icu::Locale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale, status));
    if (U_FAILURE(status) || !rules)
        return "other";
    return toUtf8(rules->select(static_cast<double>(value)));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct Branch {
    std::string selector; // "one", "other", "=0" …
    // A view into the scanned pattern, so a Branch must not outlive the pattern's text.
    std::string_view body;
};

struct Placeholder {
    int index = 0;
    bool plural = false;
    std::vector<Branch> branches;
    std::size_t end = 0; // one past the closing brace
};

// The two failures differ for collect(): it skips a literal brace but reports a malformed
// placeholder. render() copies the brace in both cases.
enum class Scan { literal, placeholder, malformed };

// Reads the placeholder that may begin at pattern[pos] == '{'. A '{' not followed by a
// digit is literal text; one followed by a digit must form a whole placeholder.
Scan scanPlaceholder(std::string_view p, std::size_t pos, Placeholder& out)
{
    std::size_t i = pos + 1;
    auto skip = [&] {
        while (i < p.size() && isSpace(p[i]))
            ++i;
    };
    skip();
    if (i >= p.size() || !isDigit(p[i]))
        return Scan::literal;
    int index = 0;
    int digits = 0;
    while (i < p.size() && isDigit(p[i])) {
        // At most six digits, which keeps index far from overflowing an int.
        if (++digits > 6)
            return Scan::malformed;
        index = index * 10 + (p[i] - '0');
        ++i;
    }
    // Reset only once a digit was seen; for a literal brace the caller's object is left alone.
    out = Placeholder {};
    out.index = index;
    skip();
    if (i < p.size() && p[i] == '}') {
        out.end = i + 1;
        return Scan::placeholder;
    }
    if (i >= p.size() || p[i] != ',')
        return Scan::malformed;
    ++i;
    skip();
    // i is at most p.size() here, so substr cannot throw; a short rest simply fails to match.
    if (p.substr(i, 6) != "plural")
        return Scan::malformed;
    i += 6;
    skip();
    if (i >= p.size() || p[i] != ',')
        return Scan::malformed;
    ++i;
    out.plural = true;
    bool hasOther = false;
    for (;;) {
        skip();
        if (i >= p.size())
            return Scan::malformed;
        if (p[i] == '}') {
            out.end = i + 1;
            // An "other" branch is required because render() falls back to it when no other
            // selector fits.
            return hasOther ? Scan::placeholder : Scan::malformed;
        }
        std::string selector;
        if (p[i] == '=') {
            selector.push_back('=');
            ++i;
            while (i < p.size() && isDigit(p[i]))
                selector.push_back(p[i++]);
            // A lone "=" without digits is no selector. The digits are kept as text, so "=01" does
            // not match the number 1.
            if (selector.size() == 1)
                return Scan::malformed;
        } else {
            while (i < p.size() && p[i] >= 'a' && p[i] <= 'z')
                selector.push_back(p[i++]);
            static const std::set<std::string> categories
                = { "zero", "one", "two", "few", "many", "other" };
            if (!categories.contains(selector))
                return Scan::malformed;
        }
        skip();
        if (i >= p.size() || p[i] != '{')
            return Scan::malformed;
        const std::size_t bodyStart = ++i;
        // Counts nested braces to find the end of the body. In "one {{0} file}" depth goes from 1
        // to 2 at the inner brace, back to 1 after the 0, and reaches 0 at the last brace, leaving
        // the body "{0} file".
        int depth = 1;
        while (i < p.size()) {
            if (p[i] == '{')
                ++depth;
            else if (p[i] == '}' && --depth == 0)
                break;
            ++i;
        }
        if (i >= p.size())
            return Scan::malformed;
        hasOther = hasOther || selector == "other";
        out.branches.push_back({ selector, p.substr(bodyStart, i - bodyStart) });
        ++i;
    }
}

// Appends the pattern to out with its placeholders filled in, calling itself for the chosen plural
// branch. With "{0, plural, =0 {none} one {# file} other {# files}}" in English, 0 gives "none", 1
// gives "1 file" and 1200 gives "1,200 files".
void render(std::string_view p, std::span<const FormatArg> args, const icu::Locale& locale,
    const std::string* hash, std::string& out)
{
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        // hash is null outside a plural branch, so a '#' there is ordinary text. In nested plurals
        // it stands for the innermost one's argument.
        if (c == '#' && hash) {
            out += *hash;
            ++i;
            continue;
        }
        Placeholder ph;
        // A brace that starts no usable placeholder is copied and scanning goes on behind it, so
        // "{3}" with one argument appears as "{3}" instead of failing.
        if (c != '{' || scanPlaceholder(p, i, ph) != Scan::placeholder
            || ph.index >= static_cast<int>(args.size())) {
            out.push_back(c);
            ++i;
            continue;
        }
        const FormatArg& arg = args[static_cast<std::size_t>(ph.index)];
        const std::string text
            = arg.integer() ? formatInteger(*arg.integer(), locale) : *arg.string();
        if (!ph.plural) {
            out += text;
        } else {
            // A string argument has no plural category and takes the "other" branch.
            std::string wanted = "other";
            if (arg.integer()) {
                // An exact match wins over the category, so "=1" is preferred to "one". The
                // scanner accepts only digits after "=", so a negative number is decided by its
                // category.
                const std::string exact = "=" + std::to_string(*arg.integer());
                const std::string category = pluralCategory(*arg.integer(), locale);
                const bool hasExact = std::any_of(ph.branches.begin(), ph.branches.end(),
                    [&](const Branch& b) { return b.selector == exact; });
                const bool hasCategory = std::any_of(ph.branches.begin(), ph.branches.end(),
                    [&](const Branch& b) { return b.selector == category; });
                wanted = hasExact ? exact : hasCategory ? category : "other";
            }
            for (const Branch& branch : ph.branches) {
                if (branch.selector == wanted) {
                    render(branch.body, args, locale, &text, out);
                    // The first branch with the selector is used; a repeated one has no effect.
                    break;
                }
            }
        }
        i = ph.end;
    }
}

// Walks a pattern and its plural branches, recording each argument index, and stops at the first
// malformed placeholder. A position reported from a nested call counts from the start of that
// branch's body.
std::optional<Error> collect(std::string_view p, PatternArguments& into)
{
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '{')
            continue;
        Placeholder ph;
        switch (scanPlaceholder(p, i, ph)) {
        case Scan::literal:
            continue;
        case Scan::malformed:
            return Error { "malformed placeholder at byte " + std::to_string(i) };
        case Scan::placeholder:
            break;
        }
        // Stays true once the index has been used as a plural, whatever the order: "{0} {0,
        // plural, other {x}}" records index 0 as plural.
        into.indices[ph.index] = into.indices[ph.index] || ph.plural;
        for (const Branch& branch : ph.branches) {
            if (auto error = collect(branch.body, into))
                return error;
        }
        // One less than the end, because the loop adds one.
        i = ph.end - 1;
    }
    return std::nullopt;
}

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isCLocale(std::string_view name)
{
    // Drops the encoding and modifier, so "C.UTF-8" counts as C.
    name = name.substr(0, name.find_first_of(".@"));
    return name == "C" || name == "POSIX";
}

} // namespace

// format() calls through this variable, so assigning another function changes where its patterns
// come from. Number and plural rules still follow currentLanguage().
LookupFunction lookup = defaultLookup;

const std::vector<std::string>& languages()
{
    // The spelling matters: these codes are compared exactly and name the table folders, so
    // "zh-hant" is not offered.
    static const std::vector<std::string> list = { "ja", "en", "zh-Hant", "ko", "de", "fr", "es" };
    return list;
}

bool isOffered(std::string_view code)
{
    const auto& list = languages();
    return std::find(list.begin(), list.end(), code) != list.end();
}

std::string formatPattern(
    std::string_view pattern, std::span<const FormatArg> args, const std::string& language)
{
    std::string out;
    render(pattern, args, icuLocale(language), nullptr, out);
    return out;
}

std::string format(std::string_view key, std::initializer_list<FormatArg> args)
{
    // The string from lookup() lives until this whole expression ends, which covers the views that
    // rendering takes of it.
    return formatPattern(lookup(key), std::span(args.begin(), args.size()), currentLanguage());
}

Result<PatternArguments> patternArguments(std::string_view pattern)
{
    PatternArguments arguments;
    if (auto error = collect(pattern, arguments))
        return *error;
    return arguments;
}

// Gives a language's name in that language, such as "Deutsch" for "de". An empty code, a tag ICU
// rejects or a language ICU has no name for gives the code back.
std::string nativeName(std::string_view code)
{
    const std::string fallback(code);
    if (code.empty())
        return fallback;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(fallback, status);
    if (U_FAILURE(status) || locale.isBogus() || std::string(locale.getLanguage()).empty())
        return fallback;
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    // Without data for the language ICU echoes the code back.
    const std::string plain = toUtf8(name);
    if (plain.empty() || lowerAscii(plain) == lowerAscii(fallback) || plain == locale.getName())
        return fallback;
    // Raises the first letters for use in a list, as in "français" to "Français"; the option
    // leaves the other letters as they are.
    name.toTitle(nullptr, locale, U_TITLECASE_NO_LOWERCASE);
    return toUtf8(name);
}

std::string currentLanguage()
{
    return defaultLocalizer().language();
}

void setDefaults(const DefaultsStore* defaults)
{
    defaultLocalizer().setDefaults(defaults);
}

// Maps a locale name to an offered code: "de_AT.UTF-8" is cut to "de_AT", split into "de" and
// "at", and gives "de". "pt_BR" gives nullopt, and C or POSIX gives the fallback language.
std::optional<std::string> offeredLanguage(std::string_view localeName)
{
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name == "C" || name == "POSIX")
        return std::string(kFallbackLanguage);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Runs at least once even for an empty name, so parts.front() below exists.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
        parts.push_back(lowerAscii(name.substr(start, end - start)));
        start = end + 1;
    }
    const std::string& language = parts.front();
    if (language.empty())
        return std::nullopt;
    if (language == "zh") {
        // Script wins over region: zh_Hans_HK is simplified Chinese.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "hant")
                return std::string("zh-Hant");
            if (parts[i] == "hans")
                return std::nullopt;
        }
        // Reached only without a script: "zh_TW" gives zh-Hant, while "zh_CN" and a bare "zh" give
        // nullopt, as simplified Chinese is not offered.
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo")
                return std::string("zh-Hant");
        }
        return std::nullopt;
    }
    if (language != "zh" && isOffered(language))
        return language;
    return std::nullopt;
}

// Tries the user's languages in order and takes the first that is offered and available. With
// LANGUAGE "pt:fr" and LANG "de_DE.UTF-8", pt is passed over, then fr is tried, then de. If none
// fits, the fallback language is returned without asking available().
std::string resolveSystemLanguage(
    const Environment& environment, const std::function<bool(const std::string&)>& available)
{
    auto variable = [&](const char* name) -> std::string {
        const auto value = environment(name);
        return value ? *value : std::string();
    };
    // The locale of messages as setlocale(LC_MESSAGES, "") would choose it; unset means C.
    std::string locale = variable("LC_ALL");
    if (locale.empty())
        locale = variable("LC_MESSAGES");
    if (locale.empty())
        locale = variable("LANG");

    std::vector<std::string> candidates;
    // As in gettext, LANGUAGE only counts when a real locale is set.
    const std::string list = variable("LANGUAGE");
    if (!list.empty() && !locale.empty() && !isCLocale(locale)) {
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            if (end > start)
                candidates.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    // Comes last, so the LANGUAGE entries go first; an unset locale is treated as C and leads to
    // the fallback language.
    candidates.push_back(locale.empty() ? std::string("C") : locale);

    for (const std::string& candidate : candidates) {
        const auto code = offeredLanguage(candidate);
        if (code && available(*code))
            return *code;
    }
    return kFallbackLanguage;
}

std::filesystem::path tablePath(const std::filesystem::path& resources, std::string_view code)
{
    return resources / (std::string(code) + ".lproj") / kTableFile;
}

// Lists the folders that may hold the resources, best first, without looking at the disk. The
// caller takes the first that fits, so the order decides: the override, the installed places, a
// folder beside the program, then the source tree.
std::vector<std::filesystem::path> resourceCandidates(const std::filesystem::path& executable,
    const std::string& override, const std::filesystem::path& sourceResources,
    const std::filesystem::path& buildTree)
{
    std::vector<std::filesystem::path> candidates;
    if (!override.empty())
        candidates.emplace_back(override);
    if (executable.empty())
        return candidates;
    const auto dir = executable.parent_path();
    // A program in /usr/bin gives /usr/share/wrenfold/resources. For a helper in
    // /usr/libexec/wrenfold this would end up below libexec, hence the next candidate, which
    // climbs two levels to /usr.
    candidates.push_back((dir / ".." / "share" / "wrenfold" / "resources").lexically_normal());
    // A helper program in <prefix>/libexec/wrenfold/.
    if (dir.parent_path().filename() == "libexec")
        candidates.push_back(dir.parent_path().parent_path() / "share" / "wrenfold" / "resources");
    candidates.push_back(dir / "resources");
    if (!sourceResources.empty() && !buildTree.empty()) {
        const auto tree = buildTree.lexically_normal();
        const auto relative = dir.lexically_normal().lexically_relative(tree);
        // A program outside the build tree has a relative path that starts with "..", so an
        // installed copy does not pick up the source resources.
        if (!relative.empty() && *relative.begin() != "..")
            candidates.push_back(sourceResources);
    }
    return candidates;
}

std::optional<std::filesystem::path> locateResources()
{
    const char* env = std::getenv("WRENFOLD_RESOURCES");
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
#if defined(WRENFOLD_SOURCE_RESOURCES_DIR) && defined(WRENFOLD_BUILD_DIR)
    const std::filesystem::path source = WRENFOLD_SOURCE_RESOURCES_DIR;
    const std::filesystem::path build = WRENFOLD_BUILD_DIR;
#else
    const std::filesystem::path source;
    const std::filesystem::path build;
#endif
    for (const auto& candidate :
        resourceCandidates(error ? std::filesystem::path() : exe, env ? env : "", source, build)) {
        // A folder counts only if it holds the fallback language's table, so an empty or partial
        // one is passed over for the next candidate.
        if (std::filesystem::is_regular_file(tablePath(candidate, kFallbackLanguage), error))
            return candidate;
    }
    return std::nullopt;
}

} // namespace L10n

Localizer::Localizer(
    std::filesystem::path resources, const DefaultsStore* defaults, L10n::Environment environment)
    : m_resources(std::move(resources))
    , m_defaults(defaults)
    , m_environment(std::move(environment))
{ }

std::shared_ptr<const StringsTable> Localizer::table(const std::string& code) const
{
    // Codes that are not offered stop here and are neither turned into a path nor cached.
    if (!L10n::isOffered(code) || m_resources.empty())
        return nullptr;
    // Held while loading, so two threads asking for the same language do not load it twice.
    std::lock_guard lock(m_mutex);
    if (const auto it = m_tables.find(code); it != m_tables.end())
        return it->second;
    std::shared_ptr<const StringsTable> loaded;
    const auto path = L10n::tablePath(m_resources, code);
    std::error_code error;
    // A missing language is an ordinary fallback; only a table that is there but unusable is
    // worth a warning.
    if (std::filesystem::exists(path, error)) {
        auto table = StringsTable::load(path);
        if (table)
            loaded = std::make_shared<const StringsTable>(std::move(*table));
        else
            log::warning("localization table unusable: %s", table.error().message.c_str());
    }
    // A null result is cached too: a missing or unusable table is tried once and warned about
    // once, and a file added later is not noticed by this object.
    m_tables.emplace(code, loaded);
    return loaded;
}

std::string Localizer::systemLanguage() const
{
    // Worked out once, so later changes of the locale variables have no effect. The callback goes
    // through table(), which locks m_mutex, so this must not be called with that mutex held.
    std::call_once(m_systemOnce, [this] {
        m_systemLanguage = L10n::resolveSystemLanguage(
            m_environment, [this](const std::string& code) { return table(code) != nullptr; });
    });
    return m_systemLanguage;
}

std::string Localizer::language() const
{
    // The override is read on every call, so a changed setting counts from the next lookup. The
    // store is used through a plain pointer and must stay alive as long as it is set here.
    if (const DefaultsStore* defaults = m_defaults.load()) {
        const auto code = defaults->string(L10n::kOverrideKey);
        // An override whose table cannot be loaded is passed over in favour of the system
        // language.
        if (code && L10n::isOffered(*code) && table(*code))
            return *code;
    }
    return systemLanguage();
}

std::string Localizer::lookup(std::string_view key) const
{
    // Only the current language's table is searched. A text missing there is shown as its key, not
    // in another language.
    if (const auto current = table(language())) {
        if (const std::string* text = current->find(key))
            return *text;
    }
    return std::string(key);
}

} // namespace wf

#include "core/config/l10n.h"
#include "core/config/log.h"
#include "support/memory_defaults.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace wf {
namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::string>;

L10n::Environment environment(Env env)
{
    return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// A resource folder with small tables: en, de, ja readable, fr broken, the others absent.
class LocalizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("wrenfold-l10n-" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        write("en", "\"greeting\" = \"Hello\";\n\"only.en\" = \"English only\";");
        write("de", "\"greeting\" = \"Hallo\";");
        write("ja", "\"greeting\" = \"こんにちは\";");
        write("fr", "\"greeting\" = \"Bonjour\""); // no ';'
        log::setSink([this](log::Level level, std::string_view message) {
            m_logged.push_back({ level, std::string(message) });
        });
    }
    void TearDown() override
    {
        log::setSink({});
        fs::remove_all(m_dir);
    }

    void write(const std::string& code, const std::string& text)
    {
        fs::create_directories(m_dir / (code + ".lproj"));
        std::ofstream(L10n::tablePath(m_dir, code)) << text;
    }

    Localizer localizer(Env env)
    {
        return Localizer(m_dir, &m_defaults, environment(std::move(env)));
    }

    fs::path m_dir;
    MemoryDefaults m_defaults;
    std::vector<std::pair<log::Level, std::string>> m_logged;
};

TEST_F(LocalizerTest, OverrideChoosesTheTableElseTheSystemLanguage)
{
    struct Case {
        std::optional<DefaultsValue> appLanguage;
        const char* expected;
    };
    const Case cases[] = {
        { std::nullopt, "こんにちは" }, // absent: system language (ja)
        { std::string(""), "こんにちは" }, // "": system language
        { std::string("de"), "Hallo" }, // override wins over the system language
        { std::string("en"), "Hello" }, { std::string("it"), "こんにちは" }, // not offered
        { std::string("DE"), "こんにちは" }, // codes are exact
        { std::string("ko"), "こんにちは" }, // offered, but its folder is missing
        { std::string("fr"), "こんにちは" }, // offered, but its table is broken
        { std::int64_t(1), "こんにちは" }, // wrong type
    };
    Localizer l10n = localizer({ { "LANG", "ja_JP.UTF-8" } });
    for (const Case& c : cases) {
        if (c.appLanguage)
            m_defaults.setValue("appLanguage", *c.appLanguage);
        else
            m_defaults.remove("appLanguage");
        EXPECT_EQ(l10n.lookup("greeting"), c.expected);
    }
    // The broken table is reported once, by file and line, however often it is asked for.
    ASSERT_EQ(m_logged.size(), 1u);
    EXPECT_EQ(m_logged[0].first, log::Level::warning);
    EXPECT_NE(m_logged[0].second.find("fr.lproj"), std::string::npos);
    EXPECT_NE(m_logged[0].second.find("line 1"), std::string::npos);
}

TEST_F(LocalizerTest, AChangedOverrideAppliesToTheNextLookup)
{
    Localizer l10n = localizer({ { "LANG", "de_DE.UTF-8" } });
    m_defaults.setValue("appLanguage", std::string("en"));
    EXPECT_EQ(l10n.lookup("greeting"), "Hello");
    m_defaults.setValue("appLanguage", std::string("ja"));
    EXPECT_EQ(l10n.lookup("greeting"), "こんにちは");
    EXPECT_EQ(l10n.language(), "ja");
}

TEST_F(LocalizerTest, AMissingKeyIsShownAsItself)
{
    Localizer l10n = localizer({ { "LANG", "de_DE.UTF-8" } });
    EXPECT_EQ(l10n.lookup("no.such.key"), "no.such.key");
    // No fallback to English: a key missing in German shows the key (the table test keeps the
    // tables complete).
    EXPECT_EQ(l10n.lookup("only.en"), "only.en");
}

TEST_F(LocalizerTest, SystemLanguageSkipsLanguagesWithoutAUsableTable)
{
    // fr is broken, ko missing: the next LANGUAGE entry with a table wins.
    EXPECT_EQ(
        localizer({ { "LANGUAGE", "fr:ko:de" }, { "LANG", "fr_FR.UTF-8" } }).language(), "de");
    EXPECT_EQ(localizer({ { "LANG", "ko_KR.UTF-8" } }).language(), "en");
}

TEST(L10nTest, LanguagesAreOfferedInTheirOrder)
{
    const std::vector<std::string> expected = { "ja", "en", "zh-Hant", "ko", "de", "fr", "es" };
    EXPECT_EQ(L10n::languages(), expected);
}

// System language from the environment, among all seven languages.
TEST(L10nTest, SystemLanguageFromTheEnvironment)
{
    struct Case {
        Env env;
        const char* expected;
    };
    const Case cases[] = {
        { {}, "en" }, // nothing set: the C locale
        { { { "LANG", "de_DE.UTF-8" } }, "de" },
        { { { "LANG", "de_AT@euro" } }, "de" },
        { { { "LANG", "fr_CA" } }, "fr" },
        { { { "LANG", "es_MX.utf8" } }, "es" },
        { { { "LANG", "ko_KR.UTF-8" } }, "ko" },
        { { { "LANG", "ja_JP.eucJP" } }, "ja" },
        { { { "LANG", "zh_TW.UTF-8" } }, "zh-Hant" },
        { { { "LANG", "zh_HK.UTF-8" } }, "zh-Hant" },
        { { { "LANG", "zh_MO" } }, "zh-Hant" },
        { { { "LANG", "zh_Hant" } }, "zh-Hant" },
        { { { "LANG", "zh-Hant-TW" } }, "zh-Hant" },
        { { { "LANG", "zh_CN.UTF-8" } }, "en" }, // simplified Chinese is not offered
        { { { "LANG", "zh_Hans_HK" } }, "en" }, // the script wins over the region
        { { { "LANG", "zh" } }, "en" },
        { { { "LANG", "pt_BR.UTF-8" } }, "en" },
        { { { "LANG", "C" } }, "en" },
        { { { "LANG", "C.UTF-8" } }, "en" },
        { { { "LANG", "POSIX" } }, "en" },
        // LC_ALL before LC_MESSAGES before LANG; an empty variable counts as unset.
        { { { "LC_ALL", "ja_JP.UTF-8" }, { "LC_MESSAGES", "ko_KR" }, { "LANG", "de_DE" } }, "ja" },
        { { { "LC_MESSAGES", "ko_KR" }, { "LANG", "de_DE" } }, "ko" },
        { { { "LC_ALL", "" }, { "LANG", "de_DE" } }, "de" },
        // LANGUAGE is a list tried in order, before the locale.
        { { { "LANGUAGE", "es:fr" }, { "LANG", "en_US.UTF-8" } }, "es" },
        { { { "LANGUAGE", "zh_CN:fr" }, { "LANG", "zh_CN.UTF-8" } }, "fr" },
        { { { "LANGUAGE", "pt:nl" }, { "LANG", "de_DE.UTF-8" } }, "de" },
        { { { "LANGUAGE", "::ko:" }, { "LANG", "de_DE.UTF-8" } }, "ko" },
        { { { "LANGUAGE", "zh_TW:en" }, { "LANG", "en_US.UTF-8" } }, "zh-Hant" },
        // …but, as in gettext, not when the locale is C or unset.
        { { { "LANGUAGE", "fr:de" }, { "LANG", "C" } }, "en" },
        { { { "LANGUAGE", "fr:de" }, { "LC_ALL", "C.UTF-8" }, { "LANG", "de_DE" } }, "en" },
        { { { "LANGUAGE", "fr:de" } }, "en" },
    };
    const auto all = [](const std::string&) { return true; };
    for (const Case& c : cases) {
        std::string described;
        for (const auto& [name, value] : c.env)
            described += name + "=" + value + " ";
        EXPECT_EQ(L10n::resolveSystemLanguage(environment(c.env), all), c.expected) << described;
    }
}

TEST(L10nTest, NativeNamesAreInTheirOwnLanguageAndCapitalised)
{
    const std::map<std::string, std::string> expected = {
        { "ja", "日本語" },
        { "en", "English" },
        { "zh-Hant", "中文（繁體）" },
        { "ko", "한국어" },
        { "de", "Deutsch" },
        { "fr", "Français" }, // "français" in ICU's data
        { "es", "Español" }, // "español" in ICU's data
        { "xx", "xx" }, // unknown to ICU
        { "not a code", "not a code" },
        { "", "" },
    };
    for (const auto& [code, name] : expected)
        EXPECT_EQ(L10n::nativeName(code), name) << code;
}

TEST(L10nTest, FormatsIntegersAndPluralsInTheLanguage)
{
    struct Case {
        const char* pattern;
        std::vector<L10n::FormatArg> args;
        const char* language;
        const char* expected;
    };
    const std::string many = "{0,plural,=0{none}one{# minute}other{# minutes}}";
    const Case cases[] = {
        { "{0}", { 1234567 }, "en", "1,234,567" },
        { "{0}", { 1234567 }, "de", "1.234.567" },
        { "{0}", { -5 }, "en", "-5" },
        { "and { 0 } more", { 2 }, "en", "and 2 more" },
        { "{0} from {1}", { 3, "Editor" }, "en", "3 from Editor" },
        { "From {0}", { "{1} #" }, "en", "From {1} #" }, // an argument is not read as a pattern
        { many.c_str(), { 1 }, "en", "1 minute" },
        { many.c_str(), { 2 }, "en", "2 minutes" },
        { many.c_str(), { 0 }, "en", "none" }, // exact value before category
        { many.c_str(), { 1000 }, "de", "1.000 minutes" },
        { "{0,plural,one{# minute}other{# minutes}}", { 0 }, "fr", "0 minute" }, // fr: 0 is one
        { "{0,plural,other{{0} 分}}", { 5 }, "ja", "5 分" },
        { "{0, plural, one {# a} other {# b}}", { 1 }, "en", "1 a" },
        { "{0,plural,one{# a}other{# b}}", { "x" }, "en", "x b" }, // a string takes other
        // Literal text: doubled braces, apostrophes, # outside a plural, unknown forms.
        { "{{date}} l'{0}", { 1 }, "fr", "{{date}} l'1" },
        { "# {x} }", {}, "en", "# {x} }" },
        // Shown as written when malformed or without an argument.
        { "{1} {0}", { 7 }, "en", "{1} 7" },
        { "{0,plural,one{#}}", { 1 }, "en", "{0,plural,one{#}}" },
        { "{0", { 1 }, "en", "{0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(L10n::formatPattern(c.pattern, c.args, c.language), c.expected)
            << c.pattern << " in " << c.language;
}

TEST(L10nTest, PatternArgumentsAndMalformedPlaceholders)
{
    using Indices = std::map<int, bool>;
    struct Case {
        const char* pattern;
        std::optional<Indices> expected; // nullopt: malformed
    };
    const Case cases[] = {
        { "no arguments", Indices {} }, { "{{date}} {x}", Indices {} },
        { "{0}", Indices { { 0, false } } }, { "{1} {0}", Indices { { 0, false }, { 1, false } } },
        { "{0,plural,one{#}other{# in {1}}}", Indices { { 0, true }, { 1, false } } },
        { "{0} {0,plural,other{#}}", Indices { { 0, true } } }, { "{0", std::nullopt },
        { "{0 x}", std::nullopt }, { "{0,plural,one{#}}", std::nullopt }, // no other
        { "{0,plural,single{#}other{#}}", std::nullopt }, { "{0,select,other{#}}", std::nullopt },
        { "{0,plural,other{#}", std::nullopt },
        { "{0,plural,other{{1}}}", Indices { { 0, true }, { 1, false } } },
        { "{0,plural,other{{1,plural,one{x}}}}", std::nullopt }, // malformed inside a branch
    };
    for (const Case& c : cases) {
        const auto arguments = L10n::patternArguments(c.pattern);
        if (!c.expected) {
            EXPECT_FALSE(arguments) << c.pattern;
        } else {
            ASSERT_TRUE(arguments) << c.pattern << ": " << arguments.error().message;
            EXPECT_EQ(arguments->indices, *c.expected) << c.pattern;
        }
    }
}

TEST(L10nTest, ReplacedLookupServesLookupAndFormat)
{
    const auto saved = L10n::lookup;
    L10n::lookup = [](std::string_view key) {
        return key == "clip.moreFiles" ? std::string("+{0} [{1}]") : std::string(key) + "!";
    };
    EXPECT_EQ(L10n::lookup("clip.pdf"), "clip.pdf!");
    EXPECT_EQ(L10n::format("clip.moreFiles", { std::size_t(2), "x" }), "+2 [x]");
    L10n::lookup = saved;
}

TEST(L10nTest, ResourcesAreFoundFromTheEnvironmentElseFromTheSourceTree)
{
    // Run from the build tree, nothing is installed beside the test program.
    const auto found = L10n::locateResources();
    ASSERT_TRUE(found);
    EXPECT_TRUE(fs::is_regular_file(L10n::tablePath(*found, "de")));

    const fs::path dir = fs::temp_directory_path() / ("wrenfold-res-" + std::to_string(getpid()));
    fs::create_directories(dir / "en.lproj");
    std::ofstream(L10n::tablePath(dir, "en")) << "\"k\" = \"v\";";
    setenv("WRENFOLD_RESOURCES", dir.c_str(), 1);
    EXPECT_EQ(L10n::locateResources(), dir);
    // A folder without the English table is passed over.
    fs::remove(L10n::tablePath(dir, "en"));
    EXPECT_EQ(L10n::locateResources(), found);
    unsetenv("WRENFOLD_RESOURCES");
    fs::remove_all(dir);
}

TEST(L10nTest, ResourceCandidatesForEachLayout)
{
    using Paths = std::vector<fs::path>;
    const fs::path source = "/src/wrenfold/resources";
    const fs::path build = "/src/wrenfold/build/test";
    // Installed by the package, and the portable bundle: beside the program, never the source.
    EXPECT_EQ(L10n::resourceCandidates("/usr/bin/wrenfold", "", source, build),
        (Paths { "/usr/share/wrenfold/resources", "/usr/bin/resources" }));
    EXPECT_EQ(
        L10n::resourceCandidates("/home/a/Applications/Wrenfold/bin/wrenfold", "", source, build),
        (Paths { "/home/a/Applications/Wrenfold/share/wrenfold/resources",
            "/home/a/Applications/Wrenfold/bin/resources" }));
    // The windows' program in libexec/wrenfold/ finds those of its prefix.
    EXPECT_EQ(
        L10n::resourceCandidates("/usr/libexec/wrenfold/wrenfold-windows", "", source, build).at(1),
        "/usr/share/wrenfold/resources");
    // In the build tree the source tree comes last; the override always first.
    EXPECT_EQ(
        L10n::resourceCandidates("/src/wrenfold/build/test/src/app/wrenfold", "/r", source, build)
            .front(),
        "/r");
    EXPECT_EQ(
        L10n::resourceCandidates("/src/wrenfold/build/test/src/app/wrenfold", "", source, build)
            .back(),
        source);
    // A folder whose name merely starts like the build tree is not inside it.
    EXPECT_EQ(
        L10n::resourceCandidates("/src/wrenfold/build/test2/wrenfold", "", source, build).back(),
        "/src/wrenfold/build/test2/resources");
}

TEST(L10nTest, DefaultLookupReadsTheOverrideOfTheGivenStore)
{
    const auto german = StringsTable::load(L10n::tablePath(*L10n::locateResources(), "de"));
    const auto japanese = StringsTable::load(L10n::tablePath(*L10n::locateResources(), "ja"));
    ASSERT_TRUE(german && japanese);
    ASSERT_NE(german->find("clip.pdf"), nullptr);
    ASSERT_NE(japanese->find("clip.pdf"), nullptr);

    MemoryDefaults defaults({ { "appLanguage", std::string("de") } });
    L10n::setDefaults(&defaults);
    EXPECT_EQ(L10n::currentLanguage(), "de");
    EXPECT_EQ(L10n::lookup("clip.pdf"), *german->find("clip.pdf"));
    defaults.setValue("appLanguage", std::string("ja"));
    EXPECT_EQ(L10n::lookup("clip.pdf"), *japanese->find("clip.pdf"));
    EXPECT_EQ(L10n::lookup("no.such.key"), "no.such.key");
    L10n::setDefaults(nullptr);
}

TEST(LogTest, SinkReceivesFormattedMessagesOfAnyLength)
{
    std::vector<std::pair<log::Level, std::string>> logged;
    log::setSink([&](log::Level level, std::string_view message) {
        logged.push_back({ level, std::string(message) });
    });
    const std::string longReason(2000, 'x'); // beyond the stack buffer
    log::notice("launched");
    log::error("history save failed: %s", longReason.c_str());
    log::notice("preflight listen=%s post=%s", log::flag(true), log::flag(false));
    log::notice("tap disabled type=%s count=%ld", "timeout", 3L);
    log::setSink({});

    const std::vector<std::pair<log::Level, std::string>> expected = {
        { log::Level::notice, "launched" },
        { log::Level::error, "history save failed: " + longReason },
        { log::Level::notice, "preflight listen=true post=false" },
        { log::Level::notice, "tap disabled type=timeout count=3" },
    };
    EXPECT_EQ(logged, expected);
}

} // namespace
} // namespace wf

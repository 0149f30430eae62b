// The shipped tables against the keys: every table parses, holds every key of
// resources/l10n-keys.txt and every key the code looks up, holds no other key, and uses the same
// format arguments as the English text.

#include "core/config/l10n.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

namespace wf {
namespace {

namespace fs = std::filesystem;

// Key list, sources and tables are all read from the source tree, so an edited table is tested
// without being installed first.
const fs::path kSourceDir = WRENFOLD_SOURCE_DIR;

// A file that can't be opened yields an empty string, not an error, so callers can't tell it from
// an empty file. KeyListAndCodeScanAreSound catches this for the key list.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::set<std::string> listedKeys()
{
    std::set<std::string> keys;
    std::istringstream lines(readFile(kSourceDir / "resources" / "l10n-keys.txt"));
    for (std::string line; std::getline(lines, line);) {
        // The file is read in binary, so CRLF endings leave a '\r' here: "clip.image \r" becomes
        // "clip.image". Leading blanks stay and would become part of the key.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            keys.insert(line);
    }
    return keys;
}

// Keys written in the forms docs/localization.md names, per file that uses them.
std::map<std::string, std::set<std::string>> keysInCode()
{
    // Capture 1 is the string literal that opens the call, even if more is appended to it:
    // lookup("a." + x) would record "a.". Keys held in variables are not seen, so they must be in
    // l10n-keys.txt.
    static const std::regex call(R"re(L10n(?:::|\.)(?:lookup|format|key)\(\s*"([^"\\]+)")re");
    static const std::set<std::string> extensions = { ".h", ".cpp", ".qml", ".js" };
    std::map<std::string, std::set<std::string>> found;
    for (const auto& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
        if (!entry.is_regular_file() || !extensions.contains(entry.path().extension().string()))
            continue;
        const std::string text = readFile(entry.path());
        // The matches point into text, so it has to stay alive and unchanged throughout this loop.
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it)
            found[(*it)[1]].insert(fs::relative(entry.path(), kSourceDir).string());
    }
    return found;
}

// Keys that are format texts, and whether their one argument is an integer.
const std::map<std::string, bool>& formatKeys()
{
    // A text that gains a placeholder needs an entry here, or the English test expects it to take
    // no arguments. The flag decides whether translations may use a plural.
    static const std::map<std::string, bool> keys = {
        { "clip.moreFiles", true },
        { "popup.hintMarked", true },
        { "menu.resumeIn", true },
        { "settings.hold", true },
        { "settings.maxItems", true },
        { "settings.previewChars", true },
        { "settings.menuHistoryCount", true },
        { "settings.menuGroupSize", true },
        { "settings.menuTitleChars", true },
        { "snippets.importDone", true },
        { "popup.preview.source", false },
        { "popup.preview.pdf", false },
        { "update.upToDate.body", false },
        { "update.available.title", false },
        { "update.available.body", false },
        { "update.available.date", false },
    };
    return keys;
}

std::string joined(const std::set<std::string>& keys)
{
    std::string out;
    for (const auto& key : keys)
        out += "\n  " + key;
    return out;
}

class L10nTables : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture. The assignment starts the shared set afresh,
    // then the scanned keys are merged in, so a key in both sources counts once.
    static void SetUpTestSuite()
    {
        s_required = listedKeys();
        for (const auto& [key, files] : keysInCode())
            s_required.insert(key);
    }
    static std::set<std::string> s_required;
};
std::set<std::string> L10nTables::s_required;

TEST_F(L10nTables, KeyListAndCodeScanAreSound)
{
    EXPECT_TRUE(listedKeys().contains("clip.image")) << "resources/l10n-keys.txt unreadable";
    // The scan must see the keys of code that is known to look some up.
    const auto code = keysInCode();
    // These keys also guard the regex: if it stopped matching, the required set would silently
    // shrink to the listed keys.
    for (const char* key : { "clip.image", "clip.pdf", "clip.moreFiles" })
        EXPECT_TRUE(code.contains(key)) << key << " not found by the scan of src/";
    for (const auto& [key, isInteger] : formatKeys())
        EXPECT_TRUE(s_required.contains(key)) << key;
}

TEST_F(L10nTables, EnglishFormatTextsTakeTheirArguments)
{
    const auto table = StringsTable::load(L10n::tablePath(kSourceDir / "resources", "en"));
    ASSERT_TRUE(table) << table.error().message;
    for (const auto& [key, text] : table->entries()) {
        const auto arguments = L10n::patternArguments(text);
        ASSERT_TRUE(arguments) << key << ": " << arguments.error().message;
        const auto format = formatKeys().find(key);
        if (format == formatKeys().end()) {
            EXPECT_TRUE(arguments->indices.empty()) << key << " takes no arguments: " << text;
            continue;
        }
        // Indices are distinct, so "{0} {0}" counts as one argument. The size is asserted first
        // because begin() on an empty map can't be dereferenced.
        ASSERT_EQ(arguments->indices.size(), 1u) << key << ": " << text;
        EXPECT_EQ(arguments->indices.begin()->first, 0) << key << ": " << text;
    }
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base.
class L10nTable : public L10nTables, public ::testing::WithParamInterface<std::string> { };

TEST_P(L10nTable, HoldsExactlyTheKeysWithTheEnglishArguments)
{
    const auto resources = kSourceDir / "resources";
    const auto english = StringsTable::load(L10n::tablePath(resources, "en"));
    ASSERT_TRUE(english) << english.error().message;
    const auto table = StringsTable::load(L10n::tablePath(resources, GetParam()));
    ASSERT_TRUE(table) << table.error().message;

    std::set<std::string> present;
    for (const auto& [key, text] : table->entries())
        present.insert(key);
    std::set<std::string> missing, unused;
    // set_difference needs sorted ranges, which std::set provides. With {a, b} required and {b, c}
    // present, missing is {a} and unused is {c}.
    std::set_difference(s_required.begin(), s_required.end(), present.begin(), present.end(),
        std::inserter(missing, missing.end()));
    std::set_difference(present.begin(), present.end(), s_required.begin(), s_required.end(),
        std::inserter(unused, unused.end()));
    EXPECT_TRUE(missing.empty()) << "missing keys:" << joined(missing);
    EXPECT_TRUE(unused.empty()) << "keys nothing uses:" << joined(unused);

    for (const auto& [key, text] : table->entries()) {
        EXPECT_FALSE(text.empty()) << key;
        const auto arguments = L10n::patternArguments(text);
        ASSERT_TRUE(arguments) << key << ": " << arguments.error().message << ": " << text;
        const std::string* reference = english->find(key);
        // Nothing to compare with, but the key is still reported: as unused here, or as missing in
        // the English run.
        if (!reference)
            continue;
        const auto expected = L10n::patternArguments(*reference);
        ASSERT_TRUE(expected) << "en " << key;
        // Only the indices are compared, since a language may need no plural:
        // "{0,plural,one{#}other{#}}" and "{0}" both give {0}.
        std::set<int> indices, expectedIndices;
        for (const auto& [index, plural] : arguments->indices) {
            indices.insert(index);
            // A plural chooses by number; only integer arguments have one.
            const auto format = formatKeys().find(key);
            EXPECT_TRUE(!plural || (format != formatKeys().end() && format->second))
                << key << " uses a plural on a string argument: " << text;
        }
        for (const auto& [index, plural] : expected->indices)
            expectedIndices.insert(index);
        EXPECT_EQ(indices, expectedIndices) << key << ": " << text << "\n  en: " << *reference;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllLanguages, L10nTable, ::testing::ValuesIn(L10n::languages()), [](const auto& info) {
        // Test names can't contain '-', so "zh-Hant" becomes "zhHant".
        std::string name = info.param;
        std::erase(name, '-');
        return name;
    });

} // namespace
} // namespace wf

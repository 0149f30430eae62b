#include "core/config/strings_table.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace wf {
namespace {

TEST(StringsTableTest, ReadsEntriesCommentsAndEveryEscape)
{
    const auto table = StringsTable::parse("\xEF\xBB\xBF"
                                           "/* header, with \"quotes\" and = ; inside */\n"
                                           "\"plain\" = \"Search\";\n"
                                           "// a line comment \"x\" = \"y\";\n"
                                           "\"escapes\"=\"a\\\"b\\\\c\\nd\\te\\rf\";"
                                           "  \"unicode\"\t=\n\"\\u00E9\\uD83D\\uDE00\" ;\n"
                                           "\"url\" = \"http://x/* not a comment */\";\n"
                                           "\"two lines\" = \"one\ntwo\"; /* trailing */");
    ASSERT_TRUE(table) << table.error().message;
    const StringsTable::Entries expected = {
        { "plain", "Search" },
        { "escapes", "a\"b\\c\nd\te\rf" },
        { "unicode", "\u00E9\U0001F600" },
        { "url", "http://x/* not a comment */" },
        { "two lines", "one\ntwo" },
    };
    EXPECT_EQ(table->entries(), expected);
    ASSERT_NE(table->find("plain"), nullptr);
    EXPECT_EQ(*table->find("plain"), "Search");
    EXPECT_EQ(table->find("absent"), nullptr);
}

TEST(StringsTableTest, EmptyAndCommentOnlyTextsAreEmptyTables)
{
    for (const char* text : { "", "  \n", "/* nothing */ // here" }) {
        const auto table = StringsTable::parse(text);
        ASSERT_TRUE(table) << text;
        EXPECT_TRUE(table->entries().empty());
    }
}

TEST(StringsTableTest, RejectsMalformedTablesNamingTheLine)
{
    struct Case {
        const char* text;
        const char* line; // expected "line N" in the message, or "" for no line
    };
    const Case cases[] = {
        { "\"a\" = \"b\"\n\"c\" = \"d\";", "line 2" }, // missing ';' seen at the next entry
        { "\"a\" \"b\";", "line 1" }, // missing '='
        { "a = \"b\";", "line 1" }, // unquoted key
        { "\"a\" = b;", "line 1" }, // unquoted value
        { "\n\"a\" = \"\\x\";", "line 2" }, // unknown escape
        { "\"a\" = \"\\u12\";", "line 1" }, // short \u
        { "\"a\" = \"\\uDE00\";", "line 1" }, // lone low surrogate
        { "\"a\" = \"\\uD83D x\";", "line 1" }, // high surrogate alone
        { "\"a\" = \"\\uD83D\\u0041\";", "line 1" }, // high surrogate with a non-surrogate
        { "\n\n\"a\" = \"open\n;", "line 3" }, // unterminated value, reported where it began
        { "\"a\" = \"b\"; /* open", "line 1" }, // unterminated comment
        { "\"a\" = \"b\";\n\"a\" = \"c\";", "line 2" }, // duplicate key
        { "\"a\" = \"b\\", "line 1" }, // escape at the end of the text
        { "\"a\" = \"\xC3\x28\";", "" }, // not UTF-8
    };
    for (const Case& c : cases) {
        const auto table = StringsTable::parse(c.text);
        ASSERT_FALSE(table) << c.text;
        EXPECT_NE(table.error().message.find(c.line), std::string::npos)
            << c.text << " → " << table.error().message;
    }
}

TEST(StringsTableTest, LoadingAMissingFileFailsWithItsPath)
{
    const auto path = std::filesystem::temp_directory_path() / "wrenfold-no-such-table.strings";
    const auto table = StringsTable::load(path);
    ASSERT_FALSE(table);
    EXPECT_NE(table.error().message.find(path.string()), std::string::npos);
}

} // namespace
} // namespace wf

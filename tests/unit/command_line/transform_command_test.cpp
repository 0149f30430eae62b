/*
 * Runs the transform command on string streams and checks its exit status, its output and its
 * error text. The text to transform comes from the second argument, or from standard input when
 * that argument is missing. Status 0 comes with a result, 1 means the transform has none for this
 * text, and 2 means the call or its encoding was wrong.
 */
#include "app/transform_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace wf::cli {
namespace {

struct Run {
    int status;
    std::string out;
    std::string err;
};

Run run(const std::vector<std::string>& args, const std::string& input = "")
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int status = runTransformCommand(args, in, out, err);
    return { status, out.str(), err.str() };
}

TEST(TransformCommand, WritesTheResultExactly)
{
    // `input` is what standard input holds. The first row fills it although the text is given as
    // an argument, to show that the argument wins.
    struct Row {
        std::vector<std::string> args;
        std::string input;
        std::string expected;
    };
    const std::vector<Row> rows = {
        { { "snake", "Hello World" }, "ignored", "hello_world" },
        { { "jsonPretty" }, "{\"a\":[1]}\n",
            "{\n  \"a\": [\n    1\n  ]\n}" }, // stdin, no newline added
        { { "singleLine" }, "a\n b\n", "a b" },
        { { "upper", "" }, "", "" }, // an empty text has a result
        { { "lower", "SAME" }, "", "same" },
        { { "trim", "unchanged" }, "", "unchanged" }, // a result equal to the input still counts
        { { "base64Decode" }, "4pyTIGRvbmU=", "✓ done" },
    };
    for (const auto& row : rows) {
        const auto r = run(row.args, row.input);
        EXPECT_EQ(r.status, 0) << row.args[0] << ": " << r.err;
        EXPECT_EQ(r.out, row.expected) << row.args[0];
        EXPECT_EQ(r.err, "");
    }
}

TEST(TransformCommand, ExitStatusesForNoResultAndBadInput)
{
    struct Row {
        std::vector<std::string> args;
        std::string input;
        int status;
    };
    // The rows with status 1 name a known transform and pass valid UTF-8, but the text does not
    // suit it: "100%" lacks the two hex digits after the percent sign, and the JSON has a trailing
    // comma.
    const std::vector<Row> rows = {
        { { "snake", "two\nlines" }, "", 1 },
        { { "urlDecode" }, "100%", 1 },
        { { "jsonMinify", "{\"a\":1,}" }, "", 1 },
        { { "Snake", "x" }, "", 2 }, // raw values are case-sensitive
        { { "nope" }, "x", 2 },
        { { "upper" }, "caf\xC3", 2 }, // truncated UTF-8 on stdin
        { { "upper", "\xFF" }, "", 2 },
        { { "--list", "\xC0\x80" }, "", 2 }, // overlong encoding
        { {}, "", 2 },
        { { "upper", "a", "b" }, "", 2 },
    };
    for (const auto& row : rows) {
        const auto r = run(row.args, row.input);
        EXPECT_EQ(r.status, row.status) << (row.args.empty() ? "" : row.args[0]);
        // A failure leaves standard output empty, so a script that captures it never mistakes a
        // message for a result.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
    EXPECT_NE(run({ "nope" }).err.find("snake"), std::string::npos); // names the known ones
}

TEST(TransformCommand, ListsTheOfferedTransformsInOrder)
{
    const auto r = run({ "--list" }, "hello world");
    ASSERT_EQ(r.status, 0) << r.err;
    // The list ends with a line feed, unlike the result of a single transform, which is written
    // exactly as it is.
    ASSERT_TRUE(r.out.ends_with("]\n"));
    const auto json = nlohmann::json::parse(r.out);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const auto& item : json)
        listed.emplace_back(item.at("transform"), item.at("result"));
    // Transforms such as "lower" and "trim" would give "hello world" back unchanged and are left
    // out of the list, although an unchanged result does count when a transform is run by name.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "upper", "HELLO WORLD" },
        { "title", "Hello World" },
        { "snake", "hello_world" },
        { "camel", "helloWorld" },
        { "kebab", "hello-world" },
        { "urlEncode", "hello%20world" },
        { "base64Encode", "aGVsbG8gd29ybGQ=" },
    };
    EXPECT_EQ(listed, expected);
    // Parsing loses the order of the members, so this looks at the raw text: the first quote in it
    // must open "transform". Alphabetical order would put "result" first.
    EXPECT_EQ(r.out.find("\"transform\""), r.out.find('"')); // "transform" comes first

    // An empty text gets an empty list, not an error, even though "upper" on its own accepts one.
    EXPECT_EQ(nlohmann::json::parse(run({ "--list", "" }).out), nlohmann::json::array());
}

TEST(TransformCommand, HelpNamesEveryTransform)
{
    const auto r = run({ "--help" });
    EXPECT_EQ(r.status, 0);
    for (const char* name : { "upper", "removeBlankLines", "jsonMinify", "--list" })
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
}

} // namespace
} // namespace wf::cli

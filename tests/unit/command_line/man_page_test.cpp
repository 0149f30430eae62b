/*
 * Checks the manual page generated from a command table, first with the program's real table and
 * then with a made-up entry full of characters that roff treats specially.
 */
#include "app/command_line.h"
#include "app/man_page.h"

#include <gtest/gtest.h>

namespace wf::cli {
namespace {

TEST(ManPage, ListsEveryCommandOfTheTable)
{
    const std::string page = manPage(commands(), "1.2.3");
    EXPECT_TRUE(page.starts_with(".TH WRENFOLD 1 "));
    EXPECT_NE(page.find("\"wrenfold 1.2.3\""), std::string::npos);
    // The leading line feed matters, since roff recognises a request only at the start of a line.
    // The closing quote is left out because usage text may follow the name.
    for (const Command& command : commands())
        EXPECT_NE(page.find("\n.SS \"" + command.name), std::string::npos) << command.name;
}

TEST(ManPage, EscapesTextForRoff)
{
    // A line starting with a dot would be a request, a backslash an escape.
    const std::vector<Command> table = { { "odd", "print a \\ path",
        "--flag\n\n.hidden start\n'quoted start\nC:\\temp", nullptr } };
    const std::string page = manPage(table, "1");
    // The first line of the usage joins the name in the heading, with its hyphens escaped. The
    // summary gains a capital and a full stop.
    EXPECT_NE(page.find(".SS \"odd \\-\\-flag\"\nPrint a \\e path.\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\n\\&.hidden start\n\\&'quoted start\nC:\\etemp\n"), std::string::npos)
        << page;
}

} // namespace
} // namespace wf::cli

/*
 * Runs `dispatch` on a small command table with string streams in place of the standard ones, and
 * checks the exit code and what lands on each stream. The fixture's two commands cover a handler
 * that reads input and records its arguments, and one that fails with a message. The built-in
 * options and the usage errors are checked against the same table.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sstream>

namespace wf::cli {
namespace {

struct Outcome {
    // Empty when `dispatch` ran no command and the caller should go on to start the application.
    std::optional<int> code;
    std::string out, err;
};

class CommandLineTest : public ::testing::Test {
protected:
    Outcome run(std::vector<std::string> args, std::string input = "")
    {
        std::istringstream in(input);
        std::ostringstream out, err;
        Outcome r;
        r.code = dispatch(table, args, in, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    std::vector<std::string> echoedArgs;
    // The first handler captures `this` to store its arguments in `echoedArgs`, which lets a test
    // see exactly what was passed on, without the command name.
    const std::vector<Command> table = {
        { "echo", "Print the arguments and standard input", "[WORDS...]",
            [this](const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                std::ostream&) {
                echoedArgs = args;
                // With empty input this inserts nothing and sets the fail bit of `out`, so
                // anything the handler wrote to `out` after it would be lost.
                out << in.rdbuf();
                return args.empty() ? exitNotFound : exitOk;
            } },
        { "get", "Needs the running program", "POSITION",
            [](const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream& err) {
                err << "Wrenfold is not running\n";
                return exitNotRunning;
            } },
    };
};

TEST_F(CommandLineTest, NoArgumentsStartsTheApplication)
{
    EXPECT_FALSE(run({}).code);
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput)
{
    for (const char* flag : { "--help", "-h" }) {
        const Outcome r = run({ flag });
        EXPECT_EQ(r.code, exitOk);
        EXPECT_TRUE(r.err.empty());
        EXPECT_NE(r.out.find("Usage: wrenfold"), std::string::npos);
        EXPECT_NE(
            r.out.find("  echo  Print the arguments and standard input\n"), std::string::npos);
        // Names are padded to the longest one before a gap of two spaces: "get" is one letter
        // shorter than "echo" and so is followed by three.
        EXPECT_NE(r.out.find("  get   Needs the running program\n"), std::string::npos);
    }
    const Outcome version = run({ "--version" });
    EXPECT_EQ(version.code, exitOk);
    EXPECT_EQ(version.out, std::string("wrenfold ") + WRENFOLD_VERSION + "\n");
}

TEST_F(CommandLineTest, CommandsGetTheirArgumentsStreamsAndExitCode)
{
    // Here "--help" comes after another argument, so it is handed to the command like an ordinary
    // word.
    const Outcome echoed = run({ "echo", "a", "--help" }, "from stdin");
    EXPECT_EQ(echoed.code, exitOk);
    EXPECT_EQ(echoedArgs, (std::vector<std::string> { "a", "--help" }));
    EXPECT_EQ(echoed.out, "from stdin");
    EXPECT_EQ(run({ "echo" }).code, exitNotFound);
    const Outcome get = run({ "get", "1" });
    EXPECT_EQ(get.code, exitNotRunning);
    EXPECT_EQ(get.err, "Wrenfold is not running\n");

    // As the first argument "--help" is answered from the table: the handler would have returned
    // `exitNotRunning`.
    const Outcome help = run({ "get", "--help" });
    EXPECT_EQ(help.code, exitOk);
    EXPECT_EQ(help.out, "Usage: wrenfold get POSITION\n");
}

TEST_F(CommandLineTest, UnknownCommandsAndOptionsAreUsageErrors)
{
    for (const std::vector<std::string>& args :
        std::vector<std::vector<std::string>> { { "bogus" }, { "--bogus" }, { "Echo" }, { "" } }) {
        // "Echo" fails because names are case-sensitive. The single empty argument is an unknown
        // command, not the same as having no arguments.
        const Outcome r = run(args);
        EXPECT_EQ(r.code, exitUsage) << args[0];
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("wrenfold --help"), std::string::npos);
    }
}

} // namespace
} // namespace wf::cli

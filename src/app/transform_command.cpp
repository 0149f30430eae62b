/*
 * Runs one text transform, or lists those on offer, for a text given as an argument or on standard
 * input. `runTransformCommand` checks the arguments before it reads the text, and the text before
 * it converts it, so a failure returns with a message on `err` before anything reaches `out`. The
 * names in the help and in the unknown-name message both come from `transformNames`, which walks
 * TextTransform::allCases, so a case added there shows up in both.
 */
#include "app/transform_command.h"

#include "app/command_line.h"
#include "core/base/unicode_text.h"
#include "core/snippets/text_transform.h"

#include <istream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <ostream>

namespace wf::cli {

namespace {

std::string transformNames()
{
    std::string names;
    for (const TextTransform t : TextTransform::allCases) {
        if (!names.empty())
            names += ", ";
        names += t.rawValue();
    }
    return names;
}

int usageError(std::ostream& err, const std::string& message)
{
    err << "wrenfold transform: " << message << "\nTry 'wrenfold transform --help'.\n";
    return exitUsage;
}

// The text argument when there is one, else everything on standard input, byte for byte.
std::string readText(const std::vector<std::string>& args, std::size_t textIndex, std::istream& in)
{
    // An empty TEXT argument still counts as given, so the input stream is left unread.
    if (args.size() > textIndex)
        return args[textIndex];
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

std::string transformCommandUsage()
{
    return "NAME [TEXT]\n"
           "       wrenfold transform --list [TEXT]\n"
           "\n"
           "Writes TEXT (or, without it, all of standard input) converted by the transform NAME,\n"
           "exactly as computed and without an added line feed. NAME is one of:\n  "
        + transformNames()
        + "\n"
          "With --list, writes the transforms the picker offers for the text (those with a result\n"
          "that differs from it) as a JSON array of {\"transform\": NAME, \"result\": TEXT}.\n"
          "\n"
          "Exit status: 0 success, 1 the transform does not apply to this text, 2 unknown NAME,\n"
          "text that is not UTF-8 or wrong arguments.";
}

int runTransformCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err)
{
    if (args.empty())
        return usageError(err, "missing transform name");
    const std::string& first = args.front();
    // Tested before the count, so --help followed by extra words still prints the help.
    if (first == "--help" || first == "-h") {
        out << "Usage: wrenfold transform " << transformCommandUsage() << '\n';
        return exitOk;
    }
    if (args.size() > 2)
        return usageError(err, "too many arguments (quote TEXT if it holds spaces)");

    const bool list = first == "--list";
    std::optional<TextTransform> transform;
    if (!list) {
        // Resolved before the text is read: a misspelt name fails at once instead of waiting for
        // standard input to end.
        transform = TextTransform::fromRawValue(first);
        if (!transform)
            return usageError(
                err, "unknown transform '" + first + "'; known transforms: " + transformNames());
    }
    const std::string text = readText(args, 1, in);
    // --list relies on this too: dump() throws on strings that are not UTF-8.
    if (!text::isValidUtf8(text)) {
        err << "wrenfold transform: the text is not valid UTF-8\n";
        return exitUsage;
    }

    if (list) {
        // The ordered variety keeps "transform" before "result"; the plain json type would sort
        // the keys by name.
        nlohmann::ordered_json offered = nlohmann::ordered_json::array();
        for (const auto& option : TextTransform::options(text))
            offered.push_back({ { "transform", std::string(option.transform.rawValue()) },
                { "result", option.result } });
        out << offered.dump(2) << '\n';
        return exitOk;
    }
    // `transform` holds a value here, since --list and unknown names have already returned.
    const auto result = transform->transform(text);
    if (!result) {
        err << "wrenfold transform: " << first << " does not apply to this text\n";
        return exitNotFound;
    }
    out << *result;
    out.flush();
    return exitOk;
}

} // namespace wf::cli

#pragma once

// `wrenfold transform`: the picker's text transforms on the command line. Works alone, without a
// display or the running application.

#include <iosfwd>
#include <string>
#include <vector>

namespace wf::cli {

// The arguments after "transform":
//   NAME [TEXT]    writes the result of the transform NAME (a raw value such as "snake" or
//                  "jsonPretty") exactly as computed, with no line feed added; exit 0. The text is
//                  TEXT when given, else all of `in`. Exit 1 (with a message on `err`) when the
//                  transform gives no result for this text.
//   --list [TEXT]  writes the transforms offered for the text as a JSON array of
//                  {"transform": raw value, "result": text}, in offering order, and a line feed.
//   --help, -h     writes the usage; exit 0.
// Exit 2, with a message on `err`, for an unknown NAME, a text that is not valid UTF-8 or wrong
// arguments. Nothing is written to `out` unless the exit status is 0.
int runTransformCommand(
    const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The usage text (what follows "wrenfold transform").
std::string transformCommandUsage();

} // namespace wf::cli

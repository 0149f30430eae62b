#pragma once

// The manual page of the `wrenfold` program, written from the command table so that it lists
// exactly the commands `wrenfold --help` lists, with the same words.

#include "app/command_line.h"

#include <string>
#include <string_view>

namespace wf::cli {

// The page in man(7) format for section 1: name, synopsis, description, options, one
// subsection per command (its arguments and its help text), exit status, files, environment.
// Text is escaped for roff (backslashes, leading dots and apostrophes, hyphens of options). Pure.
std::string manPage(std::span<const Command> table, std::string_view version);

} // namespace wf::cli

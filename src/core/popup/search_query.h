#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wf {

// The history search as the user typed it, parsed: an optional application filter ("@Name" as the
// first word) and the text to look for.
struct SearchQuery {
    // Part of the name of the application the entry was copied from; nullopt: any entry.
    std::optional<std::string> app;
    // Looked for as one substring, spaces included; empty: every entry.
    std::string text;

    SearchQuery() = default;
    // Trims white space and line breaks from both ends of `query`. Without a leading "@" the
    // trimmed query is the text. With one, the word right after it (up to the first white space or
    // line break) is the application filter, nullopt when that word is empty, and the rest,
    // trimmed, is the text. Pure.
    explicit SearchQuery(std::string_view query);

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

} // namespace wf

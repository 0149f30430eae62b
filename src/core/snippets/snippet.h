#pragma once

#include "core/base/uuid.h"

#include <string>

namespace wf {

// One reusable text template. A value; identified in lists by `id`.
struct Snippet {
    Uuid id; // random when the snippet is created
    std::string title; // may be empty
    std::string text; // the template (placeholders: see SnippetExpander)
    std::string folder; // "" = in no folder

    friend bool operator==(const Snippet&, const Snippet&) = default;

    // What lists show: the title trimmed of white space and line breaks; else the first
    // non-empty line of the text trimmed of spaces and tabs (only that line is looked at);
    // else the localized "snippets.untitled". Any thread (the lookup is thread-safe).
    std::string displayTitle() const;
};

} // namespace wf

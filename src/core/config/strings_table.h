#pragma once

// One language's table of localized texts: key to text, read from a file in the
// `"key" = "value";` format described in docs/localization.md.

#include "core/base/result.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace wf {

class StringsTable {
public:
    using Entries = std::map<std::string, std::string, std::less<>>;

    StringsTable() = default;
    explicit StringsTable(Entries entries)
        : m_entries(std::move(entries))
    { }

    // Parses the text of a table. Fails, with the line number in the message, on anything the
    // format does not allow: text that is not UTF-8, a missing token, an unknown escape, a lone
    // surrogate, an unterminated string or comment, a key given twice. A leading byte-order mark
    // is skipped. Pure; any thread.
    static Result<StringsTable> parse(std::string_view text);
    // Reads and parses a file; an unreadable file fails like a malformed one (the message names
    // the file). Any thread.
    static Result<StringsTable> load(const std::filesystem::path& path);

    // The text of `key`, or nullptr when the table has none.
    const std::string* find(std::string_view key) const;
    const Entries& entries() const { return m_entries; }

private:
    Entries m_entries;
};

} // namespace wf

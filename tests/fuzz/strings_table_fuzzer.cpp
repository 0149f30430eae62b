// A localized strings table (<code>.lproj/Localizable.strings): parsed, and when it parses,
// written back in the table format and parsed again to the same entries.

#include "core/base/unicode_text.h"
#include "core/config/strings_table.h"
#include "fuzz/fuzz_check.h"

using namespace wf;

namespace {

// A table entry's text in the table format: quoted, with the escapes the format knows.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const auto table = StringsTable::parse({ reinterpret_cast<const char*>(data), size });
    if (!table)
        return 0;
    std::string written;
    for (const auto& [key, text] : table->entries()) {
        WF_FUZZ_CHECK(text::isValidUtf8(key) && text::isValidUtf8(text));
        written += quoted(key) + " = " + quoted(text) + ";\n";
    }
    const auto reread = StringsTable::parse(written);
    WF_FUZZ_CHECK(reread.ok());
    WF_FUZZ_CHECK(reread->entries() == table->entries());
    return 0;
}

#include "core/snippets/snippet.h"

#include "core/base/unicode_text.h"
#include "core/config/l10n.h"

namespace wf {

std::string Snippet::displayTitle() const
{
    auto trimmedTitle = text::trim(title, text::CharSet::whitespaceAndNewlines);
    if (!trimmedTitle.empty())
        return trimmedTitle;
    for (const auto& line : text::splitAtNewlines(text)) {
        if (line.empty())
            continue;
        // Only the first non-empty line counts, even when it is made of blanks.
        auto trimmedLine = text::trim(line, text::CharSet::whitespace);
        if (!trimmedLine.empty())
            return trimmedLine;
        break;
    }
    return L10n::lookup("snippets.untitled");
}

} // namespace wf

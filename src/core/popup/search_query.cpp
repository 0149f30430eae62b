#include "core/popup/search_query.h"

#include "core/base/unicode_text.h"

namespace wf {

SearchQuery::SearchQuery(std::string_view query)
{
    using text::CharSet;
    const std::string trimmed = text::trim(query, CharSet::whitespaceAndNewlines);
    if (!trimmed.starts_with('@')) {
        text = trimmed;
        return;
    }
    // Walk code points so that a multi-byte separator (a no-break space, U+2028) ends the word
    // as well as an ASCII one does.
    const std::u32string rest = text::toUtf32(std::string_view(trimmed).substr(1));
    std::size_t end = 0;
    while (end < rest.size() && !text::isMember(rest[end], CharSet::whitespaceAndNewlines))
        ++end;
    if (end > 0)
        app = text::toUtf8(std::u32string_view(rest).substr(0, end));
    text = text::trim(
        text::toUtf8(std::u32string_view(rest).substr(end)), CharSet::whitespaceAndNewlines);
}

} // namespace wf

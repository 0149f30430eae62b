#include "core/popup/preview_content.h"

#include "core/base/unicode_text.h"

namespace wf {

std::string PreviewContent::shortened(std::string_view text)
{
    // A character takes at least one byte: a text this short cannot be too long.
    if (text.size() <= maxTextLength)
        return std::string(text);
    std::string prefix = text::graphemePrefix(text, maxTextLength);
    if (prefix.size() == text.size())
        return prefix;
    return prefix + "\u2026";
}

} // namespace wf

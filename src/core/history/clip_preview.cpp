#include "core/history/clip_preview.h"

#include "core/base/unicode_text.h"
#include "core/config/l10n.h"
#include "core/history/sensitive_text.h"

#include <algorithm>

namespace wf {

namespace {

constexpr const char* kEllipsis = "\u2026";
constexpr const char* kLineFeedMark = " \u23CE ";
constexpr const char* kCaptionSeparator = " \u00B7 ";

std::string cut(const std::string& text, std::size_t maxChars)
{
    if (text::graphemeCount(text) <= maxChars)
        return text;
    return text::graphemePrefix(text, maxChars) + kEllipsis;
}

std::string replaceLineFeeds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += kLineFeedMark;
        else
            out.push_back(c);
    }
    return out;
}

// The last component of a path, as a file manager names the file ("/a/b/" names "b").
std::string fileName(std::string_view path)
{
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

std::string preview(const ClipItem& item, std::int64_t maxChars)
{
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0));
    const ClipContent& content = item.content;

    if (content.is<ClipContent::Image>()) {
        const std::string caption = L10n::lookup("clip.image");
        if (item.recognizedText) {
            for (const std::string& line : text::splitAtNewlines(*item.recognizedText)) {
                if (!line.empty())
                    return caption + kCaptionSeparator + cut(line, limit);
            }
        }
        return caption;
    }
    if (const auto* files = content.as<ClipContent::Files>()) {
        const std::string name
            = cut(files->paths.empty() ? "" : fileName(files->paths.front()), limit);
        if (files->paths.size() < 2)
            return name;
        return name + " " + L10n::format("clip.moreFiles", { files->paths.size() - 1 });
    }
    if (content.is<ClipContent::Pdf>())
        return L10n::lookup("clip.pdf");

    // text, rich and url
    const std::string plain = item.plainText().value_or("");
    const std::string shown = item.sensitive ? SensitiveText::mask(plain) : plain;
    return cut(replaceLineFeeds(shown), limit);
}

} // namespace wf

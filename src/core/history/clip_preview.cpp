#include "core/history/clip_preview.h"

#include "core/base/unicode_text.h"
#include "core/config/l10n.h"
#include "core/history/sensitive_text.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace wf {

namespace {

constexpr const char* kEllipsis = "\u2026";
constexpr const char* kLineFeedMark = " \u23CE ";
constexpr const char* kCaptionSeparator = " \u00B7 ";

// `text` when it has at most `maxChars` characters, else its first `maxChars` and "…". Segments
// no more than `maxChars` + 1 characters of it.
std::string cut(std::string_view text, std::size_t maxChars)
{
    const std::string_view head = text::graphemePrefixView(text, maxChars);
    if (head.size() == text.size())
        return std::string(text);
    return std::string(head) + kEllipsis;
}

std::string replaceLineFeeds(std::string_view text)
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

// `text` with its line feeds shown, then cut to `maxChars` characters, reading only its first
// `maxChars` + 1 characters. That many give the same result as showing the line feeds of the whole
// text and cutting that:
// - a text cut at one of its cluster boundaries has the same clusters up to the cut (whether two
//   characters join depends only on the second and on what comes before it);
// - showing line feeds never lowers the number of clusters: a line feed is a cluster of its own
//   (CR LF one together) and " ⏎ " makes at least two, even when a prepended character before it
//   joins its first space or a combining mark after it joins its last;
// so the shown head has more than `maxChars` clusters whenever the whole text has, and its first
// `maxChars` are those of the whole shown text (only the head's last cluster may be longer there,
// when a combining mark follows a line feed at the cut).
std::string cutShowingLineFeeds(std::string_view text, std::size_t maxChars)
{
    const std::size_t read = maxChars == SIZE_MAX ? maxChars : maxChars + 1;
    return cut(replaceLineFeeds(text::graphemePrefixView(text, read)), maxChars);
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
            const std::string_view line = text::firstNonEmptyLine(*item.recognizedText);
            if (!line.empty())
                return caption + kCaptionSeparator + cut(line, limit);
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

    // text, rich and url, read where they are: a text may be megabytes long and the rows of
    // every list are made on the main thread.
    const std::string* text = content.textInPlace();
    const std::string_view plain = text ? std::string_view(*text) : std::string_view();
    if (item.sensitive)
        return cutShowingLineFeeds(SensitiveText::mask(plain), limit);
    return cutShowingLineFeeds(plain, limit);
}

} // namespace wf

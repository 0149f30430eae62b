// One-line previews of history entries (tray menu and picker rows) and the picker's shortened
// preview text. The first bytes choose the entry's kind, the preview length and whether it is a
// secret; the rest is its text (file paths one per line).

#include "core/base/unicode_text.h"
#include "core/config/l10n.h"
#include "core/history/clip_preview.h"
#include "core/popup/preview_content.h"
#include "fuzz/fuzz_check.h"

#include <algorithm>

using namespace wf;

namespace {

// The preview as the rule states it, computed the slow way: the whole text with its line feeds
// shown, then cut.
std::string expectedTextPreview(std::string_view text, std::size_t maxChars)
{
    std::string shown;
    for (const char c : text)
        shown += c == '\n' ? std::string(" \u23CE ") : std::string(1, c);
    if (text::graphemeCount(shown) <= maxChars)
        return shown;
    return text::graphemePrefix(shown, maxChars) + "\u2026";
}

std::vector<std::string> lines(std::string_view text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        out.emplace_back(text.substr(start, end - start));
    out.emplace_back(text.substr(start));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    static const bool plainKeys = (
        L10n::lookup = [](std::string_view key) { return std::string(key); }, true);
    (void)plainKeys;
    if (size < 3)
        return 0;
    const unsigned kind = data[0] % 6;
    const std::int64_t maxChars = static_cast<std::int8_t>(data[1]);
    const bool secret = data[2] % 2 == 1;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const bool valid = text::isValidUtf8(text);

    ClipItem item;
    switch (kind) {
    case 0:
        item.content = ClipContent::text(text);
        break;
    case 1:
        item.content = ClipContent::rich({}, text);
        break;
    case 2:
        item.content = ClipContent::url(text);
        break;
    case 3:
        item.content = ClipContent::files(lines(text));
        break;
    case 4:
        item.content = ClipContent::image({});
        item.recognizedText = text;
        break;
    default:
        item.content = ClipContent::pdf({});
    }
    if (secret && kind <= 2)
        item.sensitive = SensitiveReason::highEntropy;

    const std::string row = preview(item, maxChars);
    (void)item.searchText();
    if (!valid)
        return 0;
    WF_FUZZ_CHECK(text::isValidUtf8(row));
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(maxChars, 0));
    if (kind <= 2 && !secret)
        WF_FUZZ_CHECK(row == expectedTextPreview(text, limit));

    const std::string shortened = PreviewContent::shortened(text);
    if (text::graphemeCount(text) <= PreviewContent::maxTextLength)
        WF_FUZZ_CHECK(shortened == text);
    else
        WF_FUZZ_CHECK(
            shortened == text::graphemePrefix(text, PreviewContent::maxTextLength) + "\u2026");
    return 0;
}

#include "core/history/clip_candidates.h"

#include "core/base/unicode_text.h"
#include "core/history/image_codec.h"

#include <algorithm>
#include <climits>
#include <unicode/utf8.h>

namespace wf::ClipCandidates {

namespace {

// Programs on X11 do offer text that is not UTF-8 (often Latin-1 labelled as UTF-8). It is kept,
// readable where it can be, with each bad byte shown as U+FFFD: rejecting it would lose the copy,
// and passing it on would break every later Unicode step and the history file.
std::string validText(const std::string& text)
{
    return text::isValidUtf8(text) ? text : text::sanitizeUtf8(text);
}

} // namespace

bool isBlank(std::string_view text)
{
    // Stops at the first other character, so a long text costs nothing (no trimmed copy).
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0
            || !text::isMember(static_cast<char32_t>(c), text::CharSet::whitespaceAndNewlines))
            return false;
    }
    return true;
}

bool parsesAsURL(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return false;
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isAlpha(text[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

std::vector<PasteboardType> wantedTypes(const std::set<ClipKind>& enabled)
{
    std::vector<PasteboardType> out;
    if (enabled.contains(ClipKind::files))
        out.push_back(PasteboardType::fileURL);
    if (enabled.contains(ClipKind::image)) {
        out.push_back(PasteboardType::png);
        out.push_back(PasteboardType::tiff);
    }
    if (enabled.contains(ClipKind::text) || enabled.contains(ClipKind::rich)
        || enabled.contains(ClipKind::pdf))
        out.push_back(PasteboardType::string);
    if (enabled.contains(ClipKind::url))
        out.push_back(PasteboardType::url);
    if (enabled.contains(ClipKind::rich))
        out.push_back(PasteboardType::rtf);
    if (enabled.contains(ClipKind::pdf))
        out.push_back(PasteboardType::pdf);
    return out;
}

Best best(const PasteboardOffer& offer, const std::set<ClipKind>& enabled, const ImageCodec& codec,
    std::size_t maxBytes)
{
    Best out;
    // Over the limit a candidate is passed over; a later, smaller one may still win.
    const auto fits = [&](std::size_t size) {
        if (size <= maxBytes)
            return true;
        out.oversizedBytes = std::max(out.oversizedBytes, size);
        return false;
    };
    const auto win = [&](ClipContent content) {
        out.content = std::move(content);
        return out;
    };

    if (enabled.contains(ClipKind::files) && offer.files && !offer.files->empty()) {
        std::size_t size = 0;
        for (const auto& path : *offer.files)
            size += path.size();
        if (fits(size))
            return win(ClipContent::files(*offer.files));
    }
    if (enabled.contains(ClipKind::image)) {
        const Bytes* png = nullptr;
        std::optional<Bytes> converted;
        // An oversized PNG is no image at all: no falling back to the TIFF. Empty or foreign
        // bytes under the PNG type are not an image either; the TIFF may still be one.
        const bool pngTooLarge = offer.png && offer.png->size() > imageAndPdfLimit;
        if (offer.png && !pngTooLarge && codec.size(*offer.png))
            png = &*offer.png;
        if (!png && !pngTooLarge && offer.tiff) {
            converted = codec.pngFromTIFF(*offer.tiff);
            if (converted && converted->size() <= imageAndPdfLimit)
                png = &*converted;
        }
        if (png && fits(png->size()))
            return win(ClipContent::image(converted ? std::move(*converted) : *png));
    }
    const std::string* plain = nullptr;
    if ((enabled.contains(ClipKind::text) || enabled.contains(ClipKind::rich)
            || enabled.contains(ClipKind::pdf))
        && offer.string && !isBlank(*offer.string))
        plain = &*offer.string;
    if (enabled.contains(ClipKind::url) && offer.url && !offer.url->starts_with("file:")
        && parsesAsURL(*offer.url) && fits(offer.url->size()))
        return win(ClipContent::url(validText(*offer.url)));
    if (plain) {
        if (enabled.contains(ClipKind::rich) && offer.rtf
            && fits(offer.rtf->size() + plain->size()))
            return win(ClipContent::rich(*offer.rtf, validText(*plain)));
        if (enabled.contains(ClipKind::text) && fits(plain->size()))
            return win(ClipContent::text(validText(*plain)));
        return out;
    }
    // RTF without plain text is not kept; a PDF counts only when there is no plain text.
    if (enabled.contains(ClipKind::pdf) && offer.pdf && !offer.pdf->empty()
        && offer.pdf->size() <= imageAndPdfLimit && fits(offer.pdf->size()))
        return win(ClipContent::pdf(*offer.pdf));
    return out;
}

} // namespace wf::ClipCandidates

/*
 * Derives from a history item's content what is needed to show, search and reuse it: its kind, its
 * text, a symbol name and a small image. Most functions branch on the alternative held in the
 * content's variant, and the std::visit calls have no catch-all, so a new alternative must be
 * handled there before the code compiles. makeThumbnail stands apart and works only from the PNG
 * bytes and the codec it is given.
 */
#include "core/history/clip_item.h"

#include "core/history/image_codec.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace wf {

namespace {

// Merges the call operators of several lambdas into one overload set, from which std::visit picks
// by the type of the alternative.
template <class... Fs> struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs> Overloaded(Fs...) -> Overloaded<Fs...>;

// The last component of an absolute path, ignoring trailing slashes ("/a/b/" → "b"); the root
// stays "/".
std::string_view lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    // Without this the root would give an empty name, since nothing follows its slash.
    if (path == "/")
        return path;
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

// Upper limit for the longer side of a thumbnail, in points.
constexpr double kThumbnailPoints = 36.0;
// Pixels per point of the thumbnail's PNG: sharp on 2× displays, still tiny.
constexpr double kThumbnailPixelRatio = 2.0;

} // namespace

ClipKind ClipContent::kind() const
{
    return std::visit(Overloaded {
                          [](const Text&) { return ClipKind::text; },
                          [](const Rich&) { return ClipKind::rich; },
                          [](const Image&) { return ClipKind::image; },
                          [](const Files&) { return ClipKind::files; },
                          [](const Pdf&) { return ClipKind::pdf; },
                          [](const Url&) { return ClipKind::url; },
                      },
        value);
}

// Files give nullptr although plainText has a text for them: that text is joined on demand, so
// there is no stored string to point to. The pointer holds only while the content is alive and
// unchanged.
const std::string* ClipContent::textInPlace() const
{
    if (const auto* text = as<Text>())
        return &text->text;
    if (const auto* rich = as<Rich>())
        return &rich->plain;
    if (const auto* url = as<Url>())
        return &url->string;
    return nullptr;
}

// Files give one full path per line; an empty list gives an empty string, not nullopt. The lambdas
// spell out their return type because std::visit needs the same one from each.
std::optional<std::string> ClipItem::plainText() const
{
    return std::visit(
        Overloaded {
            [](const ClipContent::Text& c) -> std::optional<std::string> { return c.text; },
            [](const ClipContent::Rich& c) -> std::optional<std::string> { return c.plain; },
            [](const ClipContent::Image&) -> std::optional<std::string> { return std::nullopt; },
            [](const ClipContent::Files& c) -> std::optional<std::string> {
                return join(c.paths, "\n");
            },
            [](const ClipContent::Pdf&) -> std::optional<std::string> { return std::nullopt; },
            [](const ClipContent::Url& c) -> std::optional<std::string> { return c.string; },
        },
        content.value);
}

// Files contribute only their last components, so "/a/x.txt" and "/b/c/" give "x.txt c" and folder
// names above them do not match. A PDF is found by the word "PDF", not by its contents.
std::string ClipItem::searchText() const
{
    return std::visit(Overloaded {
                          [](const ClipContent::Text& c) { return c.text; },
                          [](const ClipContent::Rich& c) { return c.plain; },
                          [this](const ClipContent::Image&) {
                              // Fixed words in Japanese and English let an image be found even
                              // when no text was recognized in it.
                              std::string out = "画像 image";
                              if (recognizedText && !recognizedText->empty())
                                  out += " " + *recognizedText;
                              return out;
                          },
                          [](const ClipContent::Files& c) {
                              std::string out;
                              for (std::size_t i = 0; i < c.paths.size(); ++i) {
                                  if (i > 0)
                                      out += ' ';
                                  out += lastPathComponent(c.paths[i]);
                              }
                              return out;
                          },
                          [](const ClipContent::Pdf&) { return std::string("PDF"); },
                          [](const ClipContent::Url& c) { return c.string; },
                      },
        content.value);
}

std::optional<std::string> ClipItem::symbolName() const
{
    // Comes before the kind, so a sensitive image gets the lock and not the photo symbol.
    if (sensitive)
        return "lock.fill";
    switch (content.kind()) {
    case ClipKind::image:
        return "photo";
    case ClipKind::files:
        return "doc";
    case ClipKind::pdf:
        return "doc.richtext";
    case ClipKind::url:
        return "link";
    case ClipKind::text:
    case ClipKind::rich:
        break;
    }
    return std::nullopt;
}

// Fits the image into a 36-point square, keeping its proportions. 1000 × 500 has scale 0.036,
// giving 36 × 18 points and 72 × 36 pixels; 20 × 10 has scale 1 and keeps its 20 × 10 pixels.
std::optional<Thumbnail> ClipItem::makeThumbnail(const Bytes& png, const ImageCodec& codec)
{
    // The header is enough to plan the reduction, which decodes the image and fails where the
    // data is damaged.
    const auto size = codec.headerSize(png);
    // A positive width also keeps the divisor below above zero.
    if (!size || size->width <= 0)
        return std::nullopt;
    const double scale = std::min(kThumbnailPoints / std::max(size->width, size->height), 1.0);
    const double width = size->width * scale;
    const double height = size->height * scale;
    // Never more pixels than the source has: the PNG is a reduction, not an enlargement.
    const int pixelWidth = std::max(1,
        static_cast<int>(std::lround(std::min<double>(width * kThumbnailPixelRatio, size->width))));
    // The lower bound matters for very flat images: 4000 × 10 gives 0.18 pixels of height, which
    // rounds to 0 and is raised to 1.
    const int pixelHeight = std::max(1,
        static_cast<int>(
            std::lround(std::min<double>(height * kThumbnailPixelRatio, size->height))));
    auto scaled = codec.scaledPNG(png, pixelWidth, pixelHeight);
    if (!scaled)
        return std::nullopt;
    // Width and height are in points and may be fractional; the PNG can have up to about twice as
    // many pixels per side.
    return Thumbnail { std::move(*scaled), width, height };
}

} // namespace wf

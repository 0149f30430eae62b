#pragma once

// The fifteen text conversions the picker offers for a text entry, and the choice of which of
// them are worth offering. Pure functions of their input, safe on any thread. Texts are UTF-8;
// callers pass valid UTF-8 (an ill-formed byte is read as U+FFFD).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wf {

struct TransformOption;

// One conversion. Behaves like an enumeration (`TextTransform t = TextTransform::snake;`,
// `switch (t)`, `==`) with the operations of the design attached.
class TextTransform {
public:
    // In the order of offering.
    enum Case : std::uint8_t {
        upper,
        lower,
        title,
        snake,
        camel,
        kebab,
        trim,
        singleLine,
        removeBlankLines,
        urlEncode,
        urlDecode,
        base64Encode,
        base64Decode,
        jsonPretty,
        jsonMinify,
    };

    constexpr TextTransform(Case c)
        : m_case(c)
    { }
    constexpr operator Case() const { return m_case; }

    // Every case, in the order of offering.
    static const std::array<TextTransform, 15> allCases;

    // The case's name as text ("snake", "jsonPretty").
    std::string_view rawValue() const;
    // The case with that raw value; nullopt for an unknown one (exact, case-sensitive match).
    static std::optional<TextTransform> fromRawValue(std::string_view raw);
    // "transform." followed by the raw value: the localization key of the case's title.
    std::string titleKey() const;

    // The conversion of `text`; nullopt when it does not apply to this text (never an error).
    std::optional<std::string> transform(std::string_view text) const;

    // The transforms to offer for `text`, in case order: every case with a result that differs
    // from `text`. An empty text gets none. Computes all fifteen each call; linear in the text.
    static std::vector<TransformOption> options(std::string_view text);

    // The building blocks, exposed for tests.

    // Identifier words: none for a text with a line break; otherwise the text, with a break
    // between an ASCII lower-case letter or digit and a following ASCII capital, split at every
    // character that is not a letter, mark or number (any script), empty pieces dropped.
    static std::vector<std::string> words(std::string_view text);
    // The text split at every line break (CR LF counts as one); empty pieces kept.
    static std::vector<std::string> lines(std::string_view text);
    // Trimmed standard Base64 (padding optional) that decodes to non-empty UTF-8 text without
    // control characters other than TAB, LF and CR; nullopt otherwise.
    static std::optional<std::string> decodeBase64(std::string_view text);
    // Re-lays JSON text character by character, keeping key order, number spelling and string
    // escapes: two-space indents and ": " when `pretty`, no insignificant white space otherwise.
    // Does not validate; callers check the text first. Nullopt once the layout grows past
    // `maxBytes` (indents grow with the square of the depth).
    static std::optional<std::string> formatJSON(std::string_view text, bool pretty,
        std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
    // True when the trimmed text begins with "{" or "[" and is strict JSON (RFC 8259).
    static bool isJSONContainer(std::string_view text);

private:
    Case m_case;
};

// A transform offered for a text, with the text it produces.
struct TransformOption {
    TextTransform transform;
    std::string result;

    friend bool operator==(const TransformOption&, const TransformOption&) = default;
};

} // namespace wf

template <> struct std::hash<wf::TextTransform> {
    std::size_t operator()(wf::TextTransform t) const noexcept
    {
        return std::hash<int>()(static_cast<int>(static_cast<wf::TextTransform::Case>(t)));
    }
};

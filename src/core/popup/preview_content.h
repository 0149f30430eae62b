#pragma once

#include "core/config/defaults_store.h" // Bytes

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wf {

// What the picker's preview pane shows for the current selection. A value with equality; exactly
// one of five cases, in this order: text, image, files, pdf, secret.
struct PreviewContent {
    // Plain text, rich text's plain text, a URL, a snippet's expansion or a transform result;
    // already shortened (see `shortened`).
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        Bytes png;
        std::optional<std::string> recognizedText; // in full, never shortened
        friend bool operator==(const Image&, const Image&) = default;
    };
    // Full paths, one per file, in clipboard order.
    struct Files {
        std::vector<std::string> paths;
        friend bool operator==(const Files&, const Files&) = default;
    };
    struct Pdf {
        std::int64_t bytes = 0; // size of the document
        friend bool operator==(const Pdf&, const Pdf&) = default;
    };
    // An entry that looks like a secret, whatever its kind: only its mask is shown.
    struct Secret {
        std::string masked;
        bool autoDeletes = false; // the entry has an expiry time
        friend bool operator==(const Secret&, const Secret&) = default;
    };

    using Value = std::variant<Text, Image, Files, Pdf, Secret>;
    Value value;

    // Longest text shown, in characters (grapheme clusters).
    static constexpr std::size_t maxTextLength = 4000;

    // `text` unchanged when it has at most `maxTextLength` characters, else its first
    // `maxTextLength` characters followed by "…" (U+2026). Reads no further than needed, so a
    // huge text costs no more than a short one. Pure.
    static std::string shortened(std::string_view text);

    template <class T> const T* as() const { return std::get_if<T>(&value); }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }

    friend bool operator==(const PreviewContent&, const PreviewContent&) = default;
};

} // namespace wf

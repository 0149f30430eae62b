#pragma once

#include "core/base/main_queue.h" // TimePoint
#include "core/base/uuid.h"
#include "core/config/defaults_store.h" // Bytes
#include "core/config/settings.h" // ClipKind

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wf {

class ImageCodec;

// The payload of a history entry. Exactly one of six cases, in this order: text, rich, image,
// files, pdf, url. Two contents are equal when they hold the same case with equal payloads
// (bytes compared byte for byte, strings exactly, file lists element by element in order).
struct ClipContent {
    // Plain text.
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    // Styled text: RTF bytes together with their plain-text form.
    struct Rich {
        Bytes rtf;
        std::string plain;
        friend bool operator==(const Rich&, const Rich&) = default;
    };
    // An image, always held as PNG.
    struct Image {
        Bytes png;
        friend bool operator==(const Image&, const Image&) = default;
    };
    // One or more files or folders as absolute paths, in clipboard order.
    struct Files {
        std::vector<std::string> paths;
        friend bool operator==(const Files&, const Files&) = default;
    };
    // A PDF document.
    struct Pdf {
        Bytes data;
        friend bool operator==(const Pdf&, const Pdf&) = default;
    };
    // A web address, kept as the text that was copied.
    struct Url {
        std::string string;
        friend bool operator==(const Url&, const Url&) = default;
    };

    using Value = std::variant<Text, Rich, Image, Files, Pdf, Url>;
    Value value;

    static ClipContent text(std::string text) { return { Text { std::move(text) } }; }
    static ClipContent rich(Bytes rtf, std::string plain)
    {
        return { Rich { std::move(rtf), std::move(plain) } };
    }
    static ClipContent image(Bytes png) { return { Image { std::move(png) } }; }
    static ClipContent files(std::vector<std::string> paths)
    {
        return { Files { std::move(paths) } };
    }
    static ClipContent pdf(Bytes data) { return { Pdf { std::move(data) } }; }
    static ClipContent url(std::string string) { return { Url { std::move(string) } }; }

    // The payload of case T, or nullptr when the content holds another case.
    template <class T> const T* as() const { return std::get_if<T>(&value); }
    template <class T> bool is() const { return std::holds_alternative<T>(value); }

    // text → text, rich → rich, image → image, files → files, pdf → pdf, url → url.
    ClipKind kind() const;
    // The text of a text entry, the plain text of a rich one, the address of a url, in place;
    // nullptr for the other cases.
    const std::string* textInPlace() const;

    friend bool operator==(const ClipContent&, const ClipContent&) = default;
};

// Why a text looks like a secret. Not stored: recomputed from the text when history is restored.
enum class SensitiveReason { apiKey, privateKey, jwt, creditCard, highEntropy };

// Recording is paused until `until`, or until the user resumes when `until` is nullopt. The store
// holds an optional pause; no pause at all means recording is on.
struct RecordingPause {
    std::optional<TimePoint> until;
    friend bool operator==(const RecordingPause&, const RecordingPause&) = default;
};

// A small picture of an image entry: PNG bytes and the size to show it at, in logical points
// (device-independent pixels). The PNG may hold more pixels than points so that it stays sharp
// on scaled displays; draw it into width × height points.
struct Thumbnail {
    Bytes png;
    double width = 0;
    double height = 0;
    friend bool operator==(const Thumbnail&, const Thumbnail&) = default;
};

// One history entry, a value. Identified by `id` (views key rows by it). The store keeps these
// invariants: createdSeq <= usedSeq; `sensitive` is nullopt for image, files and pdf; `thumbnail`
// only for image; `expiresAt` nullopt while pinned or not sensitive.
struct ClipItem {
    Uuid id; // fresh for every capture, also of content seen before
    ClipContent content;
    TimePoint date; // wall-clock time the entry was created
    std::optional<std::string> source; // display name of the application in front, if known
    bool pinned = false;
    std::int64_t createdSeq = 0; // sequence number of the first capture of this content
    std::int64_t usedSeq = 0; // sequence number of the latest capture or use
    std::optional<SensitiveReason> sensitive;
    std::optional<std::string> recognizedText; // text found in an image entry
    std::optional<TimePoint> expiresAt; // when a sensitive entry is removed
    std::optional<Thumbnail> thumbnail;

    friend bool operator==(const ClipItem&, const ClipItem&) = default;

    // The entry as text: text, rich's plain text, the file paths joined by "\n", the URL text;
    // nullopt for image and pdf.
    std::optional<std::string> plainText() const;

    // What the picker's search matches: text, rich's plain text, "画像 image" (plus a space and the
    // recognised text when there is some), the last path component of every file joined by " ",
    // "PDF", the URL text.
    std::string searchText() const;

    // Symbolic icon name for the row: "lock.fill" for any sensitive entry, else "photo" (image),
    // "doc" (files), "doc.richtext" (pdf), "link" (url); nullopt for text and rich.
    std::optional<std::string> symbolName() const;

    // A thumbnail of at most 36 points on the longer side (never enlarged) of the PNG data;
    // nullopt when the data does not decode or the width is not positive. Pure; any thread.
    static std::optional<Thumbnail> makeThumbnail(const Bytes& png, const ImageCodec& codec);
};

} // namespace wf

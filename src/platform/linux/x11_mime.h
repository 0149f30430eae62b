#pragma once

// The one table of how the representations of the history map onto the X11 CLIPBOARD: the
// targets each is read from and written as, and how their bytes are coded. The selection reader
// (another program's copy), the pasteboard's own reads through Qt, and its writes all use it.

#include "core/history/pasteboard.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace wf {

// MIME names (and X11 target names) of the representations.
namespace mime {
inline constexpr const char* kTextUtf8 = "text/plain;charset=utf-8";
inline constexpr const char* kText = "text/plain";
inline constexpr const char* kUtf8String = "UTF8_STRING";
inline constexpr const char* kLatin1String = "STRING";
inline constexpr const char* kUriList = "text/uri-list";
inline constexpr const char* kMozUrl = "text/x-moz-url";
inline constexpr const char* kGnomeCopiedFiles = "x-special/gnome-copied-files";
inline constexpr const char* kPng = "image/png";
inline constexpr const char* kTiff = "image/tiff";
inline constexpr const char* kRtf = "text/rtf";
inline constexpr const char* kRtfAlternative = "application/rtf";
inline constexpr const char* kPdf = "application/pdf";
// Password managers on Linux mark a secret copy with this type and the value "secret".
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
} // namespace mime

// How the bytes of a target carry a representation's value.
enum class MimeCoding {
    bytes, // as they are (images, RTF, PDF)
    utf8, // text, a counted trailing NUL dropped, bad bytes replaced
    latin1, // ICCCM's STRING
    webURL, // text/uri-list: the first absolute, non-file URL
    mozURL, // text/x-moz-url as browsers send it (UTF-16): its first line
    fileList, // text/uri-list: local file:// URIs, CRLF-separated
    gnomeFiles, // x-special/gnome-copied-files: "copy", then one URI a line
};

struct MimeTarget {
    const char* name;
    MimeCoding coding;
};

// One representation: the targets it is read from, in order of preference (the first that gives
// a value wins), and the targets a write offers.
struct MimeRule {
    PasteboardType type;
    std::vector<MimeTarget> reads;
    std::vector<MimeTarget> writes;
};

namespace x11mime {

// The rule of `type`; every PasteboardType has one.
const MimeRule& rule(PasteboardType type);
// X11 targets that are text in some coding; an offer listing any of them offers "text/plain".
bool isTextTarget(std::string_view name);
// Targets of the selection protocol rather than of an offer (TARGETS, MULTIPLE, SAVE_TARGETS …).
bool isProtocolTarget(std::string_view name);

// The text a string or url target carries; nullopt when it carries none (a list without a web
// address, say).
std::optional<std::string> decodeText(MimeCoding coding, const QByteArray& body);
// The files a fileList or gnomeFiles target carries; nullopt when none.
std::optional<std::vector<std::string>> decodeFiles(const QByteArray& body);
// The body of a string or url target for `text`.
QByteArray encodeText(MimeCoding coding, const std::string& text);
// The body of a fileList or gnomeFiles target for `paths` (absolute).
QByteArray encodeFiles(MimeCoding coding, const std::vector<std::string>& paths);

// Local file paths in a text/uri-list (or gnome-copied-files) body, in order.
std::vector<std::string> filePathsFromUriList(const QByteArray& body);
// The first absolute URL that is not a file URL, as written; nullopt when there is none.
std::optional<std::string> webURLFromList(const QString& body);
// file:// URI of an absolute path, percent-encoded byte by byte (any file name round-trips).
QByteArray fileURI(const std::string& path);
// Text as received: a counted trailing NUL dropped, invalid UTF-8 replaced by U+FFFD per bad
// byte.
std::string utf8Text(std::string bytes);
// ICCCM's STRING target: Latin-1, converted to UTF-8.
std::string latin1Text(const QByteArray& bytes);
// The web address of a text/x-moz-url body (UTF-16 as browsers send it, or UTF-8): its first
// line, URL-encoded; nullopt when that is not an absolute, non-file URL.
std::optional<std::string> webURLFromMozUrl(const QByteArray& body);
// Whether an x-kde-passwordManagerHint body says "secret".
bool isSecretHint(const QByteArray& body);
// The bytes without the terminating NULs C programs often count.
QByteArray withoutTrailingNul(QByteArray text);

} // namespace x11mime

} // namespace wf

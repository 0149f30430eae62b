/*
 * Maps pasteboard types to the MIME names and codings used for them on X11, and converts clipboard
 * bodies to and from text, web addresses and file lists. A caller finds the rule for a type, then
 * passes a coding from it to the decode or encode functions. Decoders return nullopt when a body
 * holds nothing usable, and decoded text passes through helpers that strip trailing NULs and yield
 * valid UTF-8. Apart from the constant table there is no shared state.
 */
#include "platform/linux/x11_mime.h"

#include "core/base/unicode_text.h"
#include "core/history/uri_list.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <string_view>

namespace wf::x11mime {

namespace {

using C = MimeCoding;
using T = PasteboardType;

// Built on first use and kept until the program ends, so references into it stay valid. The second
// list of the text and URL rules is shorter because Qt adds the other names itself.
const std::vector<MimeRule>& table()
{
    // Qt offers text/plain under UTF8_STRING, STRING and TEXT as well, and text/uri-list under
    // text/x-moz-url (UTF-16) for browsers.
    static const std::vector<MimeRule> rules {
        { T::string,
            { { mime::kTextUtf8, C::utf8 }, { mime::kUtf8String, C::utf8 },
                { mime::kText, C::utf8 }, { mime::kLatin1String, C::latin1 } },
            { { mime::kTextUtf8, C::utf8 }, { mime::kText, C::utf8 } } },
        { T::url, { { mime::kUriList, C::webURL }, { mime::kMozUrl, C::mozURL } },
            { { mime::kUriList, C::webURL } } },
        // WORKAROUND: GNOME's and several other file managers paste files only from their own
        // x-special/gnome-copied-files type, not from text/uri-list.
        { T::fileURL,
            { { mime::kUriList, C::fileList }, { mime::kGnomeCopiedFiles, C::gnomeFiles } },
            { { mime::kUriList, C::fileList }, { mime::kGnomeCopiedFiles, C::gnomeFiles } } },
        { T::png, { { mime::kPng, C::bytes } }, { { mime::kPng, C::bytes } } },
        { T::tiff, { { mime::kTiff, C::bytes } }, { { mime::kTiff, C::bytes } } },
        { T::rtf, { { mime::kRtf, C::bytes }, { mime::kRtfAlternative, C::bytes } },
            { { mime::kRtf, C::bytes }, { mime::kRtfAlternative, C::bytes } } },
        { T::pdf, { { mime::kPdf, C::bytes } }, { { mime::kPdf, C::bytes } } },
    };
    return rules;
}

constexpr std::array<std::string_view, 4> kTextTargets
    = { "UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT" };
constexpr std::array<std::string_view, 7> kProtocolTargets = { "TARGETS", "MULTIPLE", "TIMESTAMP",
    "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY" };

} // namespace

// The search result is used without a check, so the type must have a row in table(). A new
// pasteboard type needs its row before it is passed here.
const MimeRule& rule(PasteboardType type)
{
    const auto& rules = table();
    return *std::find_if(
        rules.begin(), rules.end(), [&](const MimeRule& r) { return r.type == type; });
}

bool isTextTarget(std::string_view name)
{
    return std::find(kTextTargets.begin(), kTextTargets.end(), name) != kTextTargets.end();
}

bool isProtocolTarget(std::string_view name)
{
    return std::find(kProtocolTargets.begin(), kProtocolTargets.end(), name)
        != kProtocolTargets.end();
}

// Codings for raw bytes and files have no text form and give nullopt. Without a default label, the
// compiler can point out a coding added later but not handled here.
std::optional<std::string> decodeText(MimeCoding coding, const QByteArray& body)
{
    switch (coding) {
    case C::utf8:
        return utf8Text(body.toStdString());
    case C::latin1:
        return latin1Text(body);
    case C::webURL:
        return webURLFromList(QString::fromStdString(utf8Text(body.toStdString())));
    case C::mozURL:
        return webURLFromMozUrl(body);
    case C::bytes:
    case C::fileList:
    case C::gnomeFiles:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> decodeFiles(const QByteArray& body)
{
    auto paths = filePathsFromUriList(body);
    // A list without a single file path counts as no files, so callers never receive an empty
    // vector.
    if (paths.empty())
        return std::nullopt;
    return paths;
}

QByteArray encodeText(MimeCoding coding, const std::string& text)
{
    const QByteArray utf8 = QByteArray::fromStdString(text);
    // Lines of a URI list end in CR LF, even when there is only one.
    return coding == C::webURL ? utf8 + "\r\n" : utf8;
}

// For two files with the URIs A and B, the GNOME form is "copy", A and B joined by single line
// feeds with none at the end. The plain list is A and B, each followed by CR LF.
QByteArray encodeFiles(MimeCoding coding, const std::vector<std::string>& paths)
{
    QByteArray body = coding == C::gnomeFiles ? "copy" : "";
    for (const std::string& path : paths) {
        if (coding == C::gnomeFiles)
            body += '\n' + fileURI(path);
        else
            body += fileURI(path) + "\r\n";
    }
    return body;
}

std::vector<std::string> filePathsFromUriList(const QByteArray& body)
{
    // The view borrows the bytes of body without copying them; it is needed only during this call.
    return UriList::filePaths(std::string_view(body.constData(), std::size_t(body.size())));
}

// Returns the first usable address exactly as written, apart from surrounding white space. A list
// with a comment, a file URI and a web address gives the third line. Schemes other than file are
// accepted, not just the web ones.
std::optional<std::string> webURLFromList(const QString& body)
{
    for (const QString& raw : body.split(u'\n')) {
        // Splitting at LF leaves the CR of a CR LF ending on the line; trimming removes it.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QUrl url(line, QUrl::StrictMode);
        // A bare word parses as a valid relative URL, so the scheme has to be checked separately.
        if (!url.isValid() || url.scheme().isEmpty() || url.isLocalFile()
            || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
            continue;
        return line.toStdString();
    }
    return std::nullopt;
}

QByteArray fileURI(const std::string& path)
{
    return QByteArray::fromStdString(UriList::fileURI(path));
}

// Takes a copy, so the caller's array stays as it was. Only NULs at the end go; those inside the
// text remain.
QByteArray withoutTrailingNul(QByteArray text)
{
    while (text.endsWith('\0'))
        text.chop(1);
    return text;
}

std::string utf8Text(std::string bytes)
{
    while (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    // Core only ever sees valid UTF-8; checking first keeps a large valid text from being copied.
    if (text::isValidUtf8(bytes))
        return bytes;
    return text::sanitizeUtf8(bytes);
}

// Each Latin-1 byte is a character of its own, so decoding cannot fail: byte 0xE9 becomes the two
// UTF-8 bytes 0xC3 0xA9.
std::string latin1Text(const QByteArray& bytes)
{
    return QString::fromLatin1(withoutTrailingNul(bytes)).toStdString();
}

std::optional<std::string> webURLFromMozUrl(const QByteArray& body)
{
    // Browsers send UTF-16 (host order, sometimes with a byte order mark); a body with NUL bytes
    // in it cannot be UTF-8 text.
    QString text;
    // ASCII characters in UTF-16 have a zero byte each, so an address in that form contains NULs:
    // "ab" is the four bytes 61 00 62 00. An odd size cannot be whole UTF-16 units and is read as
    // UTF-8.
    if (body.size() % 2 == 0 && body.contains('\0'))
        text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    else
        text = QString::fromUtf8(body);
    // The mark would otherwise stick to the front of the scheme and spoil the parsing.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // The type puts the address on the first line and the page title on the second, so the rest is
    // ignored.
    const QString first = text.section(u'\n', 0, 0).trimmed();
    // Encoding first escapes characters such as spaces that the strict parser would reject. The
    // shared list function then also filters out file addresses.
    return webURLFromList(QString::fromUtf8(QUrl(first).toEncoded()));
}

bool isSecretHint(const QByteArray& body)
{
    // NULs are cut first because trimming removes only white space: "secret", a line feed and a
    // NUL still match. The comparison is case-sensitive.
    return withoutTrailingNul(body).trimmed() == "secret";
}

} // namespace wf::x11mime

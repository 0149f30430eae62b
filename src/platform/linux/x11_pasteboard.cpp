#include "platform/linux/x11_pasteboard.h"

#include "core/config/log.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace wf {

namespace {

QByteArray toQByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

Bytes toBytes(const QByteArray& bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// Text bodies as other programs send them: C programs often count the terminating NUL.
QByteArray withoutTrailingNul(QByteArray text)
{
    while (text.endsWith('\0'))
        text.chop(1);
    return text;
}

std::string utf8String(const QByteArray& bytes)
{
    // Round trip through QString: invalid sequences become U+FFFD, so core only sees valid UTF-8.
    return QString::fromUtf8(withoutTrailingNul(bytes)).toStdString();
}

// The MIME names read for a data representation, in order of preference.
QStringList dataFormats(PasteboardType type)
{
    switch (type) {
    case PasteboardType::png:
        return { mime::kPng };
    case PasteboardType::tiff:
        return { mime::kTiff };
    case PasteboardType::rtf:
        return { mime::kRtf, mime::kRtfAlternative };
    case PasteboardType::pdf:
        return { mime::kPdf };
    case PasteboardType::string:
    case PasteboardType::url:
    case PasteboardType::fileURL:
        break;
    }
    return {};
}

// Local path of one file URI ("file:///p", "file://localhost/p", "file:/p"); nullopt for
// anything else, including files on other hosts.
std::optional<std::string> localPath(QByteArray line)
{
    if (!line.toLower().startsWith("file:"))
        return std::nullopt;
    QByteArray rest = line.mid(5);
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return std::nullopt;
        const QByteArray host = rest.left(slash).toLower();
        if (!host.isEmpty() && host != "localhost")
            return std::nullopt;
        rest = rest.mid(slash);
    }
    // A raw '?' or '#' starts a query or fragment; characters of the name itself are escaped.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == '?' || rest[i] == '#') {
            rest.truncate(i);
            break;
        }
    }
    if (!rest.startsWith('/'))
        return std::nullopt;
    const QByteArray path = QByteArray::fromPercentEncoding(rest);
    if (path.contains('\0'))
        return std::nullopt;
    return path.toStdString();
}

} // namespace

namespace x11mime {

std::vector<std::string> filePathsFromUriList(const QByteArray& body)
{
    std::vector<std::string> paths;
    for (const QByteArray& raw : body.split('\n')) {
        const QByteArray line = withoutTrailingNul(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (auto path = localPath(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

std::optional<std::string> webURLFromList(const QString& body)
{
    for (const QString& raw : body.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QUrl url(line, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().isEmpty() || url.isLocalFile()
            || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0)
            continue;
        return line.toStdString();
    }
    return std::nullopt;
}

QByteArray fileURI(const std::string& path)
{
    return "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
}

} // namespace x11mime

X11Pasteboard::X11Pasteboard(QClipboard* clipboard)
    : m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onClipboardChanged();
    });
}

X11Pasteboard::~X11Pasteboard() = default;

void X11Pasteboard::onClipboardChanged()
{
    m_formats.reset();
    m_ownerUnresponsive = false;
    // Qt announces our own setMimeData synchronously; publish() counts that write itself.
    if (m_publishing)
        return;
    ++m_changeCount;
    // Another program took the selection: the next write starts a new offer.
    if (!m_clipboard->ownsClipboard())
        m_written.clear();
    changed(); // Qt defines `emit` as a macro: call the signal directly
}

const QStringList& X11Pasteboard::formats() const
{
    if (m_formats)
        return *m_formats;
    m_formats.emplace();
    if (m_ownerUnresponsive)
        return *m_formats;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data)
        return *m_formats;
    QElapsedTimer timer;
    timer.start();
    *m_formats = data->formats();
    if (m_formats->isEmpty() && timer.elapsed() >= kUnresponsiveAfter.count()) {
        m_ownerUnresponsive = true;
        log::warning("clipboard owner did not answer within %lld ms; its offer is skipped",
            static_cast<long long>(timer.elapsed()));
    }
    return *m_formats;
}

std::optional<QByteArray> X11Pasteboard::fetch(const QString& format) const
{
    if (!formats().contains(format) || m_ownerUnresponsive)
        return std::nullopt;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = data->data(format);
    // Qt reports a timed-out request as empty data. An empty representation that took this
    // long means the owner stopped answering: asking it for the next type would wait again.
    if (bytes.isEmpty() && timer.elapsed() >= kUnresponsiveAfter.count()) {
        m_ownerUnresponsive = true;
        log::warning("clipboard owner did not answer within %lld ms; its offer is skipped",
            static_cast<long long>(timer.elapsed()));
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> X11Pasteboard::types() const
{
    std::vector<std::string> result;
    for (const QString& format : formats())
        result.push_back(format.toStdString());
    if (auto hint = fetch(mime::kPasswordManagerHint);
        hint && withoutTrailingNul(*hint).trimmed() == "secret")
        result.emplace_back(kConcealedType);
    return result;
}

std::optional<std::vector<std::string>> X11Pasteboard::readFileURLs()
{
    for (const char* format : { mime::kUriList, mime::kGnomeCopiedFiles }) {
        if (auto body = fetch(QString::fromLatin1(format))) {
            auto paths = x11mime::filePathsFromUriList(*body);
            if (!paths.empty())
                return paths;
        }
    }
    return std::nullopt;
}

std::optional<Bytes> X11Pasteboard::readData(PasteboardType type)
{
    for (const QString& format : dataFormats(type)) {
        if (auto bytes = fetch(format))
            return toBytes(*bytes);
    }
    return std::nullopt;
}

std::optional<std::string> X11Pasteboard::readString(PasteboardType type)
{
    switch (type) {
    case PasteboardType::string:
        for (const char* format : { mime::kTextUtf8, mime::kText }) {
            if (auto text = fetch(QString::fromLatin1(format)))
                return utf8String(*text);
        }
        return std::nullopt;
    case PasteboardType::url:
        if (auto body = fetch(QString::fromLatin1(mime::kUriList)))
            return x11mime::webURLFromList(QString::fromStdString(utf8String(*body)));
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void X11Pasteboard::clearContents()
{
    m_written.clear();
    publish();
}

void X11Pasteboard::addRepresentation(const QString& format, QByteArray data)
{
    for (auto& [existing, bytes] : m_written) {
        if (existing == format) {
            bytes = std::move(data);
            return;
        }
    }
    m_written.append({ format, std::move(data) });
}

void X11Pasteboard::writeString(const std::string& text, PasteboardType type)
{
    const QByteArray utf8 = QByteArray::fromStdString(text);
    switch (type) {
    case PasteboardType::string:
        addRepresentation(mime::kTextUtf8, utf8);
        // Qt also offers text/plain as UTF8_STRING, STRING and TEXT for older programs.
        addRepresentation(mime::kText, utf8);
        break;
    case PasteboardType::url:
        // Qt adds text/x-moz-url (UTF-16) for browsers alongside the list.
        addRepresentation(mime::kUriList, utf8 + "\r\n");
        break;
    default:
        return;
    }
    publish();
}

void X11Pasteboard::writeData(const Bytes& data, PasteboardType type)
{
    const QByteArray bytes = toQByteArray(data);
    switch (type) {
    case PasteboardType::png:
        addRepresentation(mime::kPng, bytes);
        break;
    case PasteboardType::tiff:
        addRepresentation(mime::kTiff, bytes);
        break;
    case PasteboardType::rtf:
        addRepresentation(mime::kRtf, bytes);
        addRepresentation(mime::kRtfAlternative, bytes);
        break;
    case PasteboardType::pdf:
        addRepresentation(mime::kPdf, bytes);
        break;
    default:
        return;
    }
    publish();
}

void X11Pasteboard::writeFileURLs(const std::vector<std::string>& paths)
{
    QByteArray uriList;
    QByteArray copied = "copy";
    for (const std::string& path : paths) {
        const QByteArray uri = x11mime::fileURI(path);
        uriList += uri + "\r\n";
        copied += '\n' + uri;
    }
    addRepresentation(mime::kUriList, uriList);
    // WORKAROUND: GNOME's and several other file managers paste files only from their own
    // x-special/gnome-copied-files type, not from text/uri-list.
    addRepresentation(mime::kGnomeCopiedFiles, copied);
    publish();
}

void X11Pasteboard::publish()
{
    // Qt takes the offer over and deletes the previous one, so every write hands it a fresh
    // object with everything written since clearContents.
    auto* offer = new QMimeData;
    for (const auto& [format, bytes] : m_written)
        offer->setData(format, bytes);
    m_publishing = true;
    m_clipboard->setMimeData(offer, QClipboard::Clipboard);
    m_publishing = false;
    m_formats.reset();
    m_ownerUnresponsive = false;
    ++m_changeCount;
}

} // namespace wf

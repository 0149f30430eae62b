#include "platform/linux/x11_pasteboard.h"

#include "core/base/unicode_text.h"
#include "core/config/log.h"
#include "core/history/uri_list.h"
#include "platform/linux/x11_clipboard_manager.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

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

using x11mime::withoutTrailingNul;

std::string utf8String(const QByteArray& bytes)
{
    return x11mime::utf8Text(bytes.toStdString());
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

} // namespace

namespace x11mime {

std::vector<std::string> filePathsFromUriList(const QByteArray& body)
{
    return UriList::filePaths(std::string_view(body.constData(), std::size_t(body.size())));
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
    return QByteArray::fromStdString(UriList::fileURI(path));
}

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

std::string latin1Text(const QByteArray& bytes)
{
    return QString::fromLatin1(withoutTrailingNul(bytes)).toStdString();
}

std::optional<std::string> webURLFromMozUrl(const QByteArray& body)
{
    // Browsers send UTF-16 (host order, sometimes with a byte order mark); a body with NUL bytes
    // in it cannot be UTF-8 text.
    QString text;
    if (body.size() % 2 == 0 && body.contains('\0'))
        text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    else
        text = QString::fromUtf8(body);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    const QString first = text.section(u'\n', 0, 0).trimmed();
    return webURLFromList(QString::fromUtf8(QUrl(first).toEncoded()));
}

bool isSecretHint(const QByteArray& body)
{
    return withoutTrailingNul(body).trimmed() == "secret";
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

void X11Pasteboard::setReadAhead(std::function<std::vector<PasteboardType>()> wanted)
{
    m_readAhead = std::move(wanted);
    if (m_readAhead)
        ensureReader();
}

void X11Pasteboard::ensureReader()
{
    if (m_reader)
        return;
    // The reader answers on its own thread; the result is taken in on this one.
    m_reader = std::make_unique<X11SelectionReader>(
        [this](std::uint64_t generation, ClipboardSnapshot snapshot) {
            auto shared = std::make_shared<ClipboardSnapshot>(std::move(snapshot));
            QMetaObject::invokeMethod(
                this, [this, generation, shared] { adoptSnapshot(generation, std::move(*shared)); },
                Qt::QueuedConnection);
        });
}

void X11Pasteboard::onClipboardChanged()
{
    m_formats.reset();
    m_ownerUnresponsive = false;
    // Qt announces our own setMimeData synchronously; stage() counted that write already.
    if (m_publishing)
        return;
    const bool ours = m_clipboard->ownsClipboard();
    if (!ours && m_manager && m_manager->isActive()) {
        m_seenOwner = m_manager->clipboardOwner();
        if (m_seenOwner == XCB_WINDOW_NONE) {
            // The owner quit. What it offered was read when it was offered, or is being read
            // now (an owner killed right after its copy): that read is let finish first.
            if (m_readPending)
                m_abandonAfterRead = true;
            else
                abandoned.emit();
            return;
        }
    }
    ++m_generation;
    m_snapshot.reset();
    m_abandonAfterRead = false;
    // Another program took the selection: the next write starts a new offer.
    if (!ours)
        m_written.clear();
    // A hand-over asked for before this change was seen waits for its read.
    for (auto& fn : std::exchange(m_saveBeforeChange, {}))
        m_afterRead.push_back(std::move(fn));
    if (!ours && m_readAhead) {
        ensureReader(); // a reader whose connection broke was dropped: connect anew
        if (auto wanted = m_readAhead(); !wanted.empty() && m_reader->isConnected()) {
            // The count moves when the read is in (adoptSnapshot).
            m_reader->request(m_generation, std::move(wanted), m_sizeLimit);
            m_readPending = true;
            return;
        }
    }
    if (m_reader)
        m_reader->cancel();
    ++m_changeCount;
    changed.emit();
    readSettled();
}

void X11Pasteboard::setKeepsClipboard(bool keep)
{
    if (!keep) {
        if (m_manager)
            m_manager->setActive(false);
        return;
    }
    if (!m_manager) {
        m_manager = std::make_unique<X11ClipboardManager>();
        m_manager->onSaveRequest = [this](std::function<void()> done) {
            // A program that copies and quits at once may ask before its copy was announced
            // here (the request comes over another connection): it waits for that change.
            const auto owner = m_manager->clipboardOwner();
            if (owner && *owner != XCB_WINDOW_NONE && owner != m_seenOwner
                && !m_clipboard->ownsClipboard())
                m_saveBeforeChange.push_back(std::move(done));
            else
                whenReadSettled(std::move(done));
        };
    }
    m_manager->setActive(true);
}

void X11Pasteboard::whenReadSettled(std::function<void()> fn)
{
    if (m_readPending)
        m_afterRead.push_back(std::move(fn));
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void X11Pasteboard::readSettled()
{
    m_readPending = false;
    // Queued behind what the change announcement queued (the recording of the copy), so a
    // program handing its clipboard over ends only once its copy is recorded.
    for (auto& fn : std::exchange(m_afterRead, {}))
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
    if (std::exchange(m_abandonAfterRead, false))
        abandoned.emit();
}

void X11Pasteboard::adoptSnapshot(std::uint64_t generation, ClipboardSnapshot snapshot)
{
    // A later change (or an own write) made this read out of date; its own read counts.
    if (generation != m_generation)
        return;
    m_formats.reset();
    if (snapshot.connectionLost) {
        // Nothing was read: this change is read through Qt, and the next one by a new reader.
        // The worker has delivered and waits for work, so it ends at once.
        log::warning("clipboard reader lost its connection to the X server; reconnecting");
        m_reader.reset();
        m_snapshot.reset();
        m_ownerUnresponsive = false;
        ++m_changeCount;
        changed.emit();
        readSettled();
        return;
    }
    if (snapshot.oversizedBytes > 0)
        log::notice("a copy of %zu bytes or more was not read: entries are limited to %zu bytes",
            snapshot.oversizedBytes, std::min(m_sizeLimit, X11SelectionReader::kMaxBytes));
    // A dead owner is not asked again by a later read either.
    m_ownerUnresponsive = snapshot.unresponsive;
    m_snapshot = std::move(snapshot);
    ++m_changeCount;
    changed.emit();
    readSettled();
}

bool X11Pasteboard::covers(PasteboardType type) const
{
    return m_snapshot
        && std::find(m_snapshot->covered.begin(), m_snapshot->covered.end(), type)
        != m_snapshot->covered.end();
}

template <class T>
std::optional<T> X11Pasteboard::answer(std::optional<T>& value, PasteboardType type)
{
    if (!value || value->size() <= kKeepLimit)
        return value;
    // Handed out once; keeping a second copy of a large text or image for the life of the offer
    // would double its memory.
    std::optional<T> out = std::move(value);
    value.reset();
    std::erase(m_snapshot->covered, type);
    return out;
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
    publishPending();
    if (m_snapshot)
        return m_snapshot->types;
    std::vector<std::string> result;
    for (const QString& format : formats())
        result.push_back(format.toStdString());
    if (auto hint = fetch(mime::kPasswordManagerHint); hint && x11mime::isSecretHint(*hint))
        result.emplace_back(kConcealedType);
    return result;
}

std::optional<std::vector<std::string>> X11Pasteboard::readFileURLs()
{
    publishPending();
    if (covers(PasteboardType::fileURL))
        return m_snapshot->files;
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
    publishPending();
    if (covers(type)) {
        switch (type) {
        case PasteboardType::png:
            return answer(m_snapshot->png, type);
        case PasteboardType::tiff:
            return answer(m_snapshot->tiff, type);
        case PasteboardType::rtf:
            return answer(m_snapshot->rtf, type);
        case PasteboardType::pdf:
            return answer(m_snapshot->pdf, type);
        default:
            return std::nullopt;
        }
    }
    for (const QString& format : dataFormats(type)) {
        if (auto bytes = fetch(format))
            return toBytes(*bytes);
    }
    return std::nullopt;
}

std::optional<std::string> X11Pasteboard::readString(PasteboardType type)
{
    publishPending();
    switch (type) {
    case PasteboardType::string:
        if (covers(type))
            return answer(m_snapshot->string, type);
        for (const char* format : { mime::kTextUtf8, mime::kText }) {
            if (auto text = fetch(QString::fromLatin1(format)))
                return utf8String(*text);
        }
        return std::nullopt;
    case PasteboardType::url:
        if (covers(type))
            return answer(m_snapshot->url, type);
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
    stage();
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
    stage();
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
    stage();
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
    stage();
}

void X11Pasteboard::stage()
{
    // What was read of another program's offer is no longer on the clipboard.
    ++m_generation;
    m_snapshot.reset();
    if (m_reader)
        m_reader->cancel();
    ++m_changeCount;
    m_offerPending = true;
    // An own write replaces what a read in progress was reading.
    m_abandonAfterRead = false;
    if (m_readPending)
        readSettled();
    // A caller that never says it is done still gets its offer out, once, after its last write.
    if (!m_publishQueued) {
        m_publishQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_publishQueued = false;
                finishWriting();
            },
            Qt::QueuedConnection);
    }
}

void X11Pasteboard::finishWriting()
{
    publishPending();
}

void X11Pasteboard::publishPending() const
{
    if (!m_offerPending)
        return;
    m_offerPending = false;
    // One ownership change for the whole offer: other programs never see it empty or in part.
    // Qt takes the object over and deletes the previous one.
    auto* offer = new QMimeData;
    for (const auto& [format, bytes] : m_written)
        offer->setData(format, bytes);
    m_publishing = true;
    m_clipboard->setMimeData(offer, QClipboard::Clipboard);
    m_publishing = false;
    m_formats.reset();
    m_ownerUnresponsive = false;
}

} // namespace wf

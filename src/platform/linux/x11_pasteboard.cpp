#include "platform/linux/x11_pasteboard.h"

#include "core/base/unicode_text.h"
#include "core/config/log.h"
#include "platform/linux/x11_clipboard_manager.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <malloc.h>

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

std::size_t offerBytes(const PasteboardOffer& offer)
{
    std::size_t sum = 0;
    for (const auto* data : { &offer.png, &offer.tiff, &offer.rtf, &offer.pdf })
        sum += *data ? (*data)->size() : 0;
    for (const auto* text : { &offer.string, &offer.url })
        sum += *text ? (*text)->size() : 0;
    return sum;
}

} // namespace

X11Pasteboard::X11Pasteboard(QClipboard* clipboard)
    : m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            onClipboardChanged();
    });
}

X11Pasteboard::~X11Pasteboard() = default;

void X11Pasteboard::setReadPolicy(ReadPolicy policy)
{
    m_policy = std::move(policy);
    if (!m_policy.wanted.empty())
        ensureReader();
}

void X11Pasteboard::ensureReader()
{
    if (m_reader)
        return;
    // The reader answers on its own thread; the result is taken in on this one.
    m_reader = std::make_unique<X11SelectionReader>(
        [this](std::uint64_t generation, X11SelectionReader::Result result) {
            auto shared = std::make_shared<X11SelectionReader::Result>(std::move(result));
            QMetaObject::invokeMethod(
                this, [this, generation, shared] { adoptRead(generation, std::move(*shared)); },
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
    m_abandonAfterRead = false;
    // Another program took the selection: the next write starts a new offer.
    if (!ours)
        m_written.clear();
    // A hand-over asked for before this change was seen waits for its read.
    for (auto& fn : std::exchange(m_saveBeforeChange, {}))
        m_afterRead.push_back(std::move(fn));
    if (!ours && m_policy.readsAt(std::chrono::system_clock::now())) {
        ensureReader(); // a reader whose connection broke was dropped: connect anew
        if (m_reader->isConnected()) {
            // The count moves when the read is in (adoptRead).
            m_reader->request(m_generation, m_policy);
            m_readPending = true;
            return;
        }
    }
    if (m_reader)
        m_reader->cancel();
    // Our own offer, or one of which nothing is to be read: its count and no types.
    announce({});
    readSettled();
}

void X11Pasteboard::announce(PasteboardOffer offer)
{
    offer.changeCount = ++m_changeCount;
    offered.emit(std::make_shared<const PasteboardOffer>(std::move(offer)));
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

void X11Pasteboard::adoptRead(std::uint64_t generation, X11SelectionReader::Result result)
{
    // A later change (or an own write) made this read out of date; its own read counts.
    if (generation != m_generation)
        return;
    m_formats.reset();
    if (result.connectionLost) {
        // The worker has delivered and waits for work, so it ends at once. A new reader asks
        // again, once; a second loss leaves this copy unread.
        log::warning("clipboard reader lost its connection to the X server; reconnecting");
        m_reader.reset();
        if (m_retried != generation) {
            m_retried = generation;
            ensureReader();
            if (m_reader->isConnected()) {
                m_reader->request(generation, m_policy);
                return;
            }
        }
        result = {};
    }
    if (result.offer.oversizedBytes > 0)
        log::notice("a copy of %zu bytes or more was not read: entries are limited to %zu bytes",
            result.offer.oversizedBytes,
            std::min(m_policy.maxBytes, X11SelectionReader::kMaxBytes));
    // A dead owner is not asked again by a later read either.
    m_ownerUnresponsive = result.unresponsive;
    const bool large = offerBytes(result.offer) > kTrimAfter;
    announce(std::move(result.offer));
    readSettled();
    if (large) {
        // Once the offer is recorded (queued before this) and gone, the pages that reading and
        // recording it left free in the heaps of this thread and the reader go back to the
        // system; malloc keeps them otherwise.
        QMetaObject::invokeMethod(
            this, [] { malloc_trim(0); }, Qt::QueuedConnection);
    }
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

std::optional<QByteArray> X11Pasteboard::fetch(const char* format) const
{
    if (!formats().contains(QLatin1String(format)) || m_ownerUnresponsive)
        return std::nullopt;
    const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data)
        return std::nullopt;
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = data->data(QString::fromLatin1(format));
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
    for (const MimeTarget& target : x11mime::rule(PasteboardType::fileURL).reads) {
        if (auto body = fetch(target.name)) {
            if (auto paths = x11mime::decodeFiles(*body))
                return paths;
        }
    }
    return std::nullopt;
}

std::optional<Bytes> X11Pasteboard::readData(PasteboardType type)
{
    publishPending();
    if (type == PasteboardType::string || type == PasteboardType::url
        || type == PasteboardType::fileURL)
        return std::nullopt;
    for (const MimeTarget& target : x11mime::rule(type).reads) {
        if (auto bytes = fetch(target.name))
            return toBytes(*bytes);
    }
    return std::nullopt;
}

std::optional<std::string> X11Pasteboard::readString(PasteboardType type)
{
    publishPending();
    if (type != PasteboardType::string && type != PasteboardType::url)
        return std::nullopt;
    for (const MimeTarget& target : x11mime::rule(type).reads) {
        if (auto body = fetch(target.name)) {
            if (auto text = x11mime::decodeText(target.coding, *body))
                return text;
        }
    }
    return std::nullopt;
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
    if (type != PasteboardType::string && type != PasteboardType::url)
        return;
    for (const MimeTarget& target : x11mime::rule(type).writes)
        addRepresentation(
            QString::fromLatin1(target.name), x11mime::encodeText(target.coding, text));
    stage();
}

void X11Pasteboard::writeData(const Bytes& data, PasteboardType type)
{
    if (type == PasteboardType::string || type == PasteboardType::url
        || type == PasteboardType::fileURL)
        return;
    const QByteArray bytes = toQByteArray(data);
    for (const MimeTarget& target : x11mime::rule(type).writes)
        addRepresentation(QString::fromLatin1(target.name), bytes);
    stage();
}

void X11Pasteboard::writeFileURLs(const std::vector<std::string>& paths)
{
    for (const MimeTarget& target : x11mime::rule(PasteboardType::fileURL).writes)
        addRepresentation(
            QString::fromLatin1(target.name), x11mime::encodeFiles(target.coding, paths));
    stage();
}

void X11Pasteboard::stage()
{
    // A read of another program's offer in progress is out of date.
    ++m_generation;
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

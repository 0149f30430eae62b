#pragma once

#include "core/history/pasteboard.h"
#include "platform/linux/x11_mime.h"
#include "platform/linux/x11_selection_reader.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QClipboard;
class QMimeData;

namespace wf {

class X11ClipboardManager;

// The general pasteboard on X11: the CLIPBOARD selection through Qt's clipboard.
//
// Change count: advances on every QClipboard::changed(Clipboard) that another program causes
// (Qt learns of those through XFixes selection events, without reading data) and on every own
// write. Reading it is a plain member read.
//
// Capture: each change by another program is read once, on X11SelectionReader's thread, under
// the read policy; the count moves when that read is in, and the offer is pushed through
// `offered` at the same moment. Nothing is kept of it here. A change the policy reads nothing of
// moves the count at once and is pushed with no types.
//
// The single reads (for everything but capture) go through Qt's xcb clipboard on the main
// thread, which gives up on an owner after its own timeout (5 s in Qt 6.4). An owner that lets
// one request time out (or sends nothing for it) is taken as unresponsive for the rest of its
// offer: every further read of that offer returns nothing at once.
//
// Targets map to representations by the MIME table (x11_mime.h). Text: bytes that are not valid
// UTF-8 are replaced by U+FFFD.
// Main thread only; needs a QGuiApplication.
class X11Pasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // `clipboard` defaults to the application's clipboard. Does not read clipboard data.
    explicit X11Pasteboard(QClipboard* clipboard = nullptr);
    ~X11Pasteboard() override;

    std::int64_t changeCount() const override { return m_changeCount; }
    // Qt learns of every change through XFixes selection events.
    bool announcesChanges() const override { return true; }
    // What later changes by other programs have read (see above). The reader stops at a
    // representation larger than the policy's `maxBytes` (as its transfer announces it, or as it
    // arrives) and logs its size once.
    void setReadPolicy(ReadPolicy policy) override;
    // Offers are pushed: always nullptr.
    std::shared_ptr<const PasteboardOffer> readOffer() override { return nullptr; }
    // Becomes the session's clipboard manager (X11ClipboardManager), unless another program is.
    // A program that hands its clipboard over as it quits is answered once the read of its offer
    // is in; the clipboard left without an owner fires `abandoned` (after the offer of a read
    // still in progress has been pushed).
    void setKeepsClipboard(bool keep) override;
    // Qt's format names of the current offer; kConcealedType is added when the offer carries
    // x-kde-passwordManagerHint = "secret". Reads only that one small representation.
    std::vector<std::string> types() const override;

    // Through Qt, by the MIME table: files from text/uri-list (else gnome-copied-files), local
    // file:// URIs only; text from text/plain;charset=utf-8, else text/plain (Qt maps UTF8_STRING
    // and STRING onto it); a URL as the first absolute, non-file URL of text/uri-list.
    std::optional<std::vector<std::string>> readFileURLs() override;
    std::optional<Bytes> readData(PasteboardType type) override;
    std::optional<std::string> readString(PasteboardType type) override;

    // Starts a new offer; writes add to it. The offer reaches the X server in one piece, with
    // one change of the selection's owner: at `finishWriting`, at the next read, or at the next
    // turn of the event loop, whichever comes first. The change count moves at once.
    void clearContents() override;
    void writeString(const std::string& text, PasteboardType type) override;
    void writeData(const Bytes& data, PasteboardType type) override;
    // Offers the targets of the MIME table (text/uri-list and x-special/gnome-copied-files).
    void writeFileURLs(const std::vector<std::string>& paths) override;
    void finishWriting() override;

    // After an offer larger than this, the memory left free by reading and recording it is given
    // back to the system.
    static constexpr std::size_t kTrimAfter = 1024 * 1024;
    // How long a read may wait before its owner counts as unresponsive (see above).
    static constexpr std::chrono::milliseconds kUnresponsiveAfter { 1000 };

private:
    void onClipboardChanged();
    // The offer's formats, fetched once per change (empty when the owner does not answer).
    const QStringList& formats() const;
    // One target of another program's offer (or of our own), bounded as described above.
    std::optional<QByteArray> fetch(const char* format) const;
    // A write: the count moves and the offer waits to be published.
    void stage();
    void publishPending() const;
    // The reader's result for the change of `generation`.
    void adoptRead(std::uint64_t generation, X11SelectionReader::Result result);
    // The count moves and `offer` (of that count) is pushed.
    void announce(PasteboardOffer offer);
    void ensureReader();
    void addRepresentation(const QString& format, QByteArray data);
    // Runs `fn` on a later turn, once no read of another program's offer is in progress.
    void whenReadSettled(std::function<void()> fn);
    // The read of the current change is in or abandoned.
    void readSettled();

    QClipboard* m_clipboard;
    std::int64_t m_changeCount = 0;
    // Per-offer cache, dropped on every change.
    mutable std::optional<QStringList> m_formats;
    mutable bool m_ownerUnresponsive = false;
    // What this program offers since the last clearContents, in the order written.
    QList<std::pair<QString, QByteArray>> m_written;
    mutable bool m_offerPending = false;
    bool m_publishQueued = false;
    mutable bool m_publishing = false;
    // What to read of a change, the reader, and the change its read belongs to.
    ReadPolicy m_policy;
    std::unique_ptr<X11SelectionReader> m_reader;
    std::uint64_t m_generation = 0;
    // The read of this generation lost its connection once and was asked again.
    std::optional<std::uint64_t> m_retried;
    // The read of the newest change is not in yet; what waits for it.
    bool m_readPending = false;
    bool m_abandonAfterRead = false;
    std::vector<std::function<void()>> m_afterRead;
    // The owner of the change last announced, and hand-overs asked for by a newer one.
    std::optional<std::uint32_t> m_seenOwner;
    std::vector<std::function<void()>> m_saveBeforeChange;
    std::unique_ptr<X11ClipboardManager> m_manager;
};

} // namespace wf

#pragma once

#include "core/history/pasteboard.h"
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

// MIME names of the representations this system reads and writes on the X11 CLIPBOARD selection.
namespace mime {
inline constexpr const char* kTextUtf8 = "text/plain;charset=utf-8";
inline constexpr const char* kText = "text/plain";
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

// The general pasteboard on X11: the CLIPBOARD selection through Qt's clipboard.
//
// Change count: advances on every QClipboard::changed(Clipboard) that another program causes
// (Qt learns of those through XFixes selection events, without reading data) and on every own
// write; with a read-ahead (see setReadAhead) only once that read is in. Reading it is a plain
// member read.
//
// Waiting on other programs: what the read-ahead covers is read off the main thread and never
// waits. Every other read that reaches another program goes through Qt's xcb clipboard, which
// gives up on an owner after its own timeout (5 s in Qt 6.4, measured by the integration tests:
// about 5.0 s). An owner that lets one request time out (or sends nothing for it) is taken as
// unresponsive for the rest of its offer: every further read of that offer returns nothing at
// once. So one change by such an owner costs the main thread at most one timeout, never one per
// representation.
//
// Text: bytes that are not valid UTF-8 are replaced by U+FFFD.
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
    // With representations to read ahead, a change by another program is read on a thread of
    // its own (X11SelectionReader) and the change count moves only once that read is done; the
    // reads below then answer from it without waiting. A representation over 1 MiB is handed
    // out once: a second read of it asks the owner again.
    void setReadAhead(std::function<std::vector<PasteboardType>()> wanted) override;
    // The read-ahead stops at a representation larger than this (as its transfer announces it,
    // or as it arrives), logs its size once, and reports it as not offered; it is not asked of
    // the owner again through Qt. Reads outside the read-ahead are not bounded.
    void setSizeLimit(std::size_t maxBytes) override { m_sizeLimit = maxBytes; }
    // Becomes the session's clipboard manager (X11ClipboardManager), unless another program is.
    // A program that hands its clipboard over as it quits is answered once the read of its offer
    // is in; the clipboard left without an owner fires `abandoned` (after the announcement of
    // a read still in progress).
    void setKeepsClipboard(bool keep) override;
    // Qt's format names of the current offer; kConcealedType is added when the offer carries
    // x-kde-passwordManagerHint = "secret". Reads only that one small representation.
    std::vector<std::string> types() const override;

    // Files from text/uri-list (else x-special/gnome-copied-files): local file:// URIs only,
    // percent-decoded; comments, junk lines and other schemes are skipped.
    std::optional<std::vector<std::string>> readFileURLs() override;
    std::optional<Bytes> readData(PasteboardType type) override;
    // string: text/plain;charset=utf-8, else text/plain (Qt maps UTF8_STRING and STRING onto it).
    // url: the first absolute, non-file URL of text/uri-list (Qt reads text/x-moz-url, which
    // browsers send as UTF-16, under that name when no text/uri-list is offered).
    std::optional<std::string> readString(PasteboardType type) override;

    // Starts a new offer; writes add to it. The offer reaches the X server in one piece, with
    // one change of the selection's owner: at `finishWriting`, at the next read, or at the next
    // turn of the event loop, whichever comes first. The change count moves at once.
    void clearContents() override;
    void writeString(const std::string& text, PasteboardType type) override;
    void writeData(const Bytes& data, PasteboardType type) override;
    // Offers text/uri-list and x-special/gnome-copied-files ("copy" and the URIs).
    void writeFileURLs(const std::vector<std::string>& paths) override;
    void finishWriting() override;

    // How long a read may wait before its owner counts as unresponsive (see above).
    static constexpr std::chrono::milliseconds kUnresponsiveAfter { 1000 };
    // Representations larger than this are not kept once handed out.
    static constexpr std::size_t kKeepLimit = 1024 * 1024;

private:
    void onClipboardChanged();
    // The offer's formats, fetched once per change (empty when the owner does not answer).
    const QStringList& formats() const;
    // One representation of another program's offer (or of our own), bounded as described above.
    std::optional<QByteArray> fetch(const QString& format) const;
    // A write: the count moves and the offer waits to be published.
    void stage();
    void publishPending() const;
    void adoptSnapshot(std::uint64_t generation, ClipboardSnapshot snapshot);
    void ensureReader();
    // Whether the read-ahead holds the final answer for `type`.
    bool covers(PasteboardType type) const;
    // Takes a large answer out of the read-ahead (see setReadAhead).
    template <class T> std::optional<T> answer(std::optional<T>& value, PasteboardType type);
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
    // Read-ahead: what to read, the change it belongs to, and its result once in.
    std::function<std::vector<PasteboardType>()> m_readAhead;
    std::unique_ptr<X11SelectionReader> m_reader;
    std::uint64_t m_generation = 0;
    std::optional<ClipboardSnapshot> m_snapshot;
    std::size_t m_sizeLimit = X11SelectionReader::kMaxBytes;
    // The read of the newest change is not in yet; what waits for it.
    bool m_readPending = false;
    bool m_abandonAfterRead = false;
    std::vector<std::function<void()>> m_afterRead;
    // The owner of the change last announced, and hand-overs asked for by a newer one.
    std::optional<std::uint32_t> m_seenOwner;
    std::vector<std::function<void()>> m_saveBeforeChange;
    std::unique_ptr<X11ClipboardManager> m_manager;
};

// Pure helpers of the MIME mapping, exposed for tests.
namespace x11mime {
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

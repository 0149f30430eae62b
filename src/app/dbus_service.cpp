/*
 * Answers D-Bus calls about the clipboard history, the snippets and the application's windows. A
 * call enters through a slot of one of the two adaptors, which hands it with its QDBusMessage to
 * DBusService; there guards check it in turn, and the first that fails sends the one error reply
 * and ends the call. What passes the guards goes to the shared shortcuts service, to the objects
 * in m_backend or to a stored callback. Changes in the store travel the other way, through the
 * service's Qt signals to the control adaptor's. The service needs registerOn before it can send
 * an error and setBackend before the control calls work; close() turns every later call away.
 */
#include "app/dbus_service.h"

#include "app/automation_json.h"
#include "app/dbus_names.h"
#include "core/base/signal.h"
#include "core/config/l10n.h"
#include "core/history/clipboard_store.h"
#include "core/popup/popup_model.h"
#include "core/shortcuts/shortcuts_actions.h"
#include "core/snippets/snippet_store.h"

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace wf {

namespace {

// Passing the length keeps text after an embedded NUL, which a conversion from c_str() would drop.
QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

using minutes_t = std::chrono::duration<std::int64_t, std::ratio<60>>;

std::string str(const QString& text)
{
    return text.toStdString();
}

// A sealed in-memory file holding `text`, positioned at its start: the reader gets the whole text
// however large, and the seals promise it cannot change or shrink under them. -1 with errno set
// on failure.
int sealedMemoryFile(std::string_view text)
{
    // Without MFD_ALLOW_SEALING the kernel refuses to add seals later. MFD_CLOEXEC keeps the
    // descriptor out of programs the application starts.
    const int fd = ::memfd_create("wrenfold-text", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    std::size_t done = 0;
    // One write may take only part of the text, so `done` moves on by what was taken: if 10 bytes
    // are wanted and 4 are taken, the next write starts at byte 4 and asks for 6. The seals must
    // follow the loop, since F_SEAL_WRITE would refuse these writes. The loop leaves the file
    // offset at the end, and a duplicated descriptor shares that offset, so without the rewind a
    // reader would start at the end and see nothing.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal arrived before anything was written; `done` is unchanged and the same range is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close() may overwrite errno, and handOver() builds its error text from it.
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

} // namespace

// The subscriptions to the store's two signals. Their callbacks capture the service, so they must
// not outlive it; replacing the whole struct drops both at once.
struct DBusService::Connections {
    ScopedConnection<> items;
    ScopedConnection<> pause;
};

DBusService::DBusService(QObject* parent)
    : QObject(parent)
    , m_connections(std::make_unique<Connections>())
{
    // The adaptors become children of the service, which is how registerObject finds them with
    // ExportAdaptors and how they get deleted. Both must therefore exist before registerOn().
    new AutomationAdaptor(this);
    new ControlAdaptor(this);
}

// Defaulted here and not in the header, because unique_ptr can destroy Connections only where the
// type is complete.
DBusService::~DBusService() = default;

void DBusService::setBackend(Backend backend)
{
    m_backend = std::move(backend);
    // A second call starts from an empty holder, so no subscription to the earlier store is kept,
    // even when the new backend has no store.
    m_connections = std::make_unique<Connections>();
    if (ClipboardStore* store = m_backend.store) {
        m_connections->items = ScopedConnection<>(
            store->itemsChanged, store->itemsChanged.connect([this] { Q_EMIT historyChanged(); }));
        m_connections->pause = ScopedConnection<>(
            store->recordingPauseChanged, store->recordingPauseChanged.connect([this, store] {
                // The signal says only that the pause changed; the store is asked for the state
                // now. A pause with or without an end counts as paused, an empty optional as
                // recording.
                Q_EMIT recordingPauseChanged(store->recordingPause().has_value());
            }));
    }
}

void DBusService::setWindowOpeners(
    std::function<void()> showSnippets, std::function<void()> showGuide)
{
    m_showSnippets = std::move(showSnippets);
    m_showGuide = std::move(showGuide);
}

// Drops the callbacks, the store pointers and the subscriptions, so the objects behind them can go
// away afterwards. m_connection stays, because takes() still needs it to answer NotReady. Nothing
// resets m_closed: a later setBackend() does not reopen the service.
void DBusService::close()
{
    m_closed = true;
    m_backend = {};
    m_showSnippets = {};
    m_showGuide = {};
    m_connections = std::make_unique<Connections>();
}

bool DBusService::registerOn(QDBusConnection connection)
{
    // Kept before the object is exported, so that an error can be sent for the very first call. It
    // stays set even when the registration fails.
    m_connection = connection;
    return connection.registerObject(dbus::kObjectPath, this, QDBusConnection::ExportAdaptors);
}

void DBusService::sendError(const QDBusMessage& message, const char* name, const QString& text)
{
    // Tells QtDBus not to build a reply from the slot's return value. Without it the caller would
    // be sent a normal, empty reply besides this error.
    message.setDelayedReply(true);
    const QDBusMessage reply = message.createErrorReply(QString::fromLatin1(name), text);
    if (m_connection)
        m_connection->send(reply);
}

// Only notReady has its own name here; every other kind goes out as NotFound.
void DBusService::sendShortcutsError(const QDBusMessage& message, const ShortcutsError& error)
{
    sendError(message,
        error.kind == ShortcutsError::Kind::notReady ? dbus::kErrorNotReady : dbus::kErrorNotFound,
        qs(error.localizedMessage()));
}

// The first guard of each operation, directly or through openWindow(). The closed state is tested
// before the signature, so after close() even a malformed call gets NotReady. Guards are chained
// with || or &&, which stops at the first failure; running another one after a failure could send
// a second error for the same call.
bool DBusService::takes(const QDBusMessage& message, const char* signature)
{
    if (m_closed) {
        // Ending: the stores may already be gone. NotReady tells a caller to try again later.
        sendError(message, dbus::kErrorNotReady,
            qs(ShortcutsError { ShortcutsError::Kind::notReady }.localizedMessage()));
        return false;
    }
    // The whole signature is compared, so surplus arguments fail as well as wrong types: Copy(1,
    // "x") arrives as "is" where "i" is expected.
    if (message.signature() == QLatin1String(signature))
        return true;
    sendError(message, "org.freedesktop.DBus.Error.InvalidArgs",
        *signature ? QStringLiteral("%1 takes arguments of the signature '%2', not '%3'.")
                         .arg(message.member(), QLatin1String(signature), message.signature())
                   : QStringLiteral("%1 takes no arguments.").arg(message.member()));
    return false;
}

// `size` counts UTF-8 bytes, not characters, and a text of exactly the limit still passes.
bool DBusService::fitsInline(const QDBusMessage& message, std::size_t size)
{
    if (size <= AutomationJSON::kInlineTextLimit)
        return true;
    sendError(message, dbus::kErrorTooLarge, qs(L10n::lookup("intent.error.tooLarge")));
    return false;
}

// Checks only the three pointers the operations dereference. The callbacks in m_backend may still
// be empty, so whoever runs one tests it first.
bool DBusService::ready(const QDBusMessage& message)
{
    if (m_backend.store && m_backend.snippets && m_backend.historyFilter)
        return true;
    sendError(message, dbus::kErrorNotReady,
        qs(ShortcutsError { ShortcutsError::Kind::notReady }.localizedMessage()));
    return false;
}

// --- Automation ---

QString DBusService::getClipboardHistoryItem(int position, const QDBusMessage& message)
{
    if (!takes(message, "i"))
        return {};
    // This reads the shared shortcuts service and not m_backend, which is why ready() is not
    // asked; an unready service comes back as an error in `result`.
    auto result = ShortcutsActions::getClipboardHistoryItem(ShortcutsService::shared(), position);
    if (!result.ok()) {
        sendShortcutsError(message, result.error());
        return {};
    }
    if (!fitsInline(message, result.value().size()))
        return {};
    return qs(result.value());
}

// Tested before the text is fetched, so no work is done for a reply that could not carry it.
// `inlineMethod` names the method that returns the same content without a descriptor.
bool DBusService::passesFds(const QDBusMessage& message, const char* inlineMethod)
{
    if (m_connection
        && (m_connection->connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
        return true;
    sendError(message, "org.freedesktop.DBus.Error.NotSupported",
        QStringLiteral("This connection cannot pass file descriptors; use %1.")
            .arg(QLatin1String(inlineMethod)));
    return false;
}

QDBusUnixFileDescriptor DBusService::handOver(const QDBusMessage& message, std::string_view bytes)
{
    // errno must reach the strerror() call below untouched, so nothing that could change it
    // belongs in between.
    const int fd = sealedMemoryFile(bytes);
    if (fd < 0) {
        sendError(message, "org.freedesktop.DBus.Error.NoMemory",
            QStringLiteral("Cannot hand the text over: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    // The descriptor object holds a duplicate; the reply carries that one.
    QDBusUnixFileDescriptor handed(fd);
    ::close(fd);
    return handed;
}

QDBusUnixFileDescriptor DBusService::getClipboardHistoryItemFd(
    int position, const QDBusMessage& message)
{
    if (!takes(message, "i") || !passesFds(message, "GetClipboardHistoryItem"))
        return {};
    auto result = ShortcutsActions::getClipboardHistoryItem(ShortcutsService::shared(), position);
    if (!result.ok()) {
        sendShortcutsError(message, result.error());
        return {};
    }
    return handOver(message, result.value());
}

QDBusUnixFileDescriptor DBusService::searchClipboardHistoryFd(
    const QString& query, const QDBusMessage& message)
{
    if (!takes(message, "s") || !passesFds(message, "SearchClipboardHistory"))
        return {};
    auto result = ShortcutsActions::searchClipboardHistory(ShortcutsService::shared(), str(query));
    if (!result.ok()) {
        sendShortcutsError(message, result.error());
        return {};
    }
    // The texts go out whole here, so neither fitsInline() nor the shares of
    // searchClipboardHistory() apply.
    return handOver(message, AutomationJSON::texts(result.value()));
}

QStringList DBusService::searchClipboardHistory(const QString& query, const QDBusMessage& message)
{
    if (!takes(message, "s"))
        return {};
    auto result = ShortcutsActions::searchClipboardHistory(ShortcutsService::shared(), str(query));
    if (!result.ok()) {
        sendShortcutsError(message, result.error());
        return {};
    }
    // A list of strings has no room to say that one was cut; each keeps its start, which is
    // what a search result is looked at for.
    std::vector<std::size_t> sizes;
    for (const std::string& text : result.value())
        sizes.push_back(text.size());
    // shares[i] is the number of bytes text i may use, in the order of `sizes`; the loop below
    // relies on the two having the same length and order.
    const auto shares = AutomationJSON::fairShares(sizes, AutomationJSON::kReplyTextBudget);
    QStringList texts;
    for (std::size_t i = 0; i < result.value().size(); ++i) {
        // A cut in the middle of a multi-byte character would show up as a replacement character
        // after fromUtf8. The view points into `result`, which has to live until the text is
        // converted.
        const std::string_view text
            = AutomationJSON::prefixAtCharacterBoundary(result.value()[i], shares[i]);
        texts.push_back(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    return texts;
}

QString DBusService::getSnippet(const QString& name, const QDBusMessage& message)
{
    if (!takes(message, "s"))
        return {};
    auto result = ShortcutsActions::getSnippet(ShortcutsService::shared(), str(name));
    if (!result.ok()) {
        sendShortcutsError(message, result.error());
        return {};
    }
    if (!fitsInline(message, result.value().size()))
        return {};
    return qs(result.value());
}

// --- Control ---

void DBusService::pause(int minutes, const QDBusMessage& message)
{
    if (!takes(message, "i") || !ready(message))
        return;
    if (minutes < 0) {
        // Here nullopt means a pause without an end. In setRecordingPause(), which resume() calls,
        // nullopt means no pause at all; the two are not interchangeable.
        m_backend.store->pauseRecording(std::nullopt);
        return;
    }
    // The end of the pause must be a representable time: the clock counts nanoseconds, so a
    // few hundred years ahead it wraps round to a date in the past.
    using namespace std::chrono;
    // minutes_t is needed because the parameter `minutes` hides std::chrono::minutes. The cast
    // rounds down to whole minutes.
    const auto room = duration_cast<minutes_t>(TimePoint::max() - system_clock::now());
    // With a `room` of 100, a pause of 99 is accepted and 100 refused, matching the "1 to 99" of
    // the message. Staying one below `room` leaves at least a full minute before the clock's last
    // time. Zero is refused because it is neither a length nor the negative "until resumed".
    if (minutes == 0 || minutes_t(minutes) >= room) {
        sendError(message, "org.freedesktop.DBus.Error.InvalidArgs",
            QStringLiteral("A pause lasts from one minute to %1 minutes; a negative number "
                           "pauses until resumed.")
                .arg(room.count() - 1));
        return;
    }
    m_backend.store->pauseRecording(minutes);
}

void DBusService::resume(const QDBusMessage& message)
{
    if (takes(message, "") && ready(message))
        m_backend.store->setRecordingPause(std::nullopt);
}

void DBusService::clear(const QDBusMessage& message)
{
    // Asking the user first ("confirmClear") belongs to the menu item; a caller of the bus has
    // already decided.
    if (takes(message, "") && ready(message))
        m_backend.store->clear();
}

// Runs the query through the service's own model, then clears it again. The JSON is built before
// the reset, since the filtered list belongs to the query that is set at that moment.
QString DBusService::history(const QString& query, const QDBusMessage& message)
{
    if (!takes(message, "s") || !ready(message))
        return {};
    m_backend.historyFilter->setQuery(str(query));
    const QString json = qs(AutomationJSON::history(m_backend.historyFilter->filtered()));
    // An empty query keeps the model from holding on to a long search text.
    m_backend.historyFilter->setQuery({});
    return json;
}

void DBusService::copy(int position, const QDBusMessage& message)
{
    if (!takes(message, "i") || !ready(message))
        return;
    // Positions count in the unfiltered list, so the query must be empty before the lookup.
    m_backend.historyFilter->setQuery({});
    // Bus positions start at 1 and the model's at 0: position 1 asks for index 0. Zero and
    // negative positions never reach the model and end as NotFound, like one for which it has no
    // entry.
    const ClipItem* item
        = position >= 1 ? m_backend.historyFilter->filteredItem(position - 1) : nullptr;
    if (!item) {
        sendShortcutsError(message, ShortcutsError { ShortcutsError::Kind::notFound });
        return;
    }
    // The write reorders the list the pointer points into.
    const ClipItem chosen = *item;
    m_backend.store->writeToPasteboard(chosen, false);
}

QString DBusService::snippets(const QDBusMessage& message)
{
    if (!takes(message, "") || !ready(message))
        return {};
    return qs(AutomationJSON::snippets(m_backend.snippets->snippets()));
}

int DBusService::importSnippets(const QByteArray& data, const QDBusMessage& message)
{
    if (!takes(message, "ay") || !ready(message))
        return 0;
    const Bytes bytes(data.begin(), data.end());
    auto added = m_backend.snippets->importData(bytes);
    if (!added) {
        sendError(message, dbus::kErrorInvalidFile, qs(L10n::lookup("snippets.importFailed")));
        return 0;
    }
    // The reply is a 32-bit signed integer; a larger count is held at 2147483647 instead of
    // turning negative in the cast.
    return static_cast<int>(std::min<std::size_t>(*added, std::numeric_limits<int>::max()));
}

std::optional<Bytes> DBusService::exportedSnippets(const QDBusMessage& message)
{
    auto data = m_backend.snippets->exportData();
    if (!data) {
        sendError(message, "org.freedesktop.DBus.Error.Failed",
            qs(L10n::lookup("snippets.importFailed")));
        return std::nullopt;
    }
    return std::move(*data);
}

QByteArray DBusService::exportSnippets(const QDBusMessage& message)
{
    if (!takes(message, "") || !ready(message))
        return {};
    const auto data = exportedSnippets(message);
    if (!data || !fitsInline(message, data->size()))
        return {};
    // QByteArray copies the bytes, so the reply does not depend on `data`, which ends with this
    // function.
    return QByteArray(
        reinterpret_cast<const char*>(data->data()), static_cast<qsizetype>(data->size()));
}

QDBusUnixFileDescriptor DBusService::exportSnippetsFd(const QDBusMessage& message)
{
    if (!takes(message, "") || !ready(message) || !passesFds(message, "ExportSnippets"))
        return {};
    const auto data = exportedSnippets(message);
    if (!data)
        return {};
    // The view borrows from `data`, which stays alive until handOver() has written the bytes to
    // the file.
    return handOver(
        message, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

void DBusService::quit(const QDBusMessage& message)
{
    if (!takes(message, "") || !ready(message))
        return;
    // After this call's reply has gone out: the caller then waits for the name to be released,
    // which happens only after the history is flushed.
    QTimer::singleShot(0, this, [this] {
        // Tested when the timer fires and not when the call arrives, because close() may have
        // emptied m_backend in between. With `this` as context the timer does nothing if the
        // service is destroyed first.
        if (m_backend.quit)
            m_backend.quit();
    });
}

void DBusService::showPicker(const QDBusMessage& message)
{
    // Calling an empty std::function throws, hence the test after ready(). The same holds for the
    // other two picker calls.
    if (takes(message, "") && ready(message) && m_backend.showPicker)
        m_backend.showPicker();
}

void DBusService::hidePicker(const QDBusMessage& message)
{
    if (takes(message, "") && ready(message) && m_backend.hidePicker)
        m_backend.hidePicker();
}

void DBusService::togglePicker(const QDBusMessage& message)
{
    if (takes(message, "") && ready(message) && m_backend.togglePicker)
        m_backend.togglePicker();
}

void DBusService::showSettings(const QString& tab, const QDBusMessage& message)
{
    if (!takes(message, "s") || !ready(message) || !m_backend.showSettings)
        return;
    // An empty name is handled before the lookup: it asks for the tab shown last and is not an
    // unknown one.
    if (tab.isEmpty()) {
        m_backend.showSettings(std::nullopt);
        return;
    }
    const auto selected = settingsTabFromRaw(str(tab));
    if (!selected) {
        sendError(message, "org.freedesktop.DBus.Error.InvalidArgs",
            QStringLiteral("There is no settings tab '%1'; the tabs are %2.")
                .arg(tab,
                    QString::fromLatin1(settingsTabNames().data(),
                        static_cast<qsizetype>(settingsTabNames().size()))));
        return;
    }
    m_backend.showSettings(selected);
}

// Does not ask ready(): the openers are set by setWindowOpeners(), apart from m_backend, so these
// windows can open without a backend.
void DBusService::openWindow(const QDBusMessage& message, const std::function<void()>& open)
{
    if (!takes(message, ""))
        return;
    if (!open) {
        sendError(message, dbus::kErrorNotReady,
            qs(ShortcutsError { ShortcutsError::Kind::notReady }.localizedMessage()));
        return;
    }
    open();
}

void DBusService::showSnippets(const QDBusMessage& message)
{
    openWindow(message, m_showSnippets);
}

void DBusService::showGuide(const QDBusMessage& message)
{
    openWindow(message, m_showGuide);
}

// --- Adaptors ---

AutomationAdaptor::AutomationAdaptor(DBusService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{ }

// QtDBus exports the slot names of the adaptors as they are, so a renamed slot is a renamed bus
// method; names and types must agree with the introspection text in the header. The trailing
// QDBusMessage is filled in by QtDBus and is no argument of the bus method.
QString AutomationAdaptor::GetClipboardHistoryItem(int position, const QDBusMessage& message)
{
    return m_service->getClipboardHistoryItem(position, message);
}

QStringList AutomationAdaptor::SearchClipboardHistory(
    const QString& query, const QDBusMessage& message)
{
    return m_service->searchClipboardHistory(query, message);
}

QDBusUnixFileDescriptor AutomationAdaptor::SearchClipboardHistoryFd(
    const QString& query, const QDBusMessage& message)
{
    return m_service->searchClipboardHistoryFd(query, message);
}

QString AutomationAdaptor::GetSnippet(const QString& name, const QDBusMessage& message)
{
    return m_service->getSnippet(name, message);
}

QDBusUnixFileDescriptor AutomationAdaptor::GetClipboardHistoryItemFd(
    int position, const QDBusMessage& message)
{
    return m_service->getClipboardHistoryItemFd(position, message);
}

ControlAdaptor::ControlAdaptor(DBusService* service)
    : QDBusAbstractAdaptor(service)
    , m_service(service)
{
    // Joins signal to signal: the service's changes are emitted again under the capitalised names
    // of the interface, and QtDBus sends an exported adaptor's signals out on the bus.
    connect(service, &DBusService::historyChanged, this, &ControlAdaptor::HistoryChanged);
    connect(
        service, &DBusService::recordingPauseChanged, this, &ControlAdaptor::RecordingPauseChanged);
}

void ControlAdaptor::Pause(int minutes, const QDBusMessage& message)
{
    m_service->pause(minutes, message);
}

void ControlAdaptor::Resume(const QDBusMessage& message)
{
    m_service->resume(message);
}

void ControlAdaptor::Clear(const QDBusMessage& message)
{
    m_service->clear(message);
}

QString ControlAdaptor::History(const QString& query, const QDBusMessage& message)
{
    return m_service->history(query, message);
}

void ControlAdaptor::Copy(int position, const QDBusMessage& message)
{
    m_service->copy(position, message);
}

QString ControlAdaptor::Snippets(const QDBusMessage& message)
{
    return m_service->snippets(message);
}

// The types decide the bus signature: QByteArray travels as "ay", the string that importSnippets()
// hands to takes(), and int as "i".
int ControlAdaptor::ImportSnippets(const QByteArray& data, const QDBusMessage& message)
{
    return m_service->importSnippets(data, message);
}

QByteArray ControlAdaptor::ExportSnippets(const QDBusMessage& message)
{
    return m_service->exportSnippets(message);
}

QDBusUnixFileDescriptor ControlAdaptor::ExportSnippetsFd(const QDBusMessage& message)
{
    return m_service->exportSnippetsFd(message);
}

void ControlAdaptor::Quit(const QDBusMessage& message)
{
    m_service->quit(message);
}

// Show, Hide and Toggle act on the picker; the other windows have methods that name them.
void ControlAdaptor::Show(const QDBusMessage& message)
{
    m_service->showPicker(message);
}

void ControlAdaptor::Hide(const QDBusMessage& message)
{
    m_service->hidePicker(message);
}

void ControlAdaptor::Toggle(const QDBusMessage& message)
{
    m_service->togglePicker(message);
}

void ControlAdaptor::ShowSettings(const QString& tab, const QDBusMessage& message)
{
    m_service->showSettings(tab, message);
}

void ControlAdaptor::ShowSnippets(const QDBusMessage& message)
{
    m_service->showSnippets(message);
}

void ControlAdaptor::ShowGuide(const QDBusMessage& message)
{
    m_service->showGuide(message);
}

} // namespace wf

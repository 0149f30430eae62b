#pragma once

#include "core/config/defaults_store.h"
#include "core/ui/settings_router.h"

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace wf {

class ClipboardStore;
class PopupModel;
class SnippetStore;
struct ShortcutsError;

// The application's object on the session bus, /app/wrenfold/Wrenfold, with two interfaces:
//
//   app.wrenfold.Wrenfold.Automation — the three read-only actions of other programs:
//     GetClipboardHistoryItem(i position) → s, SearchClipboardHistory(s query) → as,
//     GetSnippet(s name) → s. They read ShortcutsService::shared(); failures are the errors
//     app.wrenfold.Wrenfold.Error.NotReady / .NotFound with the localized message.
//     GetClipboardHistoryItemFd(i position) → h: the same text, of any size, in a sealed
//     in-memory file whose descriptor is handed over (read it from offset 0 to its end).
//     SearchClipboardHistoryFd(s query) → h: the texts of SearchClipboardHistory, whole, as a
//     JSON array of strings in such a file.
//
// No message sent exceeds the bus's size limit (which would cost the application its
// connection): a single text over AutomationJSON::kInlineTextLimit fails with
// app.wrenfold.Wrenfold.Error.TooLarge (GetClipboardHistoryItemFd has no limit); the texts of a
// search and of the JSON forms are cut to share AutomationJSON::kReplyTextBudget (the JSON marks
// a cut text with "truncated": true; a plain list of texts has no room to say so, which is why
// the command line asks for SearchClipboardHistoryFd); an export that would not fit fails with
// TooLarge (ExportSnippetsFd has no limit).
// Every method takes exactly its arguments: a call with others (Quit("now")) is answered with
// org.freedesktop.DBus.Error.InvalidArgs and does nothing.
//   app.wrenfold.Wrenfold.Control — Pause(i minutes; negative: until resumed), Resume, Clear,
//     History(s query) → s (JSON, see AutomationJSON::history), Copy(i position) (the entry at
//     that position of History(""), 1 = the top, written back as the picker does; NotFound
//     when there is none), Snippets → s (JSON),
//     ImportSnippets(ay) → i (added count; .Error.InvalidFile when the bytes are not a snippet
//     file), ExportSnippets → ay, ExportSnippetsFd → h (the same bytes in a sealed file), Quit,
//     Show, Hide, Toggle (the picker, as the global hotkey does; a desktop shortcut can run
//     `wrenfold toggle`), ShowSettings(s tab) (the settings window on the tab named "general",
//     "display", "formats", "ignored" or "shortcut", or on the tab it showed last for ""; another
//     name is InvalidArgs); signals HistoryChanged and RecordingPauseChanged(b). ShowSnippets (the
//     snippet editor) and ShowGuide (the guide, on its overview) open their window or bring it to
//     the front. Before `setBackend` every Control call fails with NotReady.
//
// Only the session bus: nothing listens on the network. Files are never opened here; the command
// line reads and writes them and passes bytes, so a caller cannot make the application touch a
// path. Main thread only.
class DBusService final : public QObject {
    Q_OBJECT
public:
    // What the Control interface acts on. Every pointer must outlive the service.
    struct Backend {
        ClipboardStore* store = nullptr;
        SnippetStore* snippets = nullptr;
        // A picker model of the service's own: History answers with what the picker shows for
        // the query, without disturbing the picker the user sees.
        PopupModel* historyFilter = nullptr;
        std::function<void()> quit;
        // The picker: opens it, closes it, or closes it when open and opens it otherwise.
        std::function<void()> showPicker;
        std::function<void()> hidePicker;
        std::function<void()> togglePicker;
        // The settings window, on a tab or (nullopt) on the one it showed last.
        std::function<void(std::optional<SettingsTab>)> showSettings;
    };

    explicit DBusService(QObject* parent = nullptr);
    ~DBusService() override;

    // Makes the Control interface answer and connects its signals to the store.
    void setBackend(Backend backend);
    // What ShowSnippets and ShowGuide do; until set, they fail with NotReady.
    void setWindowOpeners(std::function<void()> showSnippets, std::function<void()> showGuide);
    // The application is ending: from now on every call, of either interface, is answered at once
    // with NotReady, and nothing of the backend is touched again.
    void close();

    // Exports the object with both interfaces on `connection`. False when the path is taken.
    bool registerOn(QDBusConnection connection);

    // The operations behind the bus methods; each either returns its result or has sent the
    // error reply for `message` (then the return value is ignored by the bus).
    QString getClipboardHistoryItem(int position, const QDBusMessage& message);
    QStringList searchClipboardHistory(const QString& query, const QDBusMessage& message);
    QString getSnippet(const QString& name, const QDBusMessage& message);
    QDBusUnixFileDescriptor getClipboardHistoryItemFd(int position, const QDBusMessage& message);
    QDBusUnixFileDescriptor searchClipboardHistoryFd(
        const QString& query, const QDBusMessage& message);
    void pause(int minutes, const QDBusMessage& message);
    void resume(const QDBusMessage& message);
    void clear(const QDBusMessage& message);
    QString history(const QString& query, const QDBusMessage& message);
    // Puts the entry at `position` of History("") (1 = the top) on the clipboard as the picker
    // does, recorded as a use; NotFound when there is none.
    void copy(int position, const QDBusMessage& message);
    QString snippets(const QDBusMessage& message);
    int importSnippets(const QByteArray& data, const QDBusMessage& message);
    QByteArray exportSnippets(const QDBusMessage& message);
    QDBusUnixFileDescriptor exportSnippetsFd(const QDBusMessage& message);
    void quit(const QDBusMessage& message);
    void showPicker(const QDBusMessage& message);
    void hidePicker(const QDBusMessage& message);
    void togglePicker(const QDBusMessage& message);
    void showSettings(const QString& tab, const QDBusMessage& message);

    void showSnippets(const QDBusMessage& message);
    void showGuide(const QDBusMessage& message);

Q_SIGNALS:
    void historyChanged();
    void recordingPauseChanged(bool paused);

private:
    bool ready(const QDBusMessage& message);
    // True when `message` carries arguments of exactly `signature` and the service is not closed;
    // else the InvalidArgs (or NotReady) error has been sent.
    bool takes(const QDBusMessage& message, const char* signature);
    // True when `size` bytes of text fit one reply; else the TooLarge error has been sent.
    bool fitsInline(const QDBusMessage& message, std::size_t size);
    // True when this connection can pass file descriptors; else NotSupported has been sent.
    bool passesFds(const QDBusMessage& message, const char* inlineMethod);
    // The snippet file of every snippet; or the error has been sent.
    std::optional<Bytes> exportedSnippets(const QDBusMessage& message);
    // `bytes` in a sealed in-memory file, handed over as the reply; or the error has been sent.
    QDBusUnixFileDescriptor handOver(const QDBusMessage& message, std::string_view bytes);
    void sendError(const QDBusMessage& message, const char* name, const QString& text);
    // The automation errors under their D-Bus names, with the localized message.
    void sendShortcutsError(const QDBusMessage& message, const ShortcutsError& error);

    // Runs `open` if set and the call takes no arguments; else answers with the error.
    void openWindow(const QDBusMessage& message, const std::function<void()>& open);

    Backend m_backend;
    std::function<void()> m_showSnippets;
    std::function<void()> m_showGuide;
    bool m_closed = false;
    std::optional<QDBusConnection> m_connection;
    struct Connections;
    std::unique_ptr<Connections> m_connections;
};

// app.wrenfold.Wrenfold.Automation, forwarding to DBusService.
class AutomationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.wrenfold.Wrenfold.Automation")
    Q_CLASSINFO("D-Bus Introspection",
        "  <interface name=\"app.wrenfold.Wrenfold.Automation\">\n"
        "    <method name=\"GetClipboardHistoryItem\">\n"
        "      <arg name=\"position\" type=\"i\" direction=\"in\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"SearchClipboardHistory\">\n"
        "      <arg name=\"query\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"texts\" type=\"as\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"GetSnippet\">\n"
        "      <arg name=\"name\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"text\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"GetClipboardHistoryItemFd\">\n"
        "      <arg name=\"position\" type=\"i\" direction=\"in\"/>\n"
        "      <arg name=\"text\" type=\"h\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"SearchClipboardHistoryFd\">\n"
        "      <arg name=\"query\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"texts\" type=\"h\" direction=\"out\"/>\n"
        "    </method>\n"
        "  </interface>\n")
public:
    explicit AutomationAdaptor(DBusService* service);

public Q_SLOTS:
    QString GetClipboardHistoryItem(int position, const QDBusMessage& message);
    QStringList SearchClipboardHistory(const QString& query, const QDBusMessage& message);
    QString GetSnippet(const QString& name, const QDBusMessage& message);
    QDBusUnixFileDescriptor GetClipboardHistoryItemFd(int position, const QDBusMessage& message);
    QDBusUnixFileDescriptor SearchClipboardHistoryFd(
        const QString& query, const QDBusMessage& message);

private:
    DBusService* m_service;
};

// app.wrenfold.Wrenfold.Control, forwarding to DBusService.
class ControlAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.wrenfold.Wrenfold.Control")
    Q_CLASSINFO("D-Bus Introspection",
        "  <interface name=\"app.wrenfold.Wrenfold.Control\">\n"
        "    <method name=\"Pause\">\n"
        "      <arg name=\"minutes\" type=\"i\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"Resume\"/>\n"
        "    <method name=\"Clear\"/>\n"
        "    <method name=\"History\">\n"
        "      <arg name=\"query\" type=\"s\" direction=\"in\"/>\n"
        "      <arg name=\"json\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Copy\">\n"
        "      <arg name=\"position\" type=\"i\" direction=\"in\"/>\n"
        "    </method>\n"
        "    <method name=\"Snippets\">\n"
        "      <arg name=\"json\" type=\"s\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"ImportSnippets\">\n"
        "      <arg name=\"data\" type=\"ay\" direction=\"in\"/>\n"
        "      <arg name=\"added\" type=\"i\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"ExportSnippets\">\n"
        "      <arg name=\"data\" type=\"ay\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"ExportSnippetsFd\">\n"
        "      <arg name=\"data\" type=\"h\" direction=\"out\"/>\n"
        "    </method>\n"
        "    <method name=\"Quit\"/>\n"
        "    <method name=\"Show\"/>\n"
        "    <method name=\"Hide\"/>\n"
        "    <method name=\"Toggle\"/>\n"
        "    <method name=\"ShowSettings\">\n"
        "      <arg name=\"tab\" type=\"s\" direction=\"in\"/>\n"
        "    </method>\n"

        "    <method name=\"ShowSnippets\"/>\n"
        "    <method name=\"ShowGuide\"/>\n"
        "    <signal name=\"HistoryChanged\"/>\n"
        "    <signal name=\"RecordingPauseChanged\">\n"
        "      <arg name=\"paused\" type=\"b\"/>\n"
        "    </signal>\n"
        "  </interface>\n")
public:
    explicit ControlAdaptor(DBusService* service);

public Q_SLOTS:
    void Pause(int minutes, const QDBusMessage& message);
    void Resume(const QDBusMessage& message);
    void Clear(const QDBusMessage& message);
    QString History(const QString& query, const QDBusMessage& message);
    void Copy(int position, const QDBusMessage& message);
    QString Snippets(const QDBusMessage& message);
    int ImportSnippets(const QByteArray& data, const QDBusMessage& message);
    QByteArray ExportSnippets(const QDBusMessage& message);
    QDBusUnixFileDescriptor ExportSnippetsFd(const QDBusMessage& message);
    void Quit(const QDBusMessage& message);
    void Show(const QDBusMessage& message);
    void Hide(const QDBusMessage& message);
    void Toggle(const QDBusMessage& message);
    void ShowSettings(const QString& tab, const QDBusMessage& message);

    void ShowSnippets(const QDBusMessage& message);
    void ShowGuide(const QDBusMessage& message);

Q_SIGNALS:
    void HistoryChanged();
    void RecordingPauseChanged(bool paused);

private:
    DBusService* m_service;
};

} // namespace wf

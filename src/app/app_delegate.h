#pragma once

#include "core/base/notification_center.h"
#include "core/base/signal.h"

#include <QObject>
#include <memory>

namespace wf {

class BackgroundHistoryPersistence;
class ClipboardStore;
class DBusService;
class DefaultsFileWatcher;
class EncryptedFileHistoryPersistence;
class JsonFileDefaults;
class PopupBridge;
class PopupController;
class PopupModel;
class PopupWindow;
class QtImageCodec;
class QtMainQueue;
class SecretServiceKeyProvider;
class Settings;
class ShortcutsService;
class SnippetStore;
class SystemClock;
class TesseractTextRecognizer;
class Tray;
class UnixSignalWatcher;
class X11FrontApplication;
class X11Pasteboard;
class X11PasteSynthesizer;

// The application: creates the long-lived objects, connects them in start-up order and flushes
// the history at every kind of exit. Holds no rules of its own.
//
// One instance per session: `start` claims the session bus name app.wrenfold.Wrenfold before it
// touches anything the user owns (history file, keyring, snippets), so a second start changes
// nothing.
//
// Exits that flush the history: QCoreApplication::quit (the Quit method, the tray later),
// SIGTERM, SIGINT and SIGHUP (turned into a quit), the end of the desktop session (the session
// manager's commit-data request), and the X server going away.
//
// Main thread only; needs a QApplication on X11.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // What `start` found.
    enum class StartResult {
        started, // this process is the running instance
        alreadyRunning, // another instance owns the bus name
    };

    AppDelegate();
    ~AppDelegate() override;

    // The start-up sequence: claim the bus name; log "launched"; load the snippet store and the
    // settings; the automation service; restore the history, then capture (on the 0.2 s tick and
    // on every clipboard change signal); act on defaults changes (the persistence switch);
    // observe the recording pause. Without a session bus the application still runs (the
    // command line cannot reach it) and says so in the log.
    StartResult start();

    // Writes a pending history save at once. Idempotent; called at every exit.
    void flush();

    // The paste every "paste" of the application posts (the picker and the tray menu use it).
    X11PasteSynthesizer& pasteSynthesizer();
    ClipboardStore& store();

    // The picker, created on first use (start-up creates it on the first turn of the event loop,
    // so that an opening never waits for its window). The hold gesture, the global hotkey and
    // the release of the paste chord call show(), toggle() and releaseWhilePopup(); its onClose
    // is free for the key tap. Main thread; after `start`.
    PopupController& popup();

private:
    void shutdown();

    std::unique_ptr<QtMainQueue> m_queue;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<JsonFileDefaults> m_defaults;
    std::unique_ptr<DefaultsFileWatcher> m_defaultsWatcher;
    NotificationCenter m_notifications;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SnippetStore> m_snippets;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    std::unique_ptr<QtImageCodec> m_codec;
    std::unique_ptr<X11FrontApplication> m_frontApp;
    std::unique_ptr<TesseractTextRecognizer> m_recognizer;
    std::unique_ptr<SecretServiceKeyProvider> m_keyProvider;
    std::unique_ptr<EncryptedFileHistoryPersistence> m_persistence;
    // Declared after the file it writes and before the store, so it finishes its work while both
    // the file persistence exists and the store can no longer hand it more.
    std::unique_ptr<BackgroundHistoryPersistence> m_backgroundSave;
    std::unique_ptr<ClipboardStore> m_store;
    std::unique_ptr<ShortcutsService> m_shortcuts;
    std::unique_ptr<PopupModel> m_historyFilter;
    std::unique_ptr<X11PasteSynthesizer> m_paste;
    // The picker: its model, the view's bridge, its window and the controller over them.
    std::unique_ptr<PopupModel> m_popupModel;
    std::unique_ptr<PopupBridge> m_popupBridge;
    std::unique_ptr<PopupWindow> m_popupWindow;
    std::unique_ptr<PopupController> m_popup;
    std::unique_ptr<DBusService> m_dbus;
    std::unique_ptr<UnixSignalWatcher> m_signals;
    std::unique_ptr<Tray> m_tray;
    ScopedConnection<> m_defaultsChanged;
    bool m_ownsName = false;
    bool m_shutDown = false;
};

} // namespace wf

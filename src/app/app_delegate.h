#pragma once

#include "core/app/guide.h"
#include "core/base/notification_center.h"
#include "core/base/signal.h"
#include "core/input/hotkey.h"
#include "core/ui/settings_router.h"

#include <QDBusConnection>
#include <QJsonObject>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace wf {

class BackgroundHistoryPersistence;
class ClipboardStore;
class DBusService;
class DefaultsFileWatcher;
class EncryptedFileHistoryPersistence;
class GuideWindow;
class SnippetWindow;
class WindowHostProcess;
class WindowTexts;
class InstanceLock;

class HoldFeedback;
class HotkeyCenter;
class HotkeyTap;
class PermissionGate;
class RingWindow;
class SystemHaptics;
class X11EventAccess;
class X11KeyGrabTap;
class X11OwnKeyPresses;
class XcbHotkeyGrab;
class JsonFileDefaults;
class SettingsWindow;
class SettingsWindowModel;
class XdgAutostartLoginItem;
class PopupBridge;
class PopupController;
class PopupModel;
class PopupWindowHost;
class QtImageCodec;
class QtMainQueue;
class SecretServiceKeyProvider;
class Settings;
class ShortcutsService;
class SnippetStore;
class SystemClock;
class TesseractTextRecognizer;
class Tray;
class QtFeedFetcher;
class UpdateDialog;
class Updater;
class UnixSignalWatcher;
class X11FrontApplication;
class X11Pasteboard;
class X11PasteSynthesizer;

// The application: creates the long-lived objects, connects them in start-up order and flushes
// the history at every kind of exit. Holds no rules of its own.
//
// One instance per session: `start` takes the instance lock (InstanceLock) and claims the session
// bus name app.wrenfold.Wrenfold before it touches anything the user owns (history file, keyring,
// snippets), so a second start changes nothing.
//
// Exits that flush the history: QCoreApplication::quit (the Quit method, the tray later),
// SIGTERM, SIGINT and SIGHUP (turned into a quit), the end of the desktop session (the session
// manager's commit-data request), the X server going away, and a session bus that is lost and
// cannot be reached again.
//
// Main thread only; needs a QApplication on X11.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    // What `start` found.
    enum class StartResult {
        started, // this process is the running instance
        alreadyRunning, // another instance owns the bus name
        moved, // the bundle was moved into ~/Applications and its new copy is starting
    };

    AppDelegate();
    ~AppDelegate() override;

    // The start-up sequence: claim the bus name; log "launched"; load the settings; offer to
    // move a portable bundle started from Downloads, the desktop or a removable drive into
    // ~/Applications (when that happens, the name is released, the new copy is started and
    // nothing more is created: `moved`); start the updater; load the snippet store; the automation
    // service; restore the history, then capture (on the 0.2 s tick and on every clipboard change
    // signal); act on defaults changes (the persistence switch); observe the recording pause.
    // Without a session bus the application still runs (the command line cannot reach it) and says
    // so in the log.
    StartResult start();

    // Writes a pending history save at once. Idempotent; called at every exit.
    void flush();

    // The paste every "paste" of the application posts (the picker and the tray menu use it).
    X11PasteSynthesizer& pasteSynthesizer();
    ClipboardStore& store();
    // The updater, for the settings window's switch and button.
    Updater& updater();

    // Opens the settings window (created on first use and kept), on `tab` when given, else on
    // the tab it showed last, and brings it to the front. Main thread; after `start`.
    void showSettings(std::optional<SettingsTab> tab = std::nullopt);
    // The settings window, once it has been opened.
    SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }

    // Opens the guide or the onboarding as `request` says, or brings the open one forward on
    // the request's tab. The onboarding marks itself pending ("onboardingPending") when it
    // opens; it stops being pending when it closes with nothing missing. Main thread.
    void showGuide(const GuideRequest& request);
    // Opens the snippet editor (made once, then kept with its selection) and brings it forward.
    void openSnippets();

    // The settings window, the snippet editor and the guide are shown by a process of their own
    // (WindowHost), so that their memory goes back when they close; WRENFOLD_WINDOWS_IN_PROCESS=1,
    // or a process that cannot be started, shows them in this one.
    // The windows' process while it runs (tests and benchmarks look at it), else null.
    WindowHostProcess* windowHost() const { return m_windowHost.get(); }

private Q_SLOTS:
    // The bus connection is gone (the bus dropped it, or the bus itself ended): connect again
    // and own the name again, or, when that cannot be done, quit cleanly (the history is
    // flushed) rather than record on unreachable.
    void busDisconnected();

    // The keyboard gestures, for the picker to connect (main thread). Until it does, each is
    // logged at debug level.
    // Ctrl+V was held past the threshold (the hold feedback has completed).
    void longPressed();
    // Ctrl+V was released after a long press while the picker is still open.
    void releasedWhilePopup();
    // The global hotkey was pressed: the picker toggles.
    void hotkeyPressed();
    // The picker closed: the key tap forgets the open picker (its popupOpen flag).
    void popupClosed();
    HotkeyTap& hotkeyTap();
    HotkeyCenter& hotkeyCenter();

    // The picker's controller, created on first use. Its window is made kPickerWindowDelay after
    // start-up (or by an opening before that), off the start-up path: making the first window
    // loads Qt Quick, about 0.4 s of the main thread. The hold gesture, the global hotkey and the
    // release of the paste chord call show(), toggle() and releaseWhilePopup(); the tray menu's
    // choices pick(); its onClose is free for the key tap. Main thread; after `start`.
    PopupController& popup();

private:
    static constexpr int kPickerWindowDelayMilliseconds = 3000;

    void shutdown();
    // Gives up the instance lock and the bus name (at exit, and before a moved copy starts).
    void releaseName();
    // Hears of the loss of `bus`.
    void watchBus(QDBusConnection bus);

    HoldFeedback& holdFeedback();
    void permissionChanged();
    // What the onboarding's rows show, without the log line of EventAccess::missingNow.
    std::vector<EventAccess::Missing> missingQuietly();
    // The onboarding's "Restart Wrenfold": quits, and starts this program again once the name
    // is free.
    void relaunch();
    // The onboarding's "Show in File Manager": the program selected in the file manager.
    void revealProgram();
    // The windows' process (made on first use, not started), or null when the windows show in
    // this one.
    WindowHostProcess* windowHostProcess();
    // Hands `message` to the windows' process, started when needed; false: show in-process.
    bool sendToWindowHost(const QJsonObject& message);
    void windowHostEvent(const QJsonObject& message);
    // What the windows' process changed in the settings file: the hotkey and the language.
    void followSettingsFile();

    std::unique_ptr<InstanceLock> m_instanceLock;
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
    // The keyboard: the hold gesture's grab and tap, the global hotkey, the feedback and the gate.
    std::unique_ptr<X11OwnKeyPresses> m_ownKeyPresses;
    std::unique_ptr<HotkeyTap> m_tap;
    // Declared after the tap it delivers to, so its thread ends first.
    std::unique_ptr<X11KeyGrabTap> m_keySource;
    std::unique_ptr<XcbHotkeyGrab> m_hotkeyGrab;
    std::unique_ptr<HotkeyCenter> m_hotkeyCenter;
    ScopedObservation m_hotkeyObservation;
    std::unique_ptr<SystemHaptics> m_haptics;
    std::unique_ptr<RingWindow> m_ring;
    std::unique_ptr<HoldFeedback> m_holdFeedback;
    std::unique_ptr<X11EventAccess> m_eventAccess;
    std::unique_ptr<PermissionGate> m_gate;

    // The picker: its model, the view's bridge, its window and the controller over them.
    std::unique_ptr<PopupModel> m_popupModel;
    std::unique_ptr<PopupBridge> m_popupBridge;
    std::unique_ptr<PopupWindowHost> m_popupWindow;
    std::unique_ptr<PopupController> m_popup;
    std::unique_ptr<DBusService> m_dbus;
    std::unique_ptr<UnixSignalWatcher> m_signals;
    std::unique_ptr<QtFeedFetcher> m_feedFetcher;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<UpdateDialog> m_updateDialog;
    std::unique_ptr<Tray> m_tray;
    // The settings window, its model and the services it binds to; the router keeps the tab
    // while the window is closed.
    SettingsRouter m_settingsRouter;
    std::unique_ptr<XdgAutostartLoginItem> m_loginItem;
    std::unique_ptr<SettingsWindowModel> m_settingsModel;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    // A language chosen in the settings relabels the guide and the snippet editor too.
    ScopedConnection<> m_settingsLanguageChanged;

    // The ordinary windows and what they share.
    std::unique_ptr<WindowTexts> m_windowTexts;
    GuideRouter m_guideRouter;
    std::unique_ptr<GuideWindow> m_guideWindow;
    std::unique_ptr<SnippetWindow> m_snippetWindow;
    bool m_relaunch = false;
    std::unique_ptr<WindowHostProcess> m_windowHost;
    bool m_windowsInProcess = false;
    // The guide is on screen in the windows' process (from the request until its close).
    bool m_hostGuideVisible = false;
    // The hotkey and the language the application last acted on.
    std::optional<Hotkey> m_hotkeyInEffect;
    std::string m_languageInEffect;
    ScopedConnection<> m_snippetsChanged;
    ScopedConnection<> m_defaultsChanged;
    ScopedConnection<> m_frontAppChanged;
    // The connection the name is owned on: the session bus, or the one made after it was lost.
    std::optional<QDBusConnection> m_bus;
    bool m_ownsName = false;
    bool m_shutDown = false;
};

} // namespace wf

#include "app/app_delegate.h"

#include "app/dbus_names.h"
#include "app/dbus_service.h"
#include "app/instance_lock.h"
#include "app/unix_signal_watcher.h"
#include "app/window_host_process.h"
#include "app/window_host_protocol.h"
#include "core/base/atomic_file.h"
#include "core/config/json_file_defaults.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/input/hold_feedback.h"
#include "core/input/hotkey.h"
#include "core/input/hotkey_tap.h"
#include "core/input/permission_gate.h"
#include "core/install/install_location.h"
#include "core/install/updater.h"
#include "core/persistence/background_history_persistence.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/shortcuts/shortcuts_service.h"
#include "core/snippets/snippet_store.h"
#include "core/ui/settings_window_model.h"
#include "gui/app_window.h"
#include "gui/guide_window.h"
#include "gui/move_offer.h"
#include "gui/popup_bridge.h"
#include "gui/popup_window.h"
#include "gui/popup_window_host.h"
#include "gui/ring_window.h"
#include "gui/settings_window.h"
#include "gui/snippet_window.h"
#include "gui/tray.h"
#include "gui/update_dialog.h"
#include "platform/linux/defaults_file_watcher.h"
#include "platform/linux/desktop_applications.h"
#include "platform/linux/qt_feed_fetcher.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/secret_service_key_provider.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/system_haptics.h"
#include "platform/linux/tesseract_text_recognizer.h"
#include "platform/linux/x11_event_access.h"
#include "platform/linux/x11_front_application.h"
#include "platform/linux/x11_key_grab_tap.h"
#include "platform/linux/x11_paste_synthesizer.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/linux/xcb_hotkey_grab.h"
#include "platform/linux/xdg_autostart_login_item.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstdlib>
#include <malloc.h>
#include <openssl/crypto.h>

namespace wf {

namespace {

// The running delegate, for the exit hook below.
AppDelegate* g_running = nullptr;

// WORKAROUND: when the X server goes away (the session ends without a session manager, or
// Xvfb is killed), Qt's xcb platform ends the process with exit(1) from inside the event loop:
// no quit, no aboutToQuit. Exit handlers still run, so the pending history save is written
// here.
void flushAtExit()
{
    if (g_running)
        g_running->flush();
}

// A crash or a kill during a save leaves its hidden temporary file (up to the size of the whole
// history) in the folder for good. This instance is the only writer of these files, and nothing
// has been written yet, so every such file is a leftover.
void removeLeftoversOfInterruptedSaves()
{
    LeftoverFiles total;
    for (const auto& file : { EncryptedFileHistoryPersistence::standardLocation(),
             SnippetStore::defaultURL(), JsonFileDefaults::defaultPath() }) {
        const LeftoverFiles removed
            = removeLeftoverTemporaryFiles(file.parent_path(), file.filename().string());
        total.count += removed.count;
        total.bytes += removed.bytes;
    }
    if (total.count > 0)
        log::notice("removed %zu temporary file(s) of %ju bytes left by interrupted saves",
            total.count, total.bytes);
}

// The WM_CLASS class Qt gives this program's windows (the application name, capitalised): the
// identifier the front application has while one of them is in front.
std::optional<std::string> ownWindowClass()
{
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        return std::nullopt;
    name[0] = name[0].toUpper();
    return name.toStdString();
}

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    shutdown();
    if (g_running == this)
        g_running = nullptr;
    ShortcutsService::setShared(nullptr);
    L10n::setDefaults(nullptr);
}

AppDelegate::StartResult AppDelegate::start()
{
    // One instance per session. The object is exported before the name is claimed, so a caller
    // that sees the name never meets a missing object; its calls wait in the queue until the
    // start-up below has finished.
    // OpenSSL (the history file's encryption) would tear itself down in an exit handler of its
    // own, which may run before the flush at exit below; the process ends right after, so that
    // clean-up is left to the system.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);

    // The lock comes first: an instance that lost the bus name along with its bus connection
    // still holds it. Without it (no place to put the file), the bus name alone decides.
    const auto lockPath = InstanceLock::defaultPath();
    if (auto locked = InstanceLock::acquire(lockPath, m_instanceLock); !locked)
        log::warning("%s; only the session bus keeps a second Wrenfold from starting",
            locked.error().message.c_str());
    else if (*locked == InstanceLock::Outcome::heldElsewhere)
        return StartResult::alreadyRunning;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        m_dbus = std::make_unique<DBusService>();
        m_dbus->registerOn(bus);
        const auto reply = bus.interface()->registerService(QString::fromLatin1(dbus::kServiceName),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            bus.unregisterObject(QString::fromLatin1(dbus::kObjectPath));
            m_dbus.reset();
            return StartResult::alreadyRunning;
        }
        m_ownsName = reply.isValid();
        if (!m_ownsName)
            log::warning("could not claim the session bus name: %s",
                reply.error().message().toUtf8().constData());
        m_bus = bus;
        watchBus(bus);
    } else {
        log::warning("no session bus: the command line and other programs cannot reach Wrenfold");
    }

    log::notice("launched");
    removeLeftoversOfInterruptedSaves();

    m_queue = std::make_unique<QtMainQueue>();
    m_clock = std::make_unique<SystemClock>();

    // The snippet store and the settings.
    // Edits by other programs are heard of through inotify rather than looked for every second.
    m_defaults = std::make_unique<JsonFileDefaults>(JsonFileDefaults::defaultPath(), *m_queue,
        *m_clock, JsonFileDefaults::OutsideChanges::reportedByOwner);
    m_defaultsWatcher = std::make_unique<DefaultsFileWatcher>(*m_defaults);
    L10n::setDefaults(m_defaults.get());

    // A portable bundle run from Downloads, the desktop or a removable drive offers to move into
    // ~/Applications; the new copy must find the bus name free.
    const auto program = XdgAutostartLoginItem::runningProgram();
    if (const auto moved = MoveToApplications::offerIfNeeded(program, *m_defaults)) {
        releaseName();
        if (!QProcess::startDetached(QString::fromStdString(moved->string()), {}))
            log::error("moved bundle: the new copy did not start");
        return StartResult::moved;
    }

    // The updater reads its feed at most once a day, on a single timer, and on demand.
    m_feedFetcher = std::make_unique<QtFeedFetcher>();
    m_updater = std::make_unique<Updater>(
        *m_defaults, *m_queue, *m_clock, *m_feedFetcher, std::string(WRENFOLD_VERSION));
    m_updateDialog
        = std::make_unique<UpdateDialog>(*m_updater, InstallLocation::isPackaged(program));
    m_updater->start();

    m_settings = std::make_unique<Settings>(*m_defaults, m_notifications);
    m_windowTexts = std::make_unique<WindowTexts>();
    m_snippets = std::make_unique<SnippetStore>(SnippetStore::defaultURL(), *m_clock);

    // The global hotkey toggles the picker; a change of the stored one takes effect at once.
    m_hotkeyGrab = std::make_unique<XcbHotkeyGrab>();
    m_hotkeyCenter = std::make_unique<HotkeyCenter>(*m_hotkeyGrab);
    m_hotkeyGrab->onPressed = [this] { m_hotkeyCenter->pressed(); };
    m_hotkeyCenter->onTrigger = [this] { hotkeyPressed(); };
    m_hotkeyInEffect = m_settings->hotkey();
    m_hotkeyCenter->registerHotkey(m_hotkeyInEffect);
    m_hotkeyObservation
        = ScopedObservation(m_notifications, m_notifications.observe(kHotkeyDidChange, [this] {
              m_queue->async([this] {
                  m_hotkeyInEffect = m_settings->hotkey();
                  m_hotkeyCenter->registerHotkey(m_hotkeyInEffect);
              });
          }));

    // The history store and what it reads from the system.
    m_pasteboard = std::make_unique<X11Pasteboard>();
    m_codec = std::make_unique<QtImageCodec>();
    m_frontApp = std::make_unique<X11FrontApplication>();
    m_recognizer = std::make_unique<TesseractTextRecognizer>(*m_queue,
        TesseractTextRecognizer::languagesFor(
            L10n::currentLanguage(), TesseractTextRecognizer::installedLanguages()),
        std::string(), TesseractTextRecognizer::ownChildCommand());
    m_keyProvider = std::make_unique<SecretServiceKeyProvider>();
    m_persistence = std::make_unique<EncryptedFileHistoryPersistence>(
        EncryptedFileHistoryPersistence::standardLocation(), *m_keyProvider, *m_clock);
    // Encoding, encrypting and writing a large history takes long enough to be felt in the
    // picker; the store hands its records to a worker instead. What a save allocated is freed
    // there in small blocks spread over the heaps of two threads, which malloc would keep: the
    // worker gives those pages back after each save.
    m_backgroundSave
        = std::make_unique<BackgroundHistoryPersistence>(*m_persistence, [] { malloc_trim(0); });
    X11FrontApplication* front = m_frontApp.get();
    m_store = std::make_unique<ClipboardStore>(
        *m_pasteboard, *m_settings, *m_codec,
        [front] {
            ClipboardStore::FrontApp app;
            if (const auto current = front->current()) {
                app.bundleID = current->bundleID;
                app.name = current->name;
            }
            return app;
        },
        *m_clock, *m_queue, *m_recognizer, m_backgroundSave.get());
    m_paste = std::make_unique<X11PasteSynthesizer>(*m_queue);
    // Every paste goes through the synthesizer: the key grab must know its Ctrl+V, and a
    // terminal gets Ctrl+Shift+V.
    m_ownKeyPresses = std::make_unique<X11OwnKeyPresses>();
    m_paste->setOwnKeyPresses(m_ownKeyPresses.get());
    m_paste->setExtraTerminalClasses(
        [this] { return m_defaults->string(settings_key::terminalApps).value_or(std::string()); });
    m_keySource = std::make_unique<X11KeyGrabTap>(*m_ownKeyPresses);
    m_tap = std::make_unique<HotkeyTap>(
        *m_settings, *m_keySource, *m_queue, [this] { m_paste->postPasteNow(); },
        [front] { return front->cachedBundleID(); }, ownWindowClass());

    // Restore, then capture. The store hears of every copy from the pasteboard itself.
    m_store->restore();
    // Loading decodes the whole file before the entries are made, so the freed decoding buffers
    // lie below the entries in the heap, where malloc's own trimming never reaches; with 10,000
    // entries that is about 8 MB resident for good. Give those pages back once.
    malloc_trim(0);
    m_store->start();

    // The automation service reads the restored history.
    m_shortcuts
        = std::make_unique<ShortcutsService>(*m_store, *m_snippets, *m_pasteboard, *m_clock);
    ShortcutsService::setShared(m_shortcuts.get());
    m_historyFilter = std::make_unique<PopupModel>(*m_store, *m_snippets, *m_pasteboard, *m_clock);
    if (m_dbus) {
        // The recording pause is observed there: the Control interface announces every change.
        m_dbus->setBackend({ m_store.get(), m_snippets.get(), m_historyFilter.get(),
            [] { QCoreApplication::quit(); }, [this] { popup().show(); },
            [this] { popup().hide(); }, [this] { popup().toggle(); },
            [this](std::optional<SettingsTab> tab) { showSettings(tab); } });
        m_dbus->setWindowOpeners(
            [this] { openSnippets(); }, [this] { showGuide(GuideRules::guide()); });
    }

    // Turning history persistence or the expiry of secrets on or off takes effect at once.
    m_defaultsChanged = ScopedConnection<>(m_defaults->changed, m_defaults->changed.connect([this] {
        m_store->settingsDidChange();
        followSettingsFile();
    }));
    m_languageInEffect = L10n::currentLanguage();
    // The windows' process and this one share the snippet file: each tells the other of its
    // changes.
    m_windowsInProcess = qEnvironmentVariableIntValue("WRENFOLD_WINDOWS_IN_PROCESS") == 1;
    m_snippetsChanged = ScopedConnection<>(
        m_snippets->snippetsChanged(), m_snippets->snippetsChanged().connect([this] {
            if (m_windowHost && m_windowHost->isRunning())
                m_windowHost->send(window_host::request("snippetsChanged"));
        }));
    // Whether a copy is read at all depends on the application in front (the ignore lists).
    m_frontAppChanged = ScopedConnection<>(
        m_frontApp->changed, m_frontApp->changed.connect([this] { m_store->frontAppDidChange(); }));

    // The key tap's hold feeds the ring, then the picker.
    m_tap->onHoldBegan = [this](double threshold) { holdFeedback().begin(threshold); };
    m_tap->onHoldCancelled = [this] { holdFeedback().cancel(); };
    m_tap->onLongPress = [this] {
        holdFeedback().complete();
        longPressed();
    };
    m_tap->onReleaseWhilePopup = [this] { releasedWhilePopup(); };

    // The tray icon and its menu; the icon follows the recording pause by itself. Without a
    // system tray the application goes on (the tray says so in the log).
    StatusMenu::Actions trayActions;
    trayActions.rememberFrontWindow = [this] { m_paste->rememberFrontWindow(); };
    // A choice in the menu is pasted by the picker's one confirm path.
    trayActions.pick = [this](const Uuid& id) { popup().pick(id); };
    trayActions.pickSnippet = [this](const Uuid& id) { popup().pickSnippet(id); };
    trayActions.checkForUpdates = [this] { m_updater->checkForUpdates(); };
    trayActions.permissionMissing
        = [this] { return !m_gate || m_gate->state() != PermissionGate::State::granted; };
    trayActions.openPermissionPage = [this] { showGuide(GuideRules::permissionPage()); };
    trayActions.openGuide = [this] { showGuide(GuideRules::guide()); };
    trayActions.openSnippetEditor = [this] { openSnippets(); };
    // The windows' process starts while the pointer rests on the item: most of its start is
    // over by the click.
    trayActions.windowItemHighlighted = [this] {
        if (WindowHostProcess* host = windowHostProcess())
            host->prepare();
    };

    trayActions.openSettings = [this] {
        // After the menu has closed, so that the window takes the focus from the right window.
        QTimer::singleShot(0, this, [this] { showSettings(); });
    };
    trayActions.openPicker = [this] {
        // After the menu has closed, so that the picker's grab does not meet the menu's.
        QTimer::singleShot(0, this, [this] { popup().show(); });
    };
    m_tray
        = Tray::install({ *m_store, *m_snippets, *m_settings, *m_clock, std::move(trayActions) });

    // Every window of the application draws with the same scene graph, chosen before the first
    // one (the onboarding below, or the picker) is made.
    PopupWindow::prepareGraphics();
    // The first run opens the onboarding, before the gate's first report (which then finds it
    // on screen and opens nothing more).
    if (const auto firstRun = GuideRules::firstRun(*m_defaults))
        showGuide(*firstRun);

    // The gate starts the key tap as soon as Ctrl+V can be grabbed and XTEST is there; it polls
    // once a second only while something is missing.
    m_eventAccess = std::make_unique<X11EventAccess>([this] { return m_keySource->isListening(); });
    m_gate = std::make_unique<PermissionGate>(
        *m_queue, [this] { return EventAccess::missingNow(*m_eventAccess).empty(); },
        [this] { return m_tap->start(); });
    m_gate->onChange = [this](PermissionGate::State) { permissionChanged(); };
    m_gate->startPolling(std::chrono::seconds(1));

    // Every way the process is asked to end goes through quit, which flushes.
    m_signals = std::make_unique<UnixSignalWatcher>(
        std::initializer_list<int> { SIGTERM, SIGINT, SIGHUP });
    connect(m_signals.get(), &UnixSignalWatcher::received, this, [] { QCoreApplication::quit(); });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::shutdown);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session is ending: the session manager may end the process without a quit.
        connect(
            gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { flush(); });
    }
    // The picker's window is made once, hidden, at a quiet moment after start-up.
    QTimer::singleShot(kPickerWindowDelayMilliseconds, this, [this] {
        popup();
        m_popupWindow->prepare();
    });

    g_running = this;
    static const bool hooked = std::atexit(flushAtExit) == 0;
    (void)hooked;
    return StartResult::started;
}

void AppDelegate::flush()
{
    if (m_store)
        m_store->flush();
    // The save runs on the worker; it must be on disk before the process may end.
    if (m_backgroundSave)
        m_backgroundSave->waitUntilIdle();
}

void AppDelegate::shutdown()
{
    if (m_shutDown || !m_store)
        return;
    m_shutDown = true;
    // Calls that came in before the quit are answered from the stores; those that come from here
    // on get NotReady at once. (Once the event loop has ended nothing would answer them, and
    // their callers would wait for their time-out.)
    QCoreApplication::sendPostedEvents();
    if (m_dbus)
        m_dbus->close();
    // Its windows go with the application (it ends once its input is closed).
    m_windowHost.reset();
    ShortcutsService::setShared(nullptr);
    flush();
    if (g_running == this)
        g_running = nullptr;
    // The lock and the name go only after the history is written, so a new instance started as
    // soon as they are free restores everything.
    releaseName();
    if (m_relaunch) {
        const auto program = XdgAutostartLoginItem::runningProgram();
        if (!QProcess::startDetached(QString::fromStdString(program.string()), {}))
            log::error("restart: %s did not start", program.c_str());
    }
}

void AppDelegate::releaseName()
{
    // The lock first, so that a new instance finds both free once the name is.
    if (m_instanceLock)
        m_instanceLock->release();
    // Releasing the name is a round trip, which also makes sure replies sent before (such as the
    // one to Quit) have left.
    if (m_ownsName && m_bus && m_bus->isConnected()) {
        m_bus->unregisterObject(QString::fromLatin1(dbus::kObjectPath));
        m_bus->interface()->unregisterService(QString::fromLatin1(dbus::kServiceName));
    }
    m_ownsName = false;
}

void AppDelegate::watchBus(QDBusConnection bus)
{
    // libdbus reports the end of a connection as this local signal.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
        QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
        SLOT(busDisconnected()));
}

void AppDelegate::busDisconnected()
{
    if (m_shutDown || !m_dbus)
        return;
    m_ownsName = false;
    log::warning("lost the session bus connection; connecting again");
    static int attempt = 0;
    QDBusConnection bus = QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("wrenfold-bus-%1").arg(++attempt));
    if (bus.isConnected() && m_dbus->registerOn(bus)) {
        const auto reply = bus.interface()->registerService(QString::fromLatin1(dbus::kServiceName),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_bus = bus;
            m_ownsName = true;
            watchBus(bus);
            log::notice("connected to the session bus again");
            return;
        }
    }
    // Without the bus nobody can reach this instance, and the session is most likely ending.
    log::error("cannot reach the session bus again; quitting");
    QCoreApplication::quit();
}

HoldFeedback& AppDelegate::holdFeedback()
{
    if (!m_holdFeedback) {
        m_haptics = std::make_unique<SystemHaptics>();
        m_ring = std::make_unique<RingWindow>();
        m_holdFeedback
            = std::make_unique<HoldFeedback>(*m_settings, *m_haptics, *m_ring, *m_queue, [] {
                  const QPoint pointer = QCursor::pos();
                  return ScreenPoint { double(pointer.x()), double(pointer.y()) };
              });
    }
    return *m_holdFeedback;
}

void AppDelegate::longPressed()
{
    log::debug("long press");
    // The key tap holds the keyboard until the chord is let go: the picker waits for it.
    PopupController& picker = popup();
    m_popupWindow->expectHeldKeyboard();
    picker.show();
}

void AppDelegate::releasedWhilePopup()
{
    log::debug("released while the picker is open");
    popup().releaseWhilePopup();
}

void AppDelegate::hotkeyPressed()
{
    log::debug("hotkey pressed");
    popup().toggle();
}

void AppDelegate::popupClosed()
{
    if (m_tap)
        m_tap->popupClosed();
}

HotkeyTap& AppDelegate::hotkeyTap()
{
    return *m_tap;
}

HotkeyCenter& AppDelegate::hotkeyCenter()
{
    return *m_hotkeyCenter;
}

void AppDelegate::permissionChanged()
{
    // The tray re-reads the gate's state for its permission item when the menu opens.
    if (m_tray)
        m_tray->updateIcon();
    if (!m_gate)
        return;
    if (m_windowHost && m_windowHost->isRunning())
        m_windowHost->send(window_host::withMissing(window_host::request("missing"),
            m_eventAccess ? missingQuietly() : std::vector<EventAccess::Missing> {}));
    const bool guideVisible = m_hostGuideVisible || (m_guideWindow && m_guideWindow->isVisible());
    if (const auto request
        = GuideRules::permissionChanged(m_gate->state(), guideVisible, *m_defaults))
        showGuide(*request);
}

std::vector<EventAccess::Missing> AppDelegate::missingQuietly()
{
    return EventAccess::missing(m_eventAccess->canListen(), m_eventAccess->canPost());
}

void AppDelegate::showGuide(const GuideRequest& request)
{
    const auto missing = m_eventAccess ? missingQuietly() : std::vector<EventAccess::Missing> {};
    if (sendToWindowHost(window_host::withMissing(
            window_host::withGuideRequest(window_host::request("guide"), request), missing))) {
        // On screen from now on for the onboarding's rule, until the process says it closed.
        m_hostGuideVisible = true;
        return;
    }
    if (!m_guideWindow) {
        m_guideWindow = std::make_unique<GuideWindow>(
            GuideWindow::Dependencies { *m_queue, m_guideRouter, *m_windowTexts,
                [this] {
                    return m_eventAccess ? missingQuietly() : std::vector<EventAccess::Missing> {};
                },
                [this] {
                    // Another attempt at the key grab: the rows turn ready on the next refresh.
                    if (m_gate && m_gate->state() != PermissionGate::State::granted)
                        m_gate->attempt();
                },
                [this] { relaunch(); }, [this] { revealProgram(); } });
        m_guideWindow->onClosed = [this] {
            if (m_eventAccess)
                GuideRules::closed(EventAccess::missingNow(*m_eventAccess), *m_defaults);
        };
    }
    if (m_guideWindow->show(request))
        GuideRules::opened(request, *m_defaults);
}

void AppDelegate::openSnippets()
{
    if (sendToWindowHost(window_host::request("snippets")))
        return;
    if (!m_snippetWindow)
        m_snippetWindow = std::make_unique<SnippetWindow>(*m_snippets, *m_windowTexts);
    m_snippetWindow->open();
}

WindowHostProcess* AppDelegate::windowHostProcess()
{
    if (m_windowsInProcess || m_shutDown)
        return nullptr;
    if (!m_windowHost) {
        m_windowHost = std::make_unique<WindowHostProcess>(WindowHostProcess::defaultProgram(),
            QString::fromStdString(XdgAutostartLoginItem::runningProgram().string()));
        m_windowHost->onEvent = [this](const QJsonObject& event) { windowHostEvent(event); };
        m_windowHost->onEnded = [this] { m_hostGuideVisible = false; };
    }
    return m_windowHost.get();
}

bool AppDelegate::sendToWindowHost(const QJsonObject& message)
{
    if (!windowHostProcess())
        return false;
    if (m_windowHost->send(window_host::withSentAt(message, std::chrono::steady_clock::now())))
        return true;
    log::warning("showing the window in the application itself");
    return false;
}

void AppDelegate::windowHostEvent(const QJsonObject& message)
{
    const QString event = message.value(QStringLiteral("event")).toString();
    if (event == QLatin1String("guideOpened")) {
        GuideRules::opened(window_host::guideRequest(message), *m_defaults);
    } else if (event == QLatin1String("guideClosed")) {
        m_hostGuideVisible = false;
        if (m_eventAccess)
            GuideRules::closed(EventAccess::missingNow(*m_eventAccess), *m_defaults);
    } else if (event == QLatin1String("settingsTab")) {
        if (const auto tab = window_host::tab(message))
            m_settingsRouter.select(*tab);
    } else if (event == QLatin1String("requestAccess")) {
        // Another attempt at the key grab: the rows turn ready on the next refresh.
        if (m_gate && m_gate->state() != PermissionGate::State::granted)
            m_gate->attempt();
    } else if (event == QLatin1String("relaunch")) {
        relaunch();
    } else if (event == QLatin1String("reveal")) {
        revealProgram();
    } else if (event == QLatin1String("checkForUpdates")) {
        m_updater->checkForUpdates();
    } else if (event == QLatin1String("snippetsChanged")) {
        m_snippets->reloadIfChanged();
    } else {
        log::warning("unknown event from the windows' process: '%s'", qPrintable(event));
    }
}

void AppDelegate::followSettingsFile()
{
    // The recorder in the windows' process stores the hotkey in the file: grab the new one.
    if (m_hotkeyCenter && m_settings->hotkey() != m_hotkeyInEffect) {
        m_hotkeyInEffect = m_settings->hotkey();
        m_hotkeyCenter->registerHotkey(m_hotkeyInEffect);
    }
    std::string language = L10n::currentLanguage();
    if (language != m_languageInEffect) {
        m_languageInEffect = std::move(language);
        m_windowTexts->languageChanged();
        // The tray's menu too, without waiting for its next opening.
        if (m_tray)
            m_tray->menu().refresh();
    }
}

void AppDelegate::relaunch()
{
    m_relaunch = true;
    QCoreApplication::quit();
}

void AppDelegate::revealProgram()
{
    const auto program = XdgAutostartLoginItem::runningProgram();
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(program.string()));
    // The file manager's own interface selects the file; without one, its folder opens.
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { url.toString() } << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromStdString(program.parent_path().string())));
}

X11PasteSynthesizer& AppDelegate::pasteSynthesizer()
{
    return *m_paste;
}

ClipboardStore& AppDelegate::store()
{
    return *m_store;
}

Updater& AppDelegate::updater()
{
    return *m_updater;
}

void AppDelegate::showSettings(std::optional<SettingsTab> tab)
{
    // The tab last shown outlives the windows' process.
    if (sendToWindowHost(window_host::withTab(
            window_host::request("settings"), tab.value_or(m_settingsRouter.selected()))))
        return;
    if (!m_settingsWindow) {
        m_loginItem = std::make_unique<XdgAutostartLoginItem>(
            XdgAutostartLoginItem::runningProgram(), XdgAutostartLoginItem::defaultFolder());
        m_settingsModel
            = std::make_unique<SettingsWindowModel>(SettingsWindowModel::Dependencies { *m_defaults,
                *m_settings, m_loginItem.get(), m_updater.get(), XcbHotkeyGrab::canRegister });
        m_settingsWindow = std::make_unique<SettingsWindow>(
            *m_settingsModel, m_settingsRouter, [] { return installedApplications(); });
        m_settingsLanguageChanged = ScopedConnection<>(
            m_settingsModel->languageChanged, m_settingsModel->languageChanged.connect([this] {
                m_windowTexts->languageChanged();
                // The tray's menu too, without waiting for its next opening.
                if (m_tray)
                    m_tray->menu().refresh();
            }));
    }
    m_settingsWindow->show(tab);
}

PopupController& AppDelegate::popup()
{
    if (m_popup)
        return *m_popup;
    m_popupModel = std::make_unique<PopupModel>(*m_store, *m_snippets, *m_pasteboard, *m_clock);
    m_popupBridge = std::make_unique<PopupBridge>(*m_popupModel, *m_settings);
    // The help button shows because a handler is set before the view loads.
    m_popupBridge->onHelp = [this] { m_popup->help(); };
    m_popupWindow = std::make_unique<PopupWindowHost>(*m_popupBridge);
    // The window in front is the paste target; the picker itself never becomes it.
    m_popupWindow->beforeShow = [this] { m_paste->rememberFrontWindow(); };
    m_popup = std::make_unique<PopupController>(PopupController::Dependencies { *m_popupModel,
        *m_store, *m_snippets, *m_pasteboard, *m_settings, *m_clock, *m_queue, *m_popupWindow,
        [this] { m_paste->postPaste(Duration(0)); }, {} });
    // A hold that opened the picker keeps the tap waiting for the picker to close.
    m_popup->onClose = [this] { popupClosed(); };
    m_popup->onHelp = [this] { showGuide(GuideRules::guide(GuideTab::operations)); };
    m_popupBridge->onPick = [this](int row) {
        if (const ClipItem* item = m_popupModel->filteredItem(row)) {
            const ClipItem chosen = *item;
            m_popup->confirm(chosen, false);
        }
    };
    return *m_popup;
}

} // namespace wf

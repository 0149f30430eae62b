#include "app/app_delegate.h"

#include "app/dbus_names.h"
#include "app/dbus_service.h"
#include "app/unix_signal_watcher.h"
#include "core/config/json_file_defaults.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/persistence/background_history_persistence.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/shortcuts/shortcuts_service.h"
#include "core/snippets/snippet_store.h"
#include "gui/popup_bridge.h"
#include "gui/popup_window.h"
#include "gui/tray.h"
#include "platform/linux/defaults_file_watcher.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/secret_service_key_provider.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/tesseract_text_recognizer.h"
#include "platform/linux/x11_front_application.h"
#include "platform/linux/x11_paste_synthesizer.h"
#include "platform/linux/x11_pasteboard.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSessionManager>
#include <QTimer>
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
    } else {
        log::warning("no session bus: the command line and other programs cannot reach Wrenfold");
    }

    log::notice("launched");

    m_queue = std::make_unique<QtMainQueue>();
    m_clock = std::make_unique<SystemClock>();

    // The snippet store and the settings.
    // Edits by other programs are heard of through inotify rather than looked for every second.
    m_defaults = std::make_unique<JsonFileDefaults>(JsonFileDefaults::defaultPath(), *m_queue,
        *m_clock, JsonFileDefaults::OutsideChanges::reportedByOwner);
    m_defaultsWatcher = std::make_unique<DefaultsFileWatcher>(*m_defaults);
    L10n::setDefaults(m_defaults.get());
    m_settings = std::make_unique<Settings>(*m_defaults, m_notifications);
    m_snippets = std::make_unique<SnippetStore>(SnippetStore::defaultURL(), *m_clock);

    // The history store and what it reads from the system.
    m_pasteboard = std::make_unique<X11Pasteboard>();
    m_codec = std::make_unique<QtImageCodec>();
    m_frontApp = std::make_unique<X11FrontApplication>();
    m_recognizer = std::make_unique<TesseractTextRecognizer>(*m_queue,
        TesseractTextRecognizer::languagesFor(
            L10n::currentLanguage(), TesseractTextRecognizer::installedLanguages()));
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
            [this] { popup().hide(); }, [this] { popup().toggle(); } });
    }

    // Turning history persistence or the expiry of secrets on or off takes effect at once.
    m_defaultsChanged = ScopedConnection<>(
        m_defaults->changed, m_defaults->changed.connect([this] { m_store->settingsDidChange(); }));

    // The tray icon and its menu; the icon follows the recording pause by itself. Without a
    // system tray the application goes on (the tray says so in the log).
    StatusMenu::Actions trayActions;
    trayActions.rememberFrontWindow = [this] { m_paste->rememberFrontWindow(); };
    trayActions.paste = [this](Duration delay) { m_paste->postPaste(delay); };
    trayActions.openPicker = [this] {
        // After the menu has closed, so that the picker's grab does not meet the menu's.
        QTimer::singleShot(0, this, [this] { popup().show(); });
    };
    m_tray = Tray::install(
        { *m_store, *m_snippets, *m_settings, *m_pasteboard, *m_clock, std::move(trayActions) });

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
    // The picker's window is made once, hidden, right after start-up.
    QTimer::singleShot(0, this, [this] { popup(); });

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
    flush();
    if (g_running == this)
        g_running = nullptr;
    // The name goes only after the history is written, so a new instance started as soon as it
    // is free restores everything. Releasing it is a round trip, which also makes sure replies
    // sent before (such as the one to Quit) have left.
    if (m_ownsName) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(dbus::kObjectPath));
        bus.interface()->unregisterService(QString::fromLatin1(dbus::kServiceName));
        m_ownsName = false;
    }
}

X11PasteSynthesizer& AppDelegate::pasteSynthesizer()
{
    return *m_paste;
}

ClipboardStore& AppDelegate::store()
{
    return *m_store;
}

PopupController& AppDelegate::popup()
{
    if (m_popup)
        return *m_popup;
    m_popupModel = std::make_unique<PopupModel>(*m_store, *m_snippets, *m_pasteboard, *m_clock);
    m_popupBridge = std::make_unique<PopupBridge>(*m_popupModel, *m_settings);
    PopupWindow::prepareGraphics();
    m_popupWindow = std::make_unique<PopupWindow>(*m_popupBridge);
    // The window in front is the paste target; the picker itself never becomes it.
    m_popupWindow->beforeShow = [this] { m_paste->rememberFrontWindow(); };
    m_popup = std::make_unique<PopupController>(PopupController::Dependencies { *m_popupModel,
        *m_store, *m_snippets, *m_pasteboard, *m_settings, *m_clock, *m_queue, *m_popupWindow,
        [this] { m_paste->postPaste(Duration(0)); }, {} });
    m_popupBridge->onPick = [this](int row) {
        if (const ClipItem* item = m_popupModel->filteredItem(row)) {
            const ClipItem chosen = *item;
            m_popup->confirm(chosen, false);
        }
    };
    return *m_popup;
}

} // namespace wf

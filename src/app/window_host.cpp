#include "app/window_host.h"

#include "app/window_host_protocol.h"
#include "core/config/json_file_defaults.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/input/hotkey.h"
#include "core/install/updater.h"
#include "core/snippets/snippet_store.h"
#include "core/ui/settings_window_model.h"
#include "gui/app_window.h"
#include "gui/guide_window.h"
#include "gui/settings_window.h"
#include "gui/snippet_window.h"
#include "platform/linux/defaults_file_watcher.h"
#include "platform/linux/desktop_applications.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/xcb_hotkey_grab.h"
#include "platform/linux/xdg_autostart_login_item.h"

#include <QApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace wf {

namespace {

// The update rows of the settings: the switch is a setting the application's updater follows
// in the file; a check runs in the application, whose dialog shows its progress and result.
class ForwardedUpdateChecks final : public UpdateChecking {
public:
    ForwardedUpdateChecks(DefaultsStore& defaults, std::function<void()> check)
        : m_defaults(defaults)
        , m_check(std::move(check))
    { }
    bool automaticallyChecksForUpdates() const override
    {
        return m_defaults.boolean(update_key::automaticChecks).value_or(true);
    }
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        m_defaults.setValue(update_key::automaticChecks, enabled);
    }
    void checkForUpdates() override { m_check(); }

private:
    DefaultsStore& m_defaults;
    std::function<void()> m_check;
};

// A window the user sees as one of ours: not a menu, tooltip or drop-down list of a window.
bool isShownWindow(const QWindow* window)
{
    const Qt::WindowType type = window->type();
    return window->isVisible() && type != Qt::Popup && type != Qt::ToolTip;
}

} // namespace

WindowHost::WindowHost(
    int input, int output, std::chrono::milliseconds grace, std::filesystem::path application)
    : m_application(std::move(application))
    , m_input(input)
    , m_output(output)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(grace);
    connect(&m_idle, &QTimer::timeout, this, [] {
        log::debug("window host: no window for the grace period; ending");
        QCoreApplication::quit();
    });

    m_queue = std::make_unique<QtMainQueue>();
    m_clock = std::make_unique<SystemClock>();
    m_defaults = std::make_unique<JsonFileDefaults>(JsonFileDefaults::defaultPath(), *m_queue,
        *m_clock, JsonFileDefaults::OutsideChanges::reportedByOwner);
    m_defaultsWatcher = std::make_unique<DefaultsFileWatcher>(*m_defaults);
    L10n::setDefaults(m_defaults.get());
    m_settings = std::make_unique<Settings>(*m_defaults, m_notifications);
    m_snippets = std::make_unique<SnippetStore>(SnippetStore::defaultURL(), *m_clock);
    m_snippets->snippetsChanged().connect([this] {
        if (!m_reloading)
            send(window_host::event("snippetsChanged"));
    });
    m_texts = std::make_unique<WindowTexts>();
    m_settingsRouter.changed.connect([this] {
        send(window_host::withTab(window_host::event("settingsTab"), m_settingsRouter.selected()));
    });

    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    m_reader = std::make_unique<QSocketNotifier>(m_input, QSocketNotifier::Read);
    connect(m_reader.get(), &QSocketNotifier::activated, this, &WindowHost::readInput);
    qApp->installEventFilter(this);
    // Until the first window shows (a request that opens nothing must not keep it running).
    m_idle.start();
}

WindowHost::~WindowHost()
{
    qApp->removeEventFilter(this);
    // The windows read the models and the texts: they go first.
    m_guideWindow.reset();
    m_snippetWindow.reset();
    m_settingsWindow.reset();
    m_settingsModel.reset();
    L10n::setDefaults(nullptr);
}

void WindowHost::readInput()
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(m_input, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0) {
            // The application closed its end (it quit, or ended): so do we.
            m_reader->setEnabled(false);
            QCoreApplication::quit();
        }
        break;
    }
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (const auto message = window_host::decode(line))
            handle(*message);
        else
            log::warning("window host: not a request: %s", line.left(80).constData());
    }
}

void WindowHost::send(const QJsonObject& message)
{
    const QByteArray line = window_host::encode(message);
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(
            m_output, line.constData() + written, static_cast<std::size_t>(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the application is gone; its end ends this process too
        written += n;
    }
}

void WindowHost::handle(const QJsonObject& message)
{
    const QString request = message.value(QStringLiteral("request")).toString();
    const auto sentAt = window_host::sentAt(message);
    if (request == QLatin1String("settings")) {
        const bool shown = m_settingsWindow && m_settingsWindow->slot().isVisible();
        showSettings(window_host::tab(message));
        if (!shown && m_settingsWindow)
            logFirstFrame(m_settingsWindow->slot().window(), "settings", sentAt);
    } else if (request == QLatin1String("snippets")) {
        const bool shown = m_snippetWindow && m_snippetWindow->isVisible();
        openSnippets();
        if (!shown)
            logFirstFrame(m_snippetWindow->window(), "snippets", sentAt);
    } else if (request == QLatin1String("guide")) {
        m_missing = window_host::missing(message);
        const bool shown = m_guideWindow && m_guideWindow->isVisible();
        showGuide(window_host::guideRequest(message));
        if (!shown)
            logFirstFrame(qobject_cast<QQuickWindow*>(m_guideWindow->window()), "guide", sentAt);
    } else if (request == QLatin1String("missing")) {
        // The onboarding's rows read it at their next refresh (once a second).
        m_missing = window_host::missing(message);
    } else if (request == QLatin1String("snippetsChanged")) {
        m_reloading = true;
        m_snippets->reloadIfChanged();
        m_reloading = false;
    } else {
        log::warning("window host: unknown request '%s'", qPrintable(request));
    }
}

void WindowHost::logFirstFrame(
    QQuickWindow* window, const char* name, std::optional<std::chrono::milliseconds> sentAt)
{
    if (!window || !sentAt)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(window, &QQuickWindow::frameSwapped, this, [connection, name, sentAt] {
        QObject::disconnect(*connection);
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        log::info("window %s: first frame %lld ms after it was asked for", name,
            static_cast<long long>((now - *sentAt).count()));
    });
}

bool WindowHost::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWindowType()
        && !m_checkQueued) {
        // Once the change has taken effect (a hide is announced before the window is hidden).
        m_checkQueued = true;
        QMetaObject::invokeMethod(this, &WindowHost::windowsChanged, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void WindowHost::windowsChanged()
{
    m_checkQueued = false;
    const auto windows = QGuiApplication::topLevelWindows();
    const bool anyShown = std::any_of(windows.begin(), windows.end(), isShownWindow);
    if (anyShown)
        m_idle.stop();
    else if (!m_idle.isActive())
        m_idle.start();
}

void WindowHost::showSettings(std::optional<SettingsTab> tab)
{
    if (!m_settingsWindow) {
        // The entry starts the application, not this process.
        m_loginItem = std::make_unique<XdgAutostartLoginItem>(
            m_application, XdgAutostartLoginItem::defaultFolder());
        m_updates = std::make_unique<ForwardedUpdateChecks>(
            *m_defaults, [this] { send(window_host::event("checkForUpdates")); });
        m_settingsModel
            = std::make_unique<SettingsWindowModel>(SettingsWindowModel::Dependencies { *m_defaults,
                *m_settings, m_loginItem.get(), m_updates.get(), XcbHotkeyGrab::canRegister });
        m_settingsWindow = std::make_unique<SettingsWindow>(
            *m_settingsModel, m_settingsRouter, [] { return installedApplications(); });
        m_settingsModel->languageChanged.connect([this] { m_texts->languageChanged(); });
    }
    m_settingsWindow->show(tab);
}

void WindowHost::openSnippets()
{
    if (!m_snippetWindow)
        m_snippetWindow = std::make_unique<SnippetWindow>(*m_snippets, *m_texts);
    // What the application changed while nothing told this process.
    m_reloading = true;
    m_snippets->reloadIfChanged();
    m_reloading = false;
    m_snippetWindow->open();
}

void WindowHost::showGuide(const GuideRequest& request)
{
    if (!m_guideWindow) {
        m_guideWindow = std::make_unique<GuideWindow>(
            GuideWindow::Dependencies { *m_queue, m_guideRouter, *m_texts,
                [this] { return m_missing; }, [this] { send(window_host::event("requestAccess")); },
                [this] { send(window_host::event("relaunch")); },
                [this] { send(window_host::event("reveal")); } });
        m_guideWindow->onClosed = [this] { send(window_host::event("guideClosed")); };
    }
    if (m_guideWindow->show(request))
        send(window_host::withGuideRequest(window_host::event("guideOpened"), request));
}

void bindWindowHostToParent()
{
    // The application's end (a crash included) ends the windows too, even inside a dialog's
    // own event loop; already gone before this line, the end of standard input ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A write to an application that is gone fails instead of ending the process mid-way.
    std::signal(SIGPIPE, SIG_IGN);
}

int runWindowHost(const std::filesystem::path& application)
{
    std::chrono::milliseconds grace = kClosedWindowGrace;
    // For the tests, which cannot wait half a minute for each end.
    bool valid = false;
    const int graceMs = qEnvironmentVariableIntValue("WRENFOLD_WINDOW_GRACE_MS", &valid);
    if (valid && graceMs >= 0)
        grace = std::chrono::milliseconds(graceMs);
    // Every window draws with the software scene graph, as in the application (see
    // PopupWindow::prepareGraphics), chosen before the first one.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    int code = 0;
    {
        WindowHost host(STDIN_FILENO, STDOUT_FILENO, grace, application);
        code = QApplication::exec();
    }
    return code;
}

} // namespace wf

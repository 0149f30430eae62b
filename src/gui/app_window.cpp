#include "gui/app_window.h"

#include "core/config/l10n.h"
#include "core/config/log.h"
#include "platform/linux/xcb_support.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <malloc.h>
#include <vector>
#include <xcb/xcb.h>

namespace wf {

namespace {

bool styleInstalled(const QString& name)
{
    const QString qml = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    // Styles are QML modules: org.kde.desktop → org/kde/desktop/qmldir.
    return QDir(qml).exists(
        QString(name).replace(QLatin1Char('.'), QLatin1Char('/')) + QStringLiteral("/qmldir"));
}

// Asks the window manager to activate `window` as a pager would (source indication 2), which
// focus-stealing prevention lets through for a window the user asked for.
bool requestActivationX11(QWindow* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_atom_t activeWindow = xcb::intern(connection, "_NET_ACTIVE_WINDOW");
    if (activeWindow == XCB_ATOM_NONE)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window->winId());
    message.type = activeWindow;
    message.data.data32[0] = 2; // source: pager, i.e. on the user's behalf
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE;
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

QScreen* screenUnderPointer()
{
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

} // namespace

void prepareWindowStyle()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        return;
    const QString desktopStyle = QStringLiteral("org.kde.desktop");
    QQuickStyle::setStyle(styleInstalled(desktopStyle) ? desktopStyle : QStringLiteral("Fusion"));
}

void bringToFront(QWindow* window)
{
    if (!window)
        return;
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !requestActivationX11(window))
        window->requestActivate();
}

QString WindowTexts::text(const QString& key) const
{
    return QString::fromStdString(L10n::lookup(key.toStdString()));
}

QString WindowTexts::format(const QString& key, const QVariantList& arguments) const
{
    std::vector<L10n::FormatArg> args;
    args.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QVariant& argument : arguments) {
        bool integral = false;
        const qlonglong number = argument.toLongLong(&integral);
        const bool isNumber = argument.typeId() == QMetaType::Int
            || argument.typeId() == QMetaType::LongLong || argument.typeId() == QMetaType::Double;
        if (isNumber && integral)
            args.emplace_back(static_cast<std::int64_t>(number));
        else
            args.emplace_back(argument.toString().toStdString());
    }
    return QString::fromStdString(
        L10n::formatPattern(L10n::lookup(key.toStdString()), args, L10n::currentLanguage()));
}

void WindowTexts::languageChanged()
{
    ++m_revision;
    Q_EMIT revisionChanged();
}

namespace {

// The engine the windows share while any slot holds it.
std::shared_ptr<QQmlEngine> sharedWindowEngine()
{
    static std::weak_ptr<QQmlEngine> shared;
    if (auto engine = shared.lock())
        return engine;
    auto engine = std::make_shared<QQmlEngine>();
    engine->setOutputWarningsToStandardError(false);
    // QML errors are program faults: log them with the rest of the program's messages.
    QObject::connect(engine.get(), &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            log::warning("qml: %s", qPrintable(warning.toString()));
    });
    shared = engine;
    return engine;
}

} // namespace

WindowSlot::WindowSlot(QUrl source, Setup setup, bool keepWhenClosed, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_setup(std::move(setup))
    , m_keep(keepWhenClosed)
{
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &WindowSlot::release);
}

WindowSlot::~WindowSlot()
{
    // The window's bindings read its context: the window goes first. Its hiding on the way is no
    // close by the user: nothing is told of it.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    delete m_window.data();
    m_context.reset();
}

QQuickWindow* WindowSlot::create(const QVariantMap& initialProperties)
{
    if (!m_engine)
        m_engine = sharedWindowEngine();
    m_context = std::make_unique<QQmlContext>(m_engine->rootContext());
    if (m_setup)
        m_setup(*m_engine, *m_context);
    // The windows' QML is compiled into the program: a resource loads at once.
    QQmlComponent component(m_engine.get(), m_source, QQmlComponent::PreferSynchronous);
    QObject* root = component.isReady()
        ? component.createWithInitialProperties(initialProperties, m_context.get())
        : nullptr;
    for (const QQmlError& error : component.errors())
        log::error("window %s: %s", qPrintable(m_source.toString()), qPrintable(error.toString()));
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window) {
        log::error("window %s did not load", qPrintable(m_source.toString()));
        delete root;
        m_context.reset();
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible)
            return;
        Q_EMIT closed();
        if (m_keep)
            return;
        if (m_releaseDelay.count() > 0)
            m_releaseTimer.start(m_releaseDelay);
        else
            QMetaObject::invokeMethod(this, &WindowSlot::release, Qt::QueuedConnection);
    });
    return window;
}

QQuickWindow* WindowSlot::open(const QVariantMap& initialProperties)
{
    m_releaseTimer.stop();
    const bool fresh = !m_window;
    if (fresh) {
        m_window = create(initialProperties);
        if (!m_window)
            return nullptr;
    }
    if (fresh || !m_window->isVisible()) {
        const QRect area = screenUnderPointer()->availableGeometry();
        m_window->setScreen(screenUnderPointer());
        m_window->setPosition(area.center() - QPoint(m_window->width(), m_window->height()) / 2);
    }
    bringToFront(m_window);
    return m_window;
}

bool WindowSlot::isVisible() const
{
    return m_window && m_window->isVisible();
}

void WindowSlot::close()
{
    if (m_window)
        m_window->close();
}

void WindowSlot::release()
{
    // Reopened before the queued release ran: keep it.
    if (!m_window || m_window->isVisible())
        return;
    delete m_window.data();
    m_context.reset();
    // Once the items deleted later are gone too: the compiled types that no window uses any
    // more, then the heap they and the items were freed into (malloc keeps freed small blocks).
    QTimer::singleShot(0, m_engine.get(), [engine = std::weak_ptr<QQmlEngine>(m_engine)] {
        if (const auto shared = engine.lock()) {
            shared->collectGarbage();
            shared->trimComponentCache();
        }
        malloc_trim(0);
    });
}

} // namespace wf

#include "gui/popup_window.h"

#include "core/config/log.h"
#include "gui/popup_bridge.h"
#include "platform/linux/xcb_support.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>
#include <xcb/xcb.h>

namespace wf {

namespace {

PopupRect rect(const QRect& r)
{
    return { double(r.x()), double(r.y()), double(r.width()), double(r.height()) };
}

// Qt's key → the picker's key code; 0xFFFF for keys the tables do not name.
std::uint16_t keyCode(int key)
{
    switch (key) {
    case Qt::Key_Return:
        return popup_key::returnKey;
    case Qt::Key_Enter:
        return popup_key::keypadEnter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: // Shift+Tab
        return popup_key::tab;
    case Qt::Key_Backspace:
        return popup_key::backspace;
    case Qt::Key_Escape:
        return popup_key::escape;
    case Qt::Key_Down:
        return popup_key::down;
    case Qt::Key_Up:
        return popup_key::up;
    default:
        return 0xFFFF;
    }
}

// Ctrl plays Command's part, Alt Option's, Super/Meta Control's.
KeyFlags keyFlags(Qt::KeyboardModifiers modifiers)
{
    KeyFlags flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= keyShift;
    if (modifiers & Qt::ControlModifier)
        flags |= keyCommand;
    if (modifiers & Qt::AltModifier)
        flags |= keyOption;
    if (modifiers & Qt::MetaModifier)
        flags |= keyControl;
    return flags;
}

// The key's characters without modifiers: Ctrl+P gives "p", Ctrl+1 gives "1".
std::string characters(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    return event.text().toStdString();
}

} // namespace

void PopupWindow::prepareGraphics()
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

PopupWindow::PopupWindow(PopupBridge& bridge)
    : m_bridge(bridge)
{
    m_bridge.setShown(false);
    setPopupFlags(true);
    setTitle(QStringLiteral("Wrenfold picker"));
    setResizeMode(QQuickView::SizeViewToRootObject);
    engine()->addImageProvider(QStringLiteral("wfimage"), new PopupImageProvider(bridge.images()));
    engine()->addImageProvider(QStringLiteral("wfsymbol"), new PopupSymbolProvider);
    rootContext()->setContextProperty(QStringLiteral("picker"), &bridge);
    setSource(QUrl(QStringLiteral("qrc:/wrenfold/popup/PopupView.qml")));
    for (const auto& error : errors())
        log::error("picker view: %s", error.toString().toUtf8().constData());
    setRounded(compositing());
    resize(580, 380);

    m_fade = new QPropertyAnimation(this, "opacity", this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_grabRetry = new QTimer(this);
    m_grabRetry->setInterval(20);
    connect(m_grabRetry, &QTimer::timeout, this, &PopupWindow::tryGrab);
}

PopupWindow::~PopupWindow() = default;

void PopupWindow::setRounded(bool rounded)
{
    m_rounded = rounded;
    if (!handle()) {
        // See-through pixels need a surface with an alpha channel, chosen before it is made.
        QSurfaceFormat surface = format();
        surface.setAlphaBufferSize(rounded ? 8 : -1);
        setFormat(surface);
    }
    // Without a compositing manager, see-through pixels would show whatever was below when the
    // window was mapped: the window is then square and opaque.
    setColor(rounded ? QColor(Qt::transparent) : QColor(Qt::black));
    if (QQuickItem* root = rootObject())
        root->setProperty("rounded", rounded);
}

bool PopupWindow::compositing()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen>.
    return xcb::selectionOwned(connection, "_NET_WM_CM_S0");
}

void PopupWindow::setPopupFlags(bool popup)
{
    // Override-redirect like a menu: the window manager leaves the focus where it is.
    const Qt::WindowFlags common = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    setFlags(popup ? Qt::Window | Qt::X11BypassWindowManagerHint | common : Qt::Tool | common);
}

PopupPoint PopupWindow::desktopPointer()
{
    const QPoint p = QCursor::pos();
    return { double(p.x()), double(p.y()) };
}

std::vector<PopupPanel::Screen> PopupWindow::desktopScreens()
{
    std::vector<Screen> list;
    for (QScreen* screen : QGuiApplication::screens())
        list.push_back({ rect(screen->geometry()), rect(screen->availableGeometry()) });
    return list;
}

PopupPanel::Screen PopupWindow::desktopMainScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return { { 0, 0, 580, 380 }, { 0, 0, 580, 380 } };
    return { rect(screen->geometry()), rect(screen->availableGeometry()) };
}

void PopupWindow::present(PopupPoint origin, Duration fadeIn)
{
    if (beforeShow && !isVisible())
        beforeShow();
    if (m_fallback) {
        m_fallback = false;
        setPopupFlags(true);
    }
    m_bridge.setShown(true);
    m_bridge.flush();
    setPosition(int(origin.x), int(origin.y));
    setOpacity(0.0);
    show();
    raise();
    m_fade->stop();
    m_fade->setDuration(int(fadeIn.count()));
    m_fade->start();
    m_grabAttempts = 0;
    m_grabRetryLimit = m_keyboardHeld ? kHeldGrabRetryMilliseconds : kGrabRetryMilliseconds;
    m_keyboardHeld = false;
    m_keyboardGrabbed = false;
    tryGrab();
}

void PopupWindow::tryGrab()
{
    if (!isVisible() || m_fallback) {
        m_grabRetry->stop();
        return;
    }
    // The grab also makes this window Qt's focus window without moving the X focus (the server
    // sends it a FocusIn of the grab), so the input context (compose key, IBus) serves the search
    // field while the target window stays active.
    m_keyboardGrabbed = setKeyboardGrabEnabled(true);
    if (m_keyboardGrabbed) {
        m_grabRetry->stop();
        setMouseGrabEnabled(true);
        return;
    }
    if (++m_grabAttempts * m_grabRetry->interval() < m_grabRetryLimit) {
        m_grabRetry->start();
        return;
    }
    m_grabRetry->stop();
    fallBack();
}

void PopupWindow::fallBack()
{
    log::warning("picker: the keyboard is held by another program; the picker opens as an "
                 "ordinary window");
    m_fallback = true;
    const QPoint at = position();
    hide();
    setPopupFlags(false);
    setPosition(at);
    show();
    raise();
    requestActivate();
}

void PopupWindow::orderOut()
{
    m_grabRetry->stop();
    m_fade->stop();
    if (m_keyboardGrabbed) {
        setKeyboardGrabEnabled(false);
        setMouseGrabEnabled(false);
        m_keyboardGrabbed = false;
    }
    // Nothing of the hidden window may keep a timer running (the search field's caret blinks
    // while it has the focus); the next opening gives the focus back.
    if (QQuickItem* focused = activeFocusItem())
        focused->setFocus(false);
    hide();
    m_bridge.setShown(false);
}

void PopupWindow::resign()
{
    // After the event that caused it has been handled: hiding inside its delivery would let
    // the rest of that delivery reach a hidden window.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && onResignKey)
            onResignKey();
    });
}

void PopupWindow::keyPressEvent(QKeyEvent* event)
{
    if (m_keyHandler) {
        const std::string chars = characters(*event);
        if (m_keyHandler(keyCode(event->key()), keyFlags(event->modifiers()), chars)) {
            event->accept();
            return;
        }
    }
    QQuickView::keyPressEvent(event);
}

void PopupWindow::mousePressEvent(QMouseEvent* event)
{
    // With the pointer grabbed, a press anywhere on the screen arrives here.
    if (!QRectF(0, 0, QQuickView::width(), QQuickView::height()).contains(event->position())) {
        event->accept();
        resign();
        return;
    }
    QQuickView::mousePressEvent(event);
}

bool PopupWindow::event(QEvent* event)
{
    if (event->type() == QEvent::FocusOut && m_fallback && isVisible())
        resign();
    return QQuickView::event(event);
}

} // namespace wf

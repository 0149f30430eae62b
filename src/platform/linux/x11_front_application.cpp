/*
 * Follows which application owns the active window and finds a readable name for it among the
 * installed desktop entries. A change of _NET_ACTIVE_WINDOW on the root window wakes onReadable(),
 * which calls refresh(); that reads the window's class through readFront(), looks up the name in
 * DesktopEntryNames and announces the result if it differs from the last one. The current
 * identifier is also copied under m_lock, for readers on other threads.
 */
#include "platform/linux/x11_front_application.h"

#include "platform/linux/desktop_applications.h"
#include "platform/linux/xcb_support.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QString>
#include <set>
#include <xcb/xcb.h>

namespace wf {

namespace {

// Compares through QString so that letters outside ASCII are matched without regard to case as
// well.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

} // namespace

DesktopEntryNames::DesktopEntryNames(std::vector<std::string> dataDirs, std::string locale)
    : m_dataDirs(std::move(dataDirs))
    , m_locale(std::move(locale))
{
    if (m_locale.empty())
        m_locale = QLocale::system().name().toStdString();
}

void DesktopEntryNames::load()
{
    m_entries.clear();
    // Set even when no entries are found, so an empty result also waits out the minute that
    // nameForClass() leaves between loads.
    m_loadedAt = std::chrono::steady_clock::now();
    for (auto& app : installedApplications(m_dataDirs, m_locale))
        m_entries.push_back(
            { std::move(app.desktopId), std::move(app.name), std::move(app.startupWMClass) });
}

std::optional<std::string> DesktopEntryNames::nameForClass(const std::string& wmClass)
{
    auto find = [&]() -> std::optional<std::string> {
        // A first pass of its own, so that a declared window class in a later entry wins over a
        // mere id match in an earlier one.
        for (const Entry& entry : m_entries) {
            if (!entry.startupWMClass.empty() && equalsIgnoringCase(entry.startupWMClass, wmClass))
                return entry.name;
        }
        for (const Entry& entry : m_entries) {
            // The last part of a dotted id counts as well: in "org.example.Editor" the last dot is
            // at 11, and substr(12) gives "Editor", which matches the class "editor".
            const auto dot = entry.id.rfind('.');
            if (equalsIgnoringCase(entry.id, wmClass)
                || (dot != std::string::npos
                    && equalsIgnoringCase(entry.id.substr(dot + 1), wmClass)))
                return entry.name;
        }
        return std::nullopt;
    };
    if (wmClass.empty())
        return std::nullopt;
    if (!m_loadedAt)
        load();
    if (auto name = find())
        return name;
    // A miss may mean a newly installed application, so the entries are read again, but not for
    // each unknown class: after a load at 0 s, a miss at 40 s gives up and one at 70 s reloads.
    if (std::chrono::steady_clock::now() - *m_loadedAt < std::chrono::minutes(1))
        return std::nullopt;
    load();
    return find();
}

X11FrontApplication::X11FrontApplication(DesktopEntryNames names, const char* display)
    : m_names(std::move(names))
{
    int screenNumber = 0;
    m_connection = xcb_connect(display, &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return;
    m_root = screens.data->root;

    m_activeWindowAtom = xcb::intern(m_connection, "_NET_ACTIVE_WINDOW");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the first refresh(), so a change that happens just after that read still
    // produces an event.
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);

    m_notifier = std::make_unique<QSocketNotifier>(
        xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    refresh();
}

X11FrontApplication::~X11FrontApplication()
{
    // Dropped first, because disconnecting closes the descriptor it watches.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11FrontApplication::isConnected() const
{
    return m_connection && !xcb_connection_has_error(m_connection) && m_root != 0;
}

std::optional<std::string> X11FrontApplication::cachedBundleID() const
{
    std::lock_guard lock(m_lock);
    return m_cachedBundleID;
}

void X11FrontApplication::onReadable()
{
    // xcb_poll_for_event also returns events that arrived while refresh() waited for replies
    // (those no longer make the socket readable), so the loop misses none.
    for (;;) {
        // Several changes in one batch lead to a single refresh(). The outer loop then polls
        // again, and ends after a pass that saw no change.
        bool activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                activeChanged |= property->window == m_root && property->atom == m_activeWindowAtom;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            // A broken connection keeps its socket readable, which would fire the notifier without
            // end.
            m_notifier->setEnabled(false);
            return;
        }
        if (!activeChanged)
            return;
        refresh();
    }
}

std::optional<X11FrontApplication::FrontApp> X11FrontApplication::readFront()
{
    if (!isConnected() || m_activeWindowAtom == 0)
        return std::nullopt;
    xcb_get_property_reply_t* active = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = XCB_NONE;
    // The length is in bytes, so 4 is one window id. A property that is not set comes back with
    // format 0 and leaves the window at XCB_NONE.
    if (active && active->format == 32 && xcb_get_property_value_length(active) >= 4)
        window = *static_cast<xcb_window_t*>(xcb_get_property_value(active));
    std::free(active);
    if (window == XCB_NONE)
        return std::nullopt;

    // WM_CLASS is "instance\0class\0"; the window may be gone by now (the reply is then absent).
    xcb_get_property_reply_t* wmClass = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
        nullptr);
    std::string instance, className;
    if (wmClass && wmClass->format == 8) {
        const char* value = static_cast<const char*>(xcb_get_property_value(wmClass));
        const std::string raw(value, std::size_t(xcb_get_property_value_length(wmClass)));
        const auto nul = raw.find('\0');
        instance = raw.substr(0, nul);
        // For "editor\0Editor\0" the first NUL is at 6 and the next at 13, so 13 - 6 - 1 = 6
        // characters from 7 on give "Editor". If the closing NUL is absent, the huge count is cut
        // by substr to the end of the string.
        if (nul != std::string::npos)
            className = raw.substr(nul + 1, raw.find('\0', nul + 1) - nul - 1);
    }
    std::free(wmClass);
    // ICCCM: WM_CLASS is Latin-1. Core wants UTF-8.
    className = QString::fromLatin1(className.data(), qsizetype(className.size())).toStdString();
    instance = QString::fromLatin1(instance.data(), qsizetype(instance.size())).toStdString();

    FrontApp app;
    if (className.empty())
        return app; // a window without a class: in front, but unidentified
    app.bundleID = className;
    // The class is tried first, then the instance; with no entry for either, the class itself
    // serves as the name. The identifier stays the class in each case.
    auto name = m_names.nameForClass(className);
    if (!name && !instance.empty())
        name = m_names.nameForClass(instance);
    app.name = name ? *name : className;
    return app;
}

void X11FrontApplication::refresh()
{
    auto front = readFront();
    // An unchanged result ends here, so switching between windows that yield the same identifier
    // and name announces nothing.
    if (front == m_current)
        return;
    m_current = std::move(front);
    {
        // The lock covers the cache update and is released before changed() runs, so a receiver
        // can call cachedBundleID() without blocking on it.
        std::lock_guard lock(m_lock);
        m_cachedBundleID = m_current ? m_current->bundleID : std::nullopt;
    }
    // Called as a function: Qt defines `emit` as a macro.
    changed();
}

} // namespace wf

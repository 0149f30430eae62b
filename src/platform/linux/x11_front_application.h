#pragma once

#include "core/base/signal.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace wf {

// Display names of applications from their XDG desktop entries, looked up by X11 window class.
class DesktopEntryNames {
public:
    // `dataDirs`: the XDG data directories in order of precedence (their "applications"
    // folders are searched). Empty: $XDG_DATA_HOME, then $XDG_DATA_DIRS, with the XDG defaults.
    // `locale` like "de_DE" picks Name[de_DE], then Name[de], then Name; empty: the system locale.
    explicit DesktopEntryNames(std::vector<std::string> dataDirs = {}, std::string locale = {});

    // The Name of the entry whose StartupWMClass equals `wmClass`, else of the entry whose file
    // name (or its last dot-separated part, for reverse-domain names) equals it; compared
    // without regard to case. Hidden entries do not count. nullopt when no entry matches.
    // Entries are read once; a miss re-reads them at most once a minute, so programs installed
    // while this runs are found.
    std::optional<std::string> nameForClass(const std::string& wmClass);

private:
    struct Entry {
        std::string id; // file name without ".desktop"
        std::string name;
        std::string startupWMClass;
    };
    void load();

    std::vector<std::string> m_dataDirs;
    std::string m_locale;
    std::vector<Entry> m_entries;
    std::optional<std::chrono::steady_clock::time_point> m_loadedAt;
};

// The application in front on X11: the window manager's _NET_ACTIVE_WINDOW, identified by the
// class part of its WM_CLASS, named by its desktop entry (else by the class).
//
// Watches the root window over a connection of its own (so Qt's event masks are untouched) and
// refreshes on every change of _NET_ACTIVE_WINDOW, from the Qt event loop. Every request goes to
// the X server only, never to another program, so nothing here waits on another application.
// Lives on the main thread; `cachedBundleID` may be read from any thread.
class X11FrontApplication {
public:
    struct FrontApp {
        std::optional<std::string> bundleID; // WM_CLASS class
        std::optional<std::string> name; // desktop entry Name, else the class
        friend bool operator==(const FrontApp&, const FrontApp&) = default;
    };

    // Connects to $DISPLAY (or `display`) and reads the current front window. Without an X
    // server (or a window manager that publishes _NET_ACTIVE_WINDOW) there is never a front app.
    explicit X11FrontApplication(
        DesktopEntryNames names = DesktopEntryNames {}, const char* display = nullptr);
    ~X11FrontApplication();
    X11FrontApplication(const X11FrontApplication&) = delete;
    X11FrontApplication& operator=(const X11FrontApplication&) = delete;

    // Whether the X connection works.
    bool isConnected() const;
    // The front application as last seen; nullopt when no window is active. Main thread.
    std::optional<FrontApp> current() const { return m_current; }
    // The class of the front application as last seen. Any thread.
    std::optional<std::string> cachedBundleID() const;
    // Reads the active window again now (the event loop does this on every change). Main thread.
    void refresh();

    // Emitted on the main thread after the front application changed.
    Signal<> changed;

private:
    void onReadable();
    std::optional<FrontApp> readFront();

    DesktopEntryNames m_names;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<FrontApp> m_current;
    mutable std::mutex m_lock;
    std::optional<std::string> m_cachedBundleID; // guarded by m_lock
};

} // namespace wf

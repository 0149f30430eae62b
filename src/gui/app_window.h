#pragma once

// The application's ordinary top-level windows (settings, guide, snippet editor): one Qt Quick
// Controls style for all of them, one instance of each, brought to the front when opened again.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>

class QQmlContext;
class QQmlEngine;
class QWindow;

namespace wf {

// Chooses the Qt Quick Controls style of the application's windows: the desktop's own style when
// one for Qt 6 is installed (org.kde.desktop on Plasma), else Fusion, which follows the desktop's
// palette (light or dark) and looks at home on any desktop. An explicit QT_QUICK_CONTROLS_STYLE
// wins. Call once, before the first window loads.
void prepareWindowStyle();

// Shows `window`, raises it and gives it the keyboard focus. On X11 the request goes to the
// window manager as _NET_ACTIVE_WINDOW from a pager (source indication 2), the form that openbox,
// KWin and Mutter honour for a process that is not in front (a tray click, a command from a
// terminal); elsewhere Qt's own activation. Main thread.
void bringToFront(QWindow* window);

// The localized texts for the windows' QML, as the context property `l10n`:
// `l10n.text("settings.title")`, `l10n.format("snippets.import.done", [3])`. `revision` changes
// when the interface language changes; bindings that read it re-evaluate.
class WindowTexts final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    using QObject::QObject;

    Q_INVOKABLE QString text(const QString& key) const;
    // Positional arguments (strings or numbers) for the key's format pattern.
    Q_INVOKABLE QString format(const QString& key, const QVariantList& arguments) const;

    int revision() const { return m_revision; }
    // Call after the interface language changed.
    void languageChanged();

Q_SIGNALS:
    void revisionChanged();

private:
    int m_revision = 0;
};

// How long the settings window and the snippet editor stay made after they were closed: opened
// again within it, a window is back at once (tens of milliseconds instead of being made again),
// and its memory is given back when it has passed. (The guide is made anew at each opening: it
// opens in one of two modes.)
inline constexpr std::chrono::seconds kClosedWindowGrace { 30 };

// One window loaded from QML on first open and brought to the front on every later open. The
// QML root must be a Window (AppWindow.qml: Escape and the close shortcut close it).
//
// The application's windows share one QML engine, made with the first slot that opens a window
// and ended with the last slot: the Qt Quick Controls imports and the types of the windows'
// QML are resolved once, and a window made again after a close skips that work. Each window has
// a context of its own for its context properties.
//
// `keepWhenClosed`: true keeps the closed window in memory for an immediate reopen; false
// destroys it once it is closed, then drops the engine's compiled types no window uses any
// more and gives the freed heap back to the system, so its memory goes back.
class WindowSlot final : public QObject {
    Q_OBJECT
public:
    // Called before the QML is created, with the shared engine (image providers: add one only
    // when `engine.imageProvider(id)` has none, the engine is shared) and the window's own
    // context (context properties).
    using Setup = std::function<void(QQmlEngine& engine, QQmlContext& context)>;

    WindowSlot(QUrl source, Setup setup, bool keepWhenClosed, QObject* parent = nullptr);
    ~WindowSlot() override;

    // Creates the window when there is none (with `initialProperties` on its root), then shows
    // it in the middle of the screen under the pointer (first time) and brings it to the front.
    // Returns the window, or nullptr when the QML fails to load (the errors are logged).
    QQuickWindow* open(const QVariantMap& initialProperties = {});
    // The window if it exists (visible or closed and kept).
    QQuickWindow* window() const { return m_window; }
    bool isVisible() const;
    // Closes the window as the user would.
    void close();
    // Changes whether a closed window is kept (takes effect at the next close).
    void setKeepWhenClosed(bool keep) { m_keep = keep; }
    // How long a closed window that is not kept waits before it is released (0, the default:
    // at once). Opened again meanwhile, it comes back as it was, without being made again.
    void setReleaseDelay(std::chrono::milliseconds delay) { m_releaseDelay = delay; }

Q_SIGNALS:
    void closed();

private:
    QQuickWindow* create(const QVariantMap& initialProperties);
    void release();

    QUrl m_source;
    Setup m_setup;
    bool m_keep;
    std::chrono::milliseconds m_releaseDelay { 0 };
    QTimer m_releaseTimer;
    std::shared_ptr<QQmlEngine> m_engine;
    // The window's context, a child of the engine's root context; lives as long as the window.
    std::unique_ptr<QQmlContext> m_context;
    QPointer<QQuickWindow> m_window;
};

} // namespace wf

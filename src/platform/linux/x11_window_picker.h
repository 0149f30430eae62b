#pragma once

// Picking a window on screen with the pointer, as screenshot and inspection tools do: the pointer
// turns into a crosshair, the next click names the window under it.

#include <QObject>
#include <QString>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace wf {

class X11WindowPicker final : public QObject {
    Q_OBJECT
public:
    explicit X11WindowPicker(QObject* parent = nullptr);
    ~X11WindowPicker() override;

    // Grabs the pointer (crosshair) and the keyboard on a connection of its own. A click with
    // the first button on a window gives `picked` with the class of its WM_CLASS (the identifier
    // the front-application tracker uses); Escape, another button, a click on the desktop or on
    // a window without a class gives `cancelled`. False (and no signal) when the grab was
    // refused (another program holds the pointer) or there is no X server. Main thread.
    bool start();
    bool isActive() const { return m_connection != nullptr; }
    // Ends a running pick without a result (no signal).
    void stop();

Q_SIGNALS:
    void picked(const QString& windowClass);
    void cancelled();

private:
    void onReadable();
    void finish(const QString& windowClass, bool found);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_pressedWindow = 0;
    bool m_pressed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// The class part of WM_CLASS of `window` or, for a window manager's frame, of the first window
// below it that has one (breadth first, three levels deep). Empty when there is none.
QString windowClassBelow(xcb_connection_t* connection, std::uint32_t window);

} // namespace wf

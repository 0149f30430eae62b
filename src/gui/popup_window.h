#pragma once

// The picker's window on the X11 desktop.

#include "core/popup/popup_controller.h"

#include <QQuickView>
#include <functional>

class QPropertyAnimation;
class QTimer;

namespace wf {

class PopupBridge;

// A 580 × 380 Qt Quick window showing the picker view, driven by the PopupController.
//
// It behaves like a popup menu: override-redirect (the window manager neither decorates nor
// activates it) with the keyboard and the pointer grabbed, so the window the user worked in
// keeps the focus and stays the active window, and the paste goes back to it. A press outside
// the window closes it (`onResignKey`). When the keyboard cannot be grabbed (another program
// holds it for longer than kGrabRetry), the window falls back to an ordinary window that the
// window manager activates; losing the focus then closes it, and the paste gives the focus back
// to the remembered window first (X11PasteSynthesizer).
//
// Every key press goes to the controller's key handler first; what it does not consume reaches
// the search field. Main thread only; create one at start-up and reuse it.
class PopupWindow final : public QQuickView, public PopupPanel {
    Q_OBJECT
public:
    // How long a refused keyboard grab is retried (a desktop shortcut's own grab lasts until
    // its key is released) before the window falls back to an ordinary window.
    static constexpr int kGrabRetryMilliseconds = 300;
    // How long the grab is retried when the opening came from a hold of the paste chord: the key
    // tap holds the keyboard until the chord is let go, which a user may take seconds to do.
    static constexpr int kHeldGrabRetryMilliseconds = 10000;

    // Chooses Qt Quick's software renderer for the picker: it starts fast and keeps no GPU
    // context in memory. Call before the first Qt Quick window exists.
    static void prepareGraphics();

    // Loads the view at once (so the first opening is fast). `bridge` must outlive the window.
    explicit PopupWindow(PopupBridge& bridge);
    ~PopupWindow() override;

    // Called just before the window appears: the shell records the window in front as the paste
    // target.
    std::function<void()> beforeShow;

    // The next opening comes from a hold of the paste chord: its grab is retried for
    // kHeldGrabRetryMilliseconds, so the picker stays a popup and takes the keyboard as soon as
    // the chord is released. Applies to one opening.
    void expectHeldKeyboard() { m_keyboardHeld = true; }

    // Whether the last opening holds the keyboard grab (false: the fallback window).
    bool hasKeyboardGrab() const { return m_keyboardGrabbed; }

    // --- PopupPanel ---
    double width() const override { return 580; }
    double height() const override { return 380; }
    bool isVisible() const override { return QQuickView::isVisible(); }
    PopupPoint pointer() const override { return desktopPointer(); }
    std::vector<Screen> screens() const override { return desktopScreens(); }
    Screen mainScreen() const override { return desktopMainScreen(); }
    void present(PopupPoint origin, Duration fadeIn) override;
    void orderOut() override;
    void setKeyHandler(KeyHandler handler) override { m_keyHandler = std::move(handler); }

    // The pointer, every screen and the primary one, as the desktop reports them now.
    static PopupPoint desktopPointer();
    static std::vector<Screen> desktopScreens();
    static Screen desktopMainScreen();

    // Whether a compositing manager runs on the screen (see-through rounded corners). Main thread.
    static bool compositing();
    // Rounded, see-through corners (by default when `compositing`), else a square window.
    void setRounded(bool rounded);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setPopupFlags(bool popup);
    void tryGrab();
    void fallBack();
    void resign();

    PopupBridge& m_bridge;
    KeyHandler m_keyHandler;
    QPropertyAnimation* m_fade = nullptr;
    QTimer* m_grabRetry = nullptr;
    int m_grabAttempts = 0;
    int m_grabRetryLimit = kGrabRetryMilliseconds;
    bool m_keyboardHeld = false;
    bool m_keyboardGrabbed = false;
    bool m_fallback = false;
    bool m_rounded = false;
};

} // namespace wf

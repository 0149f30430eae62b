#pragma once

// The picker's window, made when it is first needed.

#include "core/popup/popup_controller.h"

#include <functional>
#include <memory>

namespace wf {

class PopupBridge;
class PopupWindow;

// The panel the PopupController drives, holding the Qt Quick window (PopupWindow), which is
// made only when the picker needs it: the first window loads Qt Quick and the QML engine, about
// 0.4 s of the main thread and 20 MB of resident memory (two thirds of it Qt Quick's library
// pages). The shell makes it at a quiet moment after start-up (`prepare`); an opening before that
// makes it itself. The key handler, the resign callback and the paste-target hook carry over to
// the window whenever it is made.
//
// Main thread only; `bridge` must outlive the host.
class PopupWindowHost final : public PopupPanel {
public:
    explicit PopupWindowHost(PopupBridge& bridge);
    ~PopupWindowHost() override;
    PopupWindowHost(const PopupWindowHost&) = delete;
    PopupWindowHost& operator=(const PopupWindowHost&) = delete;

    // Called just before the window appears: the shell records the window in front as the paste
    // target.
    std::function<void()> beforeShow;

    // Makes the window now unless it exists.
    void prepare();
    // Destroys the window when it exists and is hidden, and returns the freed memory to the
    // system; the next opening makes it again. The application does not do this: it gives back
    // only a tenth of the window's memory (Qt Quick stays loaded), and the next opening would
    // take longer than the picker may (bench/picker_measure.cpp measures both).
    void release();
    // The next opening comes from a hold of the paste chord (PopupWindow::expectHeldKeyboard).
    void expectHeldKeyboard();
    // The window while it exists, else null.
    PopupWindow* window() const { return m_window.get(); }

    // --- PopupPanel ---
    double width() const override { return 580; }
    double height() const override { return 380; }
    bool isVisible() const override;
    PopupPoint pointer() const override;
    std::vector<Screen> screens() const override;
    Screen mainScreen() const override;
    // Makes the window first when it does not exist.
    void present(PopupPoint origin, Duration fadeIn) override;
    void orderOut() override;
    void setKeyHandler(KeyHandler handler) override;

private:
    PopupBridge& m_bridge;
    std::unique_ptr<PopupWindow> m_window;
    KeyHandler m_keyHandler;
    bool m_keyboardHeld = false;
};

} // namespace wf

#pragma once

#include "core/popup/popup_controller.h"

#include <string_view>
#include <utility>
#include <vector>

namespace wf {

// The picker's window as a test sees it: records what the controller asks of it, and passes keys
// to the controller's handler as the real window does.
class RecordingPopupPanel : public PopupPanel {
public:
    double width() const override { return 580; }
    double height() const override { return 380; }
    bool isVisible() const override { return visible; }
    PopupPoint pointer() const override { return pointerAt; }
    std::vector<Screen> screens() const override { return screenList; }
    Screen mainScreen() const override { return screenList.front(); }
    void present(PopupPoint origin, Duration fade) override
    {
        visible = true;
        lastOrigin = origin;
        lastFade = fade;
        ++presents;
    }
    void orderOut() override { visible = false; }
    void setKeyHandler(KeyHandler h) override { handler = std::move(h); }

    // A key as the window would pass it on: true when the picker consumed it.
    bool press(std::uint16_t key, KeyFlags flags = 0, std::string_view chars = "")
    {
        return handler && handler(key, flags, chars);
    }

    bool visible = false;
    PopupPoint pointerAt { 100, 100 };
    std::vector<Screen> screenList { { { 0, 0, 1920, 1080 }, { 0, 32, 1920, 1048 } } };
    PopupPoint lastOrigin;
    Duration lastFade { 0 };
    int presents = 0;
    KeyHandler handler;
};

} // namespace wf

#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QGuiApplication;

namespace wf::test {

// The process's QGuiApplication on the X11 platform, created on first use; nullptr (with the
// reason in `whyNot`) when there is no X display. Tests skip with that reason.
QGuiApplication* desktopApp(std::string* whyNot);

// Runs the Qt event loop until `done` holds or `timeout` passes; returns `done()`.
bool waitUntil(const std::function<bool()>& done,
    std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Processes pending events for a while, so late signals would have arrived.
void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(150));

} // namespace wf::test

#pragma once

// What the application and its windows' process say to each other: one JSON object per line,
// the application's requests on the process's standard input, the process's events on its
// standard output. Both ends are this program, so nothing here is a public interface.

#include "core/app/guide.h"
#include "core/input/permission_gate.h"
#include "core/ui/settings_router.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <chrono>
#include <optional>
#include <vector>

namespace wf::window_host {

// The program of the windows' process: beside `wrenfold` (the build folder, a bundle's bin/) or
// in <prefix>/libexec/wrenfold/ (an installed package).
inline constexpr const char* kProgramName = "wrenfold-windows";

// Requests ("request": …, with "sentAt"): "settings" { "tab" }, "snippets", "guide" { guide request
// }, "missing" { "missing": [permissions] }, "snippetsChanged" (the application changed the list).
// Events ("event": …): "guideOpened" { guide request } (a new guide window was made),
// "guideClosed", "settingsTab" { "tab" }, "requestAccess", "relaunch", "reveal",
// "checkForUpdates", "snippetsChanged" (the windows changed the list).

// `message` as one line, ending in a line feed.
QByteArray encode(const QJsonObject& message);
// The object of one line (without its line feed); nullopt for anything else.
std::optional<QJsonObject> decode(QByteArrayView line);

QJsonObject request(const char* name);
QJsonObject event(const char* name);

// A guide request's fields ("tab", "onboarding", "page") added to `message`, and read back
// (unknown or missing values read as the defaults of GuideRequest).
QJsonObject withGuideRequest(QJsonObject message, const GuideRequest& request);
GuideRequest guideRequest(const QJsonObject& message);

// The permissions as "inputMonitoring" / "postEvent", and read back (unknown names skipped).
QJsonObject withMissing(QJsonObject message, const std::vector<EventAccess::Missing>& missing);
std::vector<EventAccess::Missing> missing(const QJsonObject& message);

// When the request was sent ("sentAt", the monotonic clock in milliseconds, which both processes
// share), for the log's figure of the opening time.
QJsonObject withSentAt(QJsonObject message, std::chrono::steady_clock::time_point now);
std::optional<std::chrono::milliseconds> sentAt(const QJsonObject& message);

QJsonObject withTab(QJsonObject message, SettingsTab tab);
std::optional<SettingsTab> tab(const QJsonObject& message);

} // namespace wf::window_host

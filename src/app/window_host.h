#pragma once

// The windows' process: the settings window, the snippet editor and the guide (with the
// onboarding) shown by a short-lived process of their own, so that the memory Qt Quick Controls
// and the windows take goes back to the system when they are closed.
//
// The application starts the program `wrenfold-windows` (window_host_main.cpp) when a window is
// asked for (WindowHostProcess) and sends its requests on the process's standard input; the process
// answers with events on its standard output (window_host_protocol.h). It reads and writes the
// settings file and the snippet file as the application does (each side follows the other's
// writes), and asks the application for what only the application has: the keyboard's
// permission state, another attempt at the key grab, a restart, the update check's dialog.
//
// It ends with exit code 0 once no window of it has been on screen for the grace period
// (kClosedWindowGrace), when its standard input ends, and with the application (the parent's
// death signal).

#include "core/app/guide.h"
#include "core/base/notification_center.h"
#include "core/ui/settings_router.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;
class QSocketNotifier;

namespace wf {

class DefaultsFileWatcher;
class GuideWindow;
class JsonFileDefaults;
class QtMainQueue;
class Settings;
class SettingsWindow;
class SettingsWindowModel;
class SnippetStore;
class SnippetWindow;
class SystemClock;
class UpdateChecking;
class WindowTexts;
class XdgAutostartLoginItem;

class WindowHost final : public QObject {
    Q_OBJECT
public:
    // Reads requests from `input` and writes events to `output` (file descriptors it does not
    // own). `grace`: how long it lingers with no window on screen. Main thread; needs a
    // QApplication (the file dialogs are widgets).
    WindowHost(
        int input, int output, std::chrono::milliseconds grace, std::filesystem::path application);
    ~WindowHost() override;

    // Handles one request (unknown ones are logged and ignored).
    void handle(const QJsonObject& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readInput();
    void send(const QJsonObject& message);
    // Starts the grace period when no window is on screen, stops it when one is.
    void windowsChanged();

    // Logs the time from the application's request to the first frame of `window` (made, or
    // shown again), the figure the windows' opening time is judged by.
    void logFirstFrame(
        QQuickWindow* window, const char* name, std::optional<std::chrono::milliseconds> sentAt);
    void showSettings(std::optional<SettingsTab> tab);
    void openSnippets();
    void showGuide(const GuideRequest& request);

    std::filesystem::path m_application;
    int m_input;
    int m_output;
    QByteArray m_buffer;
    std::unique_ptr<QSocketNotifier> m_reader;
    QTimer m_idle;
    bool m_checkQueued = false;

    std::unique_ptr<QtMainQueue> m_queue;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<JsonFileDefaults> m_defaults;
    std::unique_ptr<DefaultsFileWatcher> m_defaultsWatcher;
    NotificationCenter m_notifications;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SnippetStore> m_snippets;
    // A re-read asked for by the application is not announced back to it.
    bool m_reloading = false;
    std::unique_ptr<WindowTexts> m_texts;
    SettingsRouter m_settingsRouter;
    GuideRouter m_guideRouter;
    // What the application last said is missing for the keyboard.
    std::vector<EventAccess::Missing> m_missing;

    std::unique_ptr<XdgAutostartLoginItem> m_loginItem;
    std::unique_ptr<UpdateChecking> m_updates;
    std::unique_ptr<SettingsWindowModel> m_settingsModel;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<SnippetWindow> m_snippetWindow;
    std::unique_ptr<GuideWindow> m_guideWindow;
};

// The windows' process after main() made the QApplication: runs its event loop. `application`:
// the application's program, which "launch at login" starts. Returns the exit code.
int runWindowHost(const std::filesystem::path& application);

// Called first in main(): the process ends with the application, even should that die before the
// QApplication exists.
void bindWindowHostToParent();

} // namespace wf

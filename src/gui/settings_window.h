#pragma once

// The settings window: its Qt Quick view (qml/windows/SettingsWindow.qml), the bridge the view
// binds to, and the slot that keeps one instance of it.

#include "core/ui/settings_router.h"
#include "gui/app_window.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace wf {

class SettingsWindowModel;
class X11WindowPicker;
struct DesktopApplication;

// What the settings view binds to: the model's values as invokable reads that the view
// re-evaluates when `revision` changes (after every change of the settings, by this window or
// by an edit of the file), its operations, the selected tab, and the installed applications for
// the chooser. Main thread.
class SettingsBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool hasLaunchAtLogin READ hasLaunchAtLogin CONSTANT)
    Q_PROPERTY(bool hasUpdates READ hasUpdates CONSTANT)
    Q_PROPERTY(bool recording READ recording NOTIFY revisionChanged)
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
public:
    // The installed applications, read when the chooser first needs them (tests give their own).
    using ApplicationSource = std::function<std::vector<DesktopApplication>()>;

    SettingsBridge(SettingsWindowModel& model, SettingsRouter& router,
        ApplicationSource applications, QObject* parent = nullptr);
    ~SettingsBridge() override;

    int revision() const { return m_revision; }
    QString tab() const;
    void setTab(const QString& tab);
    bool hasLaunchAtLogin() const;
    bool hasUpdates() const;
    bool recording() const;
    bool picking() const;

    Q_INVOKABLE bool toggle(const QString& key) const;
    Q_INVOKABLE void setToggle(const QString& key, bool on);
    Q_INVOKABLE int number(const QString& key) const;
    Q_INVOKABLE void setNumber(const QString& key, int value);
    // The control's range and step: { min, max, step }.
    Q_INVOKABLE QVariantMap numberRange(const QString& key) const;
    // [{ value, label }] in the order offered.
    Q_INVOKABLE QVariantList choices(const QString& key) const;
    Q_INVOKABLE int choiceIndex(const QString& key) const;
    Q_INVOKABLE void setChoice(const QString& key, const QString& value);
    Q_INVOKABLE bool kindEnabled(const QString& kind) const;
    Q_INVOKABLE void setKindEnabled(const QString& kind, bool on);
    // The list's rows: [{ id, name, icon }], sorted by identifier.
    Q_INVOKABLE QVariantList apps(const QString& key) const;
    Q_INVOKABLE void addApp(const QString& key, const QString& identifier);
    Q_INVOKABLE void removeApp(const QString& key, const QString& identifier);
    // The chooser's rows: [{ id, name, icon }] of the installed applications, by name; those
    // whose name or identifier contains `filter` (ignoring case).
    Q_INVOKABLE QVariantList installedApps(const QString& filter) const;
    // Starts picking a window on screen for the list `key`; the picked window's class is added.
    // False when the pointer could not be taken.
    Q_INVOKABLE bool pickWindow(const QString& key);
    Q_INVOKABLE bool launchAtLogin() const;
    Q_INVOKABLE bool setLaunchAtLogin(bool on);
    Q_INVOKABLE bool automaticUpdateChecks() const;
    Q_INVOKABLE void setAutomaticUpdateChecks(bool on);
    Q_INVOKABLE void checkForUpdates();

    // The hotkey recorder.
    Q_INVOKABLE QString recorderTitle() const;
    Q_INVOKABLE QString recorderMessage() const;
    Q_INVOKABLE void toggleRecording();
    // A key press while recording: the X key code (the event's native scan code) and Qt's
    // modifiers. Pure modifier presses are ignored. True when the press was taken.
    Q_INVOKABLE bool recorderKey(int nativeScanCode, int qtKey, int qtModifiers);

Q_SIGNALS:
    void revisionChanged();
    void tabChanged();
    void pickingChanged();
    // A window pick ended without a window (cancelled, or a window without a class).
    void pickFailed();

private:
    void loadApplications() const;

    SettingsWindowModel& m_model;
    SettingsRouter& m_router;
    ApplicationSource m_source;
    mutable std::unique_ptr<std::vector<DesktopApplication>> m_applications;
    // Installed applications by window class, lower-cased, for the names and icons of the rows.
    mutable std::map<QString, std::size_t> m_byClass;
    std::unique_ptr<X11WindowPicker> m_picker;
    QString m_pickKey;
    int m_revision = 0;
    std::size_t m_modelConnection = 0;
    std::size_t m_routerConnection = 0;
};

// "image://wfappicon/<icon>?<rrggbb>": an application's icon from the desktop's icon theme (a
// theme name) or from a file (an absolute path), at the requested size; when neither exists, a
// plain window outline in colour <rrggbb> (the text colour of the view). Main thread.
class AppIconProvider final : public QQuickImageProvider {
public:
    AppIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};

// The window itself: made at each opening and released when closed, so its memory goes back;
// it opens again on the tab last selected (kept by the router). Main thread.
class SettingsWindow final : public QObject {
    Q_OBJECT
public:
    SettingsWindow(SettingsWindowModel& model, SettingsRouter& router,
        SettingsBridge::ApplicationSource applications, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Selects `tab` when given, then opens the window (or brings it to the front).
    QQuickWindow* show(std::optional<SettingsTab> tab = std::nullopt);
    WindowSlot& slot() { return *m_slot; }
    SettingsBridge& bridge() { return *m_bridge; }
    WindowTexts& texts() { return *m_texts; }

private:
    SettingsRouter& m_router;
    std::unique_ptr<WindowTexts> m_texts;
    std::unique_ptr<SettingsBridge> m_bridge;
    std::unique_ptr<WindowSlot> m_slot;
    std::size_t m_languageConnection = 0;
    SettingsWindowModel& m_model;
};

} // namespace wf

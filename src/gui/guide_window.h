#pragma once

// The window of the guide and of the first-run onboarding: one at a time, made afresh on every
// opening after a close (its memory goes back when it closes).

#include "core/app/guide.h"

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>

namespace wf {

class WindowSlot;
class WindowTexts;

// What the QML of the window binds to: the guide's tab (through the shared GuideRouter), the
// onboarding's page flow and permission rows, and the fixed tables. Main thread.
class GuideBridge final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onboarding READ onboarding CONSTANT)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY changed)
    Q_PROPERTY(QString primaryKey READ primaryKey NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool allGranted READ allGranted NOTIFY changed)
    // One row per permission, input monitoring first: { granted, titleKey, explanationKey }.
    Q_PROPERTY(QVariantList permissions READ permissions NOTIFY changed)
    // Rows of { symbol, titleKey, bodyKey }.
    Q_PROPERTY(QVariantList steps READ steps CONSTANT)
    Q_PROPERTY(QVariantList howSteps READ howSteps CONSTANT)
    Q_PROPERTY(QVariantList principles READ principles CONSTANT)
    // Rows of { symbol, titleKey, lineKeys }.
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
public:
    // `flow` is null for the guide. Both must outlive the bridge.
    GuideBridge(GuideRouter& router, OnboardingFlow* flow, QObject* parent = nullptr);
    ~GuideBridge() override;

    bool onboarding() const { return m_flow != nullptr; }
    QString tab() const;
    void setTab(const QString& tab);
    int page() const;
    int pageCount() const { return 3; }
    QString titleKey() const;
    QString primaryKey() const;
    bool canGoBack() const;
    bool allGranted() const;
    QVariantList permissions() const;
    QVariantList steps() const;
    QVariantList howSteps() const;
    QVariantList principles() const;
    QVariantList sections() const;

    // The bottom bar and the permission rows.
    Q_INVOKABLE void primary();
    Q_INVOKABLE void back();
    Q_INVOKABLE void grant(int row);
    // "Restart Wrenfold" and "Show in File Manager".
    Q_INVOKABLE void relaunch();
    Q_INVOKABLE void reveal();

    std::function<void()> onRelaunch;
    std::function<void()> onReveal;

Q_SIGNALS:
    void changed();

private:
    GuideRouter& m_router;
    OnboardingFlow* m_flow;
    Signal<>::Id m_routerConnection = 0;
    Signal<>::Id m_flowConnection = 0;
};

// Opens the guide or the onboarding as the shell asks (`GuideRequest`) and tells the shell when
// it closes. Main thread.
class GuideWindow final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        MainQueue& mainQueue;
        GuideRouter& router;
        WindowTexts& texts;
        std::function<std::vector<EventAccess::Missing>()> readMissing;
        std::function<void()> requestAccess;
        std::function<void()> relaunch;
        std::function<void()> reveal;
    };

    explicit GuideWindow(Dependencies dependencies, QObject* parent = nullptr);
    ~GuideWindow() override;

    // Selects the request's tab; when no window is open, makes one (the onboarding at the
    // request's page, or the guide); then brings it to the front. An open window is brought
    // forward unchanged, whichever mode it was opened in. True when a new window was made.
    bool show(const GuideRequest& request);
    bool isVisible() const;
    // The window, while it exists (for tests and pictures).
    QObject* window() const;
    void close();

    // The window closed (Escape, the close button, the last page's button).
    std::function<void()> onClosed;

private:
    Dependencies m_deps;
    std::unique_ptr<OnboardingFlow> m_flow;
    std::unique_ptr<GuideBridge> m_bridge;
    std::unique_ptr<WindowSlot> m_slot;
};

} // namespace wf

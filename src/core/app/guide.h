#pragma once

// The guide and the first-run onboarding: their fixed content, their page flow, and the rules by
// which the shell opens them (first run, permission changes) and keeps "onboardingPending".

#include "core/base/main_queue.h"
#include "core/base/signal.h"
#include "core/input/permission_gate.h"

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace wf {

class DefaultsStore;

// One step of the guide's overview. `symbol` names the picture (see gui/menu_symbols.h).
struct GuideStep {
    std::string_view id;
    std::string_view symbol;
    std::string_view titleKey;
    std::string_view bodyKey;

    // copy, hold, pick, paste, template, allow: the overview's rows, in this order.
    static std::span<const GuideStep> all();
    // The rows of the onboarding's "how" page: copy, hold, pick and paste, in table order.
    static std::vector<GuideStep> howSteps();
};

// One of the three ideas on the onboarding's first page.
struct OnboardingPrinciple {
    std::string_view id;
    std::string_view symbol;
    std::string_view titleKey;
    std::string_view bodyKey;

    static std::span<const OnboardingPrinciple> all();
};

// One section of the guide's operations tab: a title and its paragraphs.
struct OperationSection {
    std::string_view id;
    std::string_view symbol;
    std::string_view titleKey;
    std::vector<std::string_view> lineKeys;

    static std::span<const OperationSection> all();
};

// The onboarding's pages, in page order.
enum class OnboardingPage { philosophy, how, allow };

enum class GuideTab { overview, operations };

// "overview" / "operations".
std::string_view rawValue(GuideTab tab);
// The tab of a raw value; nullopt for anything else.
std::optional<GuideTab> guideTab(std::string_view raw);

// The guide's selected tab, shared by the shell and the open guide so that the shell can switch
// the tab of a window that is already open. Main thread.
class GuideRouter {
public:
    GuideTab selected() const { return m_selected; }
    // Emits `changed` only when the tab differs.
    void setSelected(GuideTab tab);
    Signal<>& changed() { return m_changed; }

private:
    GuideTab m_selected = GuideTab::overview;
    Signal<> m_changed;
};

// The onboarding's state: the page, the permissions still missing, and what its buttons say and
// do. While it is live (between `start` and `stop`) it re-reads the missing permissions once a
// second, so the rows turn ready as soon as the key tap can run. Main thread.
class OnboardingFlow {
public:
    using Missing = EventAccess::Missing;

    struct Dependencies {
        MainQueue& mainQueue;
        // The permissions missing now.
        std::function<std::vector<Missing>()> readMissing;
        // Asks the system again for what is missing (on X11: another attempt at the key grab).
        std::function<void()> requestAccess;
        // Closes the window.
        std::function<void()> close;
    };

    OnboardingFlow(Dependencies dependencies, OnboardingPage page, std::vector<Missing> missing);
    ~OnboardingFlow();
    OnboardingFlow(const OnboardingFlow&) = delete;
    OnboardingFlow& operator=(const OnboardingFlow&) = delete;

    // Starts the one-second refresh (and, on the allow page, asks for what is missing). Idempotent.
    void start();
    // Stops the refresh. Idempotent.
    void stop();

    OnboardingPage page() const { return m_page; }
    const std::vector<Missing>& missing() const { return m_missing; }
    bool isGranted(Missing permission) const;
    bool allGranted() const { return m_missing.empty(); }

    // The header's title key for the current page.
    std::string_view titleKey() const;
    // Every page but the first has a back button.
    bool canGoBack() const { return m_page != OnboardingPage::philosophy; }
    // "onboarding.next" before the last page; on it "alert.later" while anything is missing,
    // else "guide.close".
    std::string_view primaryKey() const;

    // The primary button (Return): the next page, or on the last one closes the window.
    void primary();
    // The previous page; nothing on the first.
    void back();
    // Goes to `page`; arriving on the allow page with something missing asks for it.
    void setPage(OnboardingPage page);
    // A permission row's button: asks the system again, then re-reads.
    void grant(Missing permission);
    // Replaces `missing` by what is missing now.
    void refresh();

    // After every change of the page or of `missing`.
    Signal<>& changed() { return m_changed; }

private:
    Dependencies m_deps;
    OnboardingPage m_page;
    std::vector<Missing> m_missing;
    TaskHandle m_timer;
    Signal<> m_changed;
};

// What the shell asks of the guide window: the tab to select, the onboarding flow or the guide,
// and the onboarding page to start on.
struct GuideRequest {
    GuideTab tab = GuideTab::overview;
    bool onboarding = false;
    OnboardingPage page = OnboardingPage::philosophy;
    friend bool operator==(const GuideRequest&, const GuideRequest&) = default;
};

// The shell's rules for when the guide opens by itself, over the settings "guideShown" and
// "onboardingPending". Main thread.
namespace GuideRules {

// The first run: when "guideShown" is false, sets it and asks for the onboarding's first page.
std::optional<GuideRequest> firstRun(DefaultsStore& defaults);

// The permission state changed (also the gate's first report). Waiting, or granted with the
// onboarding still pending, opens the onboarding's allow page, unless the guide window is
// already on screen.
std::optional<GuideRequest> permissionChanged(
    PermissionGate::State state, bool guideVisible, const DefaultsStore& defaults);

// The window opened: the onboarding flow marks itself pending.
void opened(const GuideRequest& request, DefaultsStore& defaults);
// The window closed: with nothing missing, the onboarding is no longer pending.
void closed(const std::vector<EventAccess::Missing>& missingNow, DefaultsStore& defaults);

// The status menu's items and the picker's help.
GuideRequest guide(GuideTab tab = GuideTab::overview);
GuideRequest permissionPage();

} // namespace GuideRules

} // namespace wf

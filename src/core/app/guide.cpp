/*
 * Holds the guide's fixed tables, the onboarding's page flow and the rules for opening the guide.
 * The tables carry text keys, not texts. OnboardingFlow keeps a page and a list of missing
 * permissions; its buttons and a repeating timer change them, and listeners hear of it through one
 * signal. The rules keep no state of their own: they read and write two stored flags, and what
 * they return is a request for the caller to carry out.
 */
#include "core/app/guide.h"

#include "core/config/defaults_store.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"

#include <algorithm>
#include <array>

namespace wf {

namespace {

using namespace std::literals;

// The order here is the order in which the rows are handed out. howSteps() picks rows by id, so
// renaming an id there drops its row from that page.
constexpr std::array kSteps {
    GuideStep {
        "copy", "doc.on.clipboard", L10n::key("guide.copy.title"), L10n::key("guide.copy.body") },
    GuideStep { "hold", "keyboard", L10n::key("guide.hold.title"), L10n::key("guide.hold.body") },
    GuideStep {
        "pick", "magnifyingglass", L10n::key("guide.pick.title"), L10n::key("guide.pick.body") },
    GuideStep { "paste", "return", L10n::key("guide.paste.title"), L10n::key("guide.paste.body") },
    GuideStep { "template", "text.quote", L10n::key("guide.template.title"),
        L10n::key("guide.template.body") },
    GuideStep {
        "allow", "lock.shield", L10n::key("guide.allow.title"), L10n::key("guide.allow.body") },
};

constexpr std::array kPrinciples {
    OnboardingPrinciple {
        "p1", "hand.tap", L10n::key("onboarding.p1.title"), L10n::key("onboarding.p1.body") },
    OnboardingPrinciple { "p2", "magnifyingglass", L10n::key("onboarding.p2.title"),
        L10n::key("onboarding.p2.body") },
    OnboardingPrinciple {
        "p3", "lock.shield", L10n::key("onboarding.p3.title"), L10n::key("onboarding.p3.body") },
};

// OperationSection holds a vector, so this table cannot be constexpr like the two above. It is
// built on the first call and lives until the program ends, which keeps the spans made from it
// valid.
const std::vector<OperationSection>& sections()
{
    static const std::vector<OperationSection> table {
        { "basic", "keyboard", L10n::key("ops.basic.title"),
            { L10n::key("ops.basic.1"), L10n::key("ops.basic.2"), L10n::key("ops.basic.3"),
                L10n::key("ops.basic.4") } },
        { "transform", "wand.and.stars", L10n::key("ops.transform.title"),
            { L10n::key("ops.transform.1"), L10n::key("ops.transform.2"),
                L10n::key("ops.transform.3"), L10n::key("ops.transform.4") } },
        { "multi", "checklist", L10n::key("ops.multi.title"),
            { L10n::key("ops.multi.1"), L10n::key("ops.multi.2"), L10n::key("ops.multi.3") } },
        { "template", "text.quote", L10n::key("ops.template.title"),
            { L10n::key("ops.template.1"), L10n::key("ops.template.2"),
                L10n::key("ops.template.3") } },
        { "source", "app.badge", L10n::key("ops.source.title"),
            { L10n::key("ops.source.1"), L10n::key("ops.source.2") } },
        { "sensitive", "lock.fill", L10n::key("ops.sensitive.title"),
            { L10n::key("ops.sensitive.1"), L10n::key("ops.sensitive.2") } },
    };
    return table;
}

bool flag(const DefaultsStore& defaults, const char* key)
{
    // A flag that was never stored counts as false, so a fresh settings file means "not shown" and
    // "not pending".
    return defaults.boolean(key).value_or(false);
}

} // namespace

std::span<const GuideStep> GuideStep::all()
{
    return kSteps;
}

std::vector<GuideStep> GuideStep::howSteps()
{
    std::vector<GuideStep> steps;
    for (const GuideStep& step : kSteps) {
        if (step.id == "copy"sv || step.id == "hold"sv || step.id == "pick"sv
            || step.id == "paste"sv)
            steps.push_back(step);
    }
    return steps;
}

std::span<const OnboardingPrinciple> OnboardingPrinciple::all()
{
    return kPrinciples;
}

std::span<const OperationSection> OperationSection::all()
{
    return sections();
}

std::string_view rawValue(GuideTab tab)
{
    return tab == GuideTab::operations ? "operations" : "overview";
}

std::optional<GuideTab> guideTab(std::string_view raw)
{
    if (raw == "overview")
        return GuideTab::overview;
    if (raw == "operations")
        return GuideTab::operations;
    return std::nullopt;
}

void GuideRouter::setSelected(GuideTab tab)
{
    if (tab == m_selected)
        return;
    // Stored before the signal, so that a listener calling selected() reads the new tab.
    m_selected = tab;
    m_changed.emit();
}

OnboardingFlow::OnboardingFlow(
    Dependencies dependencies, OnboardingPage page, std::vector<Missing> missing)
    : m_deps(std::move(dependencies))
    , m_page(page)
    , m_missing(std::move(missing))
{ }

OnboardingFlow::~OnboardingFlow()
{
    // The timer's callback holds this object's address, so it must be cancelled before the object
    // goes.
    stop();
}

void OnboardingFlow::start()
{
    // A cancelled handle passes this check, so the flow can be started again after stop(); a
    // running one is left alone, so there are never two timers.
    if (m_timer.isValid() && !m_timer.isCancelled())
        return;
    m_timer = m_deps.mainQueue.every(
        std::chrono::seconds(1), std::chrono::milliseconds(100), [this] { refresh(); });
    // setPage() asks only when the page changes, so a flow created on the allow page has to ask
    // here. The result is picked up by the next timed refresh.
    if (m_page == OnboardingPage::allow && !m_missing.empty())
        m_deps.requestAccess();
}

void OnboardingFlow::stop()
{
    m_timer.cancel();
}

bool OnboardingFlow::isGranted(Missing permission) const
{
    // Granted means not listed as missing, so with an empty list every permission counts as
    // granted.
    return std::find(m_missing.begin(), m_missing.end(), permission) == m_missing.end();
}

std::string_view OnboardingFlow::titleKey() const
{
    switch (m_page) {
    case OnboardingPage::philosophy:
        return L10n::key("onboarding.title.philosophy");
    case OnboardingPage::how:
        return L10n::key("onboarding.title.how");
    case OnboardingPage::allow:
        break;
    }
    return L10n::key("guide.allow.title");
}

std::string_view OnboardingFlow::primaryKey() const
{
    if (m_page != OnboardingPage::allow)
        return L10n::key("onboarding.next");
    return m_missing.empty() ? L10n::key("guide.close") : L10n::key("alert.later");
}

void OnboardingFlow::primary()
{
    switch (m_page) {
    case OnboardingPage::philosophy:
        setPage(OnboardingPage::how);
        return;
    case OnboardingPage::how:
        setPage(OnboardingPage::allow);
        return;
    case OnboardingPage::allow:
        break;
    }
    m_deps.close();
}

void OnboardingFlow::back()
{
    if (m_page == OnboardingPage::allow)
        setPage(OnboardingPage::how);
    else if (m_page == OnboardingPage::how)
        setPage(OnboardingPage::philosophy);
}

void OnboardingFlow::setPage(OnboardingPage page)
{
    // Going to the page already shown neither emits nor asks for access again.
    if (page == m_page)
        return;
    m_page = page;
    // Listeners first see the new page with the old missing list. If the refresh below finds a
    // difference, they are called a second time, so one page change can emit twice.
    m_changed.emit();
    if (m_page == OnboardingPage::allow && !m_missing.empty()) {
        m_deps.requestAccess();
        refresh();
    }
}

void OnboardingFlow::grant(Missing permission)
{
    if (isGranted(permission))
        return;
    m_deps.requestAccess();
    refresh();
}

void OnboardingFlow::refresh()
{
    auto now = m_deps.readMissing();
    // Keeps the once-a-second read from emitting when nothing changed. The comparison includes
    // order, so the same permissions listed in another order count as a change.
    if (now == m_missing)
        return;
    m_missing = std::move(now);
    m_changed.emit();
}

namespace GuideRules {

std::optional<GuideRequest> firstRun(DefaultsStore& defaults)
{
    if (flag(defaults, settings_key::guideShown))
        return std::nullopt;
    // Set when the request is made, not when the window opens, so a second call returns nullopt
    // whatever became of the first request.
    defaults.setValue(settings_key::guideShown, true);
    return GuideRequest { GuideTab::overview, true, OnboardingPage::philosophy };
}

std::optional<GuideRequest> permissionChanged(
    PermissionGate::State state, bool guideVisible, const DefaultsStore& defaults)
{
    if (guideVisible)
        return std::nullopt;
    // Waiting is enough by itself. In any other state the pending flag decides: true opens the
    // allow page, false or never stored opens nothing.
    if (state == PermissionGate::State::waiting || flag(defaults, settings_key::onboardingPending))
        return permissionPage();
    return std::nullopt;
}

void opened(const GuideRequest& request, DefaultsStore& defaults)
{
    // Opening the plain guide leaves the flag as it was, so an onboarding still pending stays so.
    if (request.onboarding)
        defaults.setValue(settings_key::onboardingPending, true);
}

void closed(const std::vector<EventAccess::Missing>& missingNow, DefaultsStore& defaults)
{
    // With something still missing the flag is left alone. For example, opened() sets it to true
    // and closing with postEvent missing keeps it, so the next permissionChanged() with no guide
    // visible asks for the allow page; closing with an empty list then clears it, whichever kind
    // of guide was open.
    if (missingNow.empty())
        defaults.setValue(settings_key::onboardingPending, false);
}

GuideRequest guide(GuideTab tab)
{
    return GuideRequest { tab, false, OnboardingPage::philosophy };
}

GuideRequest permissionPage()
{
    // Skips the first two pages, but as an onboarding request it still marks the onboarding
    // pending once passed to opened().
    return GuideRequest { GuideTab::overview, true, OnboardingPage::allow };
}

} // namespace GuideRules

} // namespace wf

/*
 * Connects the guide and onboarding QML to C++ state. GuideBridge keeps no page state of its own:
 * its getters read the shared router and, during onboarding, the flow, and it re-emits their
 * change signals as one changed() so that bindings read again. GuideWindow::show() sets the tab,
 * builds flow and bridge when no window exists, then opens the slot, whose set-up callback hands
 * the bridge to QML. Closing stops the flow and reports through onClosed, but flow and bridge stay
 * alive until the next fresh show() or the destructor.
 */
#include "gui/guide_window.h"

#include "gui/app_window.h"
#include "gui/window_symbols.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace wf {

namespace {

QString qs(std::string_view text)
{
    // A string_view need not end in a null character, so its length is passed along with its
    // pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Serves GuideStep and OnboardingPrinciple alike: a row type only needs symbol, titleKey and
// bodyKey. The map keys are the names QML sees.
template <class Row> QVariantMap row(const Row& item)
{
    return { { QStringLiteral("symbol"), qs(item.symbol) },
        { QStringLiteral("titleKey"), qs(item.titleKey) },
        { QStringLiteral("bodyKey"), qs(item.bodyKey) } };
}

} // namespace

GuideBridge::GuideBridge(GuideRouter& router, OnboardingFlow* flow, QObject* parent)
    : QObject(parent)
    , m_router(router)
    , m_flow(flow)
{
    // Both lambdas capture this while router and flow outlive the bridge, so the ids are kept for
    // the destructor; without the disconnect a later change would call into a destroyed object.
    m_routerConnection = m_router.changed().connect([this] { Q_EMIT changed(); });
    if (m_flow)
        m_flowConnection = m_flow->changed().connect([this] { Q_EMIT changed(); });
}

GuideBridge::~GuideBridge()
{
    m_router.changed().disconnect(m_routerConnection);
    // The flow must still exist here, which is why show() resets the bridge before the flow.
    if (m_flow)
        m_flow->changed().disconnect(m_flowConnection);
}

QString GuideBridge::tab() const
{
    return qs(rawValue(m_router.selected()));
}

void GuideBridge::setTab(const QString& tab)
{
    // Text that guideTab() can't parse leaves the selection as it was.
    if (const auto parsed = guideTab(tab.toStdString()))
        m_router.setSelected(*parsed);
}

int GuideBridge::page() const
{
    return m_flow ? static_cast<int>(m_flow->page()) : 0;
}

QString GuideBridge::titleKey() const
{
    return m_flow ? qs(m_flow->titleKey()) : QStringLiteral("guide.title");
}

QString GuideBridge::primaryKey() const
{
    return m_flow ? qs(m_flow->primaryKey()) : QStringLiteral("guide.close");
}

bool GuideBridge::canGoBack() const
{
    return m_flow && m_flow->canGoBack();
}

bool GuideBridge::allGranted() const
{
    // Without a flow there is nothing to ask for, so the guide counts as fully granted;
    // permissions() does the same for each row.
    return !m_flow || m_flow->allGranted();
}

QVariantList GuideBridge::permissions() const
{
    using Missing = EventAccess::Missing;
    QVariantList rows;
    // The order is a contract with grant(): row 0 is input monitoring, row 1 is postEvent.
    // Reordering one without the other would request the wrong permission.
    for (const Missing missing : { Missing::inputMonitoring, Missing::postEvent }) {
        rows.append(QVariantMap {
            { QStringLiteral("granted"), !m_flow || m_flow->isGranted(missing) },
            { QStringLiteral("titleKey"),
                missing == Missing::inputMonitoring
                    ? QStringLiteral("alert.permission.inputMonitoring")
                    : QStringLiteral("alert.permission.accessibility") },
            { QStringLiteral("explanationKey"), qs(EventAccess::explanationKey(missing)) },
        });
    }
    return rows;
}

QVariantList GuideBridge::steps() const
{
    QVariantList rows;
    for (const GuideStep& step : GuideStep::all())
        rows.append(row(step));
    return rows;
}

QVariantList GuideBridge::howSteps() const
{
    QVariantList rows;
    for (const GuideStep& step : GuideStep::howSteps())
        rows.append(row(step));
    return rows;
}

QVariantList GuideBridge::principles() const
{
    QVariantList rows;
    for (const OnboardingPrinciple& principle : OnboardingPrinciple::all())
        rows.append(row(principle));
    return rows;
}

QVariantList GuideBridge::sections() const
{
    QVariantList rows;
    // A section carries a list of line keys in place of one bodyKey, so row() doesn't fit here.
    for (const OperationSection& section : OperationSection::all()) {
        QStringList lines;
        for (const auto key : section.lineKeys)
            lines.append(qs(key));
        rows.append(QVariantMap { { QStringLiteral("symbol"), qs(section.symbol) },
            { QStringLiteral("titleKey"), qs(section.titleKey) },
            { QStringLiteral("lineKeys"), lines } });
    }
    return rows;
}

void GuideBridge::primary()
{
    if (m_flow)
        m_flow->primary();
}

void GuideBridge::back()
{
    if (m_flow)
        m_flow->back();
}

void GuideBridge::grant(int row)
{
    if (m_flow && (row == 0 || row == 1))
        m_flow->grant(
            row == 0 ? EventAccess::Missing::inputMonitoring : EventAccess::Missing::postEvent);
}

void GuideBridge::relaunch()
{
    if (onRelaunch)
        onRelaunch();
}

void GuideBridge::reveal()
{
    if (onReveal)
        onReveal();
}

GuideWindow::GuideWindow(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    m_slot = std::make_unique<WindowSlot>(
        QUrl(QStringLiteral("qrc:/wrenfold/windows/GuideWindow.qml")),
        [this](QQmlEngine& engine, QQmlContext& context) {
            // The engine takes ownership of the provider; the check keeps an engine that already
            // has one from being given another.
            if (!engine.imageProvider(QStringLiteral("symbol")))
                engine.addImageProvider(QStringLiteral("symbol"), new WindowSymbolProvider);
            // Context properties don't own these objects, so they must outlive the window. The
            // bridge is looked up when this callback runs, so show() has to build it before
            // open().
            context.setContextProperty(QStringLiteral("l10n"), &m_deps.texts);
            context.setContextProperty(QStringLiteral("theme"), windowTheme());
            context.setContextProperty(QStringLiteral("guide"), m_bridge.get());
        },
        /*keepWhenClosed=*/false);
    connect(m_slot.get(), &WindowSlot::closed, this, [this] {
        // The flow is stopped but not deleted, because the close can come from inside the flow's
        // own callback, set in show().
        if (m_flow)
            m_flow->stop();
        if (onClosed)
            onClosed();
    });
}

GuideWindow::~GuideWindow()
{
    // The window's bindings read the bridge: the window goes first.
    m_slot.reset();
}

bool GuideWindow::show(const GuideRequest& request)
{
    // Set before the check for a window, so an open one changes tab too; the request's mode and
    // page count only for a fresh window.
    m_deps.router.setSelected(request.tab);
    const bool fresh = m_slot->window() == nullptr;
    if (fresh) {
        // The previous window and its engine are gone: nothing reads the old bridge any more.
        m_bridge.reset();
        m_flow.reset();
        if (request.onboarding) {
            // readMissing is passed as a function the flow can call later, and its result now as
            // the starting state.
            m_flow = std::make_unique<OnboardingFlow>(
                OnboardingFlow::Dependencies { m_deps.mainQueue, m_deps.readMissing,
                    m_deps.requestAccess, [this] { m_slot->close(); } },
                request.page, m_deps.readMissing());
        }
        m_bridge = std::make_unique<GuideBridge>(m_deps.router, m_flow.get());
        m_bridge->onRelaunch = m_deps.relaunch;
        m_bridge->onReveal = m_deps.reveal;
    }
    // False also stands for an existing window brought forward, so the result tells only whether a
    // new one appeared.
    if (!m_slot->open())
        return false;
    // Also runs when an open onboarding window is brought forward, so start() can be called again
    // without a stop() in between.
    if (m_flow)
        m_flow->start();
    return fresh;
}

bool GuideWindow::isVisible() const
{
    return m_slot->isVisible();
}

QObject* GuideWindow::window() const
{
    return m_slot->window();
}

void GuideWindow::close()
{
    m_slot->close();
}

} // namespace wf

// The guide, the onboarding and the snippet editor rendered offscreen on every page, in all seven
// interface languages: no text may be cut off or run out of its control or the window. With
// WRENFOLD_TEST_PICTURES=DIR every page is also saved in English and German, light and dark, for
// a look by eye (the pictures in docs/windows come from here).
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/snippets/snippet_store.h"
#include "gui/app_window.h"
#include "gui/guide_window.h"
#include "gui/snippet_window.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QPointer>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace wf {
namespace {

using Missing = EventAccess::Missing;

// Handling an event can post new ones, such as a layout pass after a resize, so several rounds are
// run. This does not wait for timers that are not yet due.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Looks at the ancestors only: a flickable itself does not count as being inside one.
bool insideFlickable(const QQuickItem* item)
{
    for (const QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

// What does not fit on the window's current page, one line per fault.
std::vector<std::string> misfits(QQuickWindow& window)
{
    std::vector<std::string> faults;
    // The window in scene coordinates, the same system mapRectToScene() gives for the items.
    const QRectF bounds(0, 0, window.width(), window.height());
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        // Returning here leaves out the children as well, so pages that are hidden or fully
        // transparent are not judged.
        if (!item->isVisible() || item->opacity() == 0)
            return;
        // The types are matched by class name, as the Qt Quick classes behind them have no public
        // headers.
        const bool isText = item->inherits("QQuickText");
        const bool isControl = item->inherits("QQuickAbstractButton");
        // Empty texts take no part, but a button counts even without a text, as it may show only
        // an icon.
        if ((isText && !item->property("text").toString().isEmpty()) || isControl) {
            const QString what = QString::fromLatin1(item->metaObject()->className()) + " '"
                + item->property("text").toString().left(40) + "'";
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (isText && item->property("truncated").toBool())
                faults.push_back("cut off: " + what.toStdString());
            // One pixel is allowed for rounding: in a box 100 wide, content of 100.6 passes and
            // 101.5 is reported.
            if (isText && item->property("contentWidth").toReal() > item->width() + 1)
                faults.push_back("wider than its box: " + what.toStdString());
            // The implicit width is what the control needs for its content; a smaller actual width
            // means that its label is cramped.
            if (isControl && item->implicitWidth() > item->width() + 1)
                faults.push_back("squeezed: " + what.toStdString());
            // A layout that cannot give a control its width lets it run over its neighbours.
            if (QQuickItem* layout = item->parentItem();
                layout && layout->inherits("QQuickLayout")) {
                const QRectF room
                    = layout->mapRectToScene(QRectF(0, 0, layout->width(), layout->height()));
                // Only left and right are compared. In a layout spanning 20 to 220, a button from
                // 150 to 230 is reported, since 230 is more than 221.
                if (box.left() < room.left() - 1 || box.right() > room.right() + 1)
                    faults.push_back("wider than its layout: " + what.toStdString());
            }
            // Content in a flickable may run past the top or bottom, as it can be scrolled into
            // view. Running out at the sides is a fault there too.
            const bool scrolls = insideFlickable(item);
            if (box.left() < bounds.left() - 1 || box.right() > bounds.right() + 1
                || (!scrolls && (box.top() < -1 || box.bottom() > bounds.bottom() + 1)))
                faults.push_back("outside the window: " + what.toStdString());
        }
        // The walk goes on below texts and controls, so a button's own label is checked as well,
        // and one cause can give several lines.
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window.contentItem());
    return faults;
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 32));
    dark.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(42, 110, 200));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(75, 75, 80));
    dark.setColor(QPalette::Midlight, QColor(65, 65, 70));
    dark.setColor(QPalette::Mid, QColor(50, 50, 54));
    dark.setColor(QPalette::Dark, QColor(25, 25, 28));
    dark.setColor(QPalette::Shadow, QColor(0, 0, 0));
    return dark;
}

// Qt Quick takes its palette from the platform theme, which the offscreen platform keeps light:
// the dark pictures give the window the colours a dark desktop would.
void applyPalette(QQuickWindow& window, const QPalette& palette)
{
    // Pairs the names in the window's QML palette group with the widget palette's roles. A role
    // missing here would keep its light colour in the dark pictures.
    const std::pair<const char*, QPalette::ColorRole> roles[] = {
        { "window", QPalette::Window },
        { "windowText", QPalette::WindowText },
        { "base", QPalette::Base },
        { "alternateBase", QPalette::AlternateBase },
        { "text", QPalette::Text },
        { "button", QPalette::Button },
        { "buttonText", QPalette::ButtonText },
        { "highlight", QPalette::Highlight },
        { "highlightedText", QPalette::HighlightedText },
        { "placeholderText", QPalette::PlaceholderText },
        { "toolTipBase", QPalette::ToolTipBase },
        { "toolTipText", QPalette::ToolTipText },
        { "light", QPalette::Light },
        { "midlight", QPalette::Midlight },
        { "mid", QPalette::Mid },
        { "dark", QPalette::Dark },
        { "shadow", QPalette::Shadow },
    };
    for (const auto& [name, role] : roles)
        QQmlProperty(&window, QStringLiteral("palette.") + QLatin1String(name))
            .write(palette.color(role));
    // The items take the new colours through bindings and repaints, which must be done before the
    // picture is taken.
    settle();
}

// One page of a window: how to bring it up, and its name in the pictures.
struct Page {
    const char* name;
    // Brings the page up when called and returns its window, or null if there is none; the window
    // still belongs to the fixture.
    std::function<QQuickWindow*()> show;
};

class WindowsViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lookup is global, so it is kept here and put back in TearDown.
        m_savedLookup = L10n::lookup;
        L10n::setDefaults(&m_defaults);
        fillSnippets();
    }
    void TearDown() override
    {
        // The windows go first, while the lookup and the defaults their texts come from are still
        // in place.
        m_guide.reset();
        m_snippets.reset();
        L10n::setDefaults(nullptr);
        L10n::lookup = m_savedLookup;
    }

    // Covers a text of several lines, a placeholder, a long single line, and snippets both with
    // and without a folder.
    void fillSnippets()
    {
        auto put = [&](const char* title, const char* text, const char* folder) {
            Snippet snippet = m_store.add();
            snippet.title = title;
            snippet.text = text;
            snippet.folder = folder;
            m_store.update(snippet);
        };
        put("Signature", "Best regards,\nAda\n{{date}}", "");
        // The "snippets" page selects index 1, so the order of these calls decides which one it
        // shows.
        put("Meeting link", "https://meet.example.org/{{date}}", "Work");
        put("Address", "1 Example Road\nSpringfield", "Personal");
    }

    // Called again for each language; assigning the new windows destroys the previous ones, so no
    // text of the last language stays behind.
    void makeWindows()
    {
        // The guide asks for the missing permissions through the callback, so changing m_missing
        // is enough to change what it is told. The empty callbacks stand for actions these tests
        // do not need.
        m_guide = std::make_unique<GuideWindow>(GuideWindow::Dependencies {
            m_queue, m_router, m_texts, [this] { return m_missing; }, [] {}, [] {}, [] {} });
        m_snippets = std::make_unique<SnippetWindow>(m_store, m_texts);
    }

    // An open guide is reused in the mode it was opened in, so going from guide to onboarding
    // takes a close first. The result is null if the window is not a QQuickWindow, which the
    // callers assert against.
    QQuickWindow* guidePage(const GuideRequest& request)
    {
        m_guide->close();
        settle();
        m_guide->show(request);
        settle();
        return qobject_cast<QQuickWindow*>(m_guide->window());
    }

    std::vector<Page> pages()
    {
        // The inner lambda copies the page and the list, since it runs long after this call has
        // returned.
        auto onboarding = [this](OnboardingPage page, std::vector<Missing> missing) {
            return [this, page, missing] {
                // Set before the guide is shown, as the guide may ask while it builds the page.
                m_missing = missing;
                return guidePage({ GuideTab::overview, true, page });
            };
        };
        // The pages are meant to run in this order: both snippet pages use the same window, and
        // the failed import comes last so that its message is not in the first one's picture.
        return {
            { "guide-overview", [this] { return guidePage(GuideRules::guide()); } },
            { "guide-operations",
                [this] { return guidePage(GuideRules::guide(GuideTab::operations)); } },
            { "onboarding-welcome", onboarding(OnboardingPage::philosophy, {}) },
            { "onboarding-how", onboarding(OnboardingPage::how, {}) },
            { "onboarding-access-missing",
                onboarding(
                    OnboardingPage::allow, { Missing::inputMonitoring, Missing::postEvent }) },
            { "onboarding-access-ready", onboarding(OnboardingPage::allow, {}) },
            { "snippets",
                [this] {
                    m_guide->close();
                    m_snippets->editor().select(m_store.snippets()[1].id);
                    m_snippets->open();
                    settle();
                    return m_snippets->window();
                } },
            { "snippets-import-failed",
                [this] {
                    // No such file exists, so the import fails and the page shows the error.
                    m_snippets->editor().importFile("/nonexistent/snippets.json");
                    m_snippets->open();
                    settle();
                    return m_snippets->window();
                } },
        };
    }

    MemoryDefaults m_defaults;
    ManualMainQueue m_queue;
    GuideRouter m_router;
    WindowTexts m_texts;
    SnippetStore m_store { std::nullopt, m_queue };
    std::vector<Missing> m_missing;
    // Declared after the queue, the router, the texts and the store, so the windows are destroyed
    // before the things they refer to.
    std::unique_ptr<GuideWindow> m_guide;
    std::unique_ptr<SnippetWindow> m_snippets;
    L10n::LookupFunction m_savedLookup;
};

TEST_F(WindowsViewTest, EveryTextFitsOnEveryPageInEveryLanguage)
{
    for (const std::string_view language : L10n::languages()) {
        m_defaults.setValue(settings_key::appLanguage, std::string(language));
        // A language without a loaded table would not become the current one, and its pages would
        // be checked in the wrong language.
        ASSERT_EQ(L10n::currentLanguage(), language) << "its table did not load";
        makeWindows();
        for (const Page& page : pages()) {
            QQuickWindow* window = page.show();
            ASSERT_NE(window, nullptr) << page.name;
            // ADD_FAILURE does not stop the test, so one run lists the faults of all languages and
            // pages.
            for (const std::string& fault : misfits(*window))
                ADD_FAILURE() << language << " " << page.name << ": " << fault;
        }
    }
}

// The shell asks for the guide while it is open (the picker's help, the tray): the same window
// comes forward on the asked tab, in the mode it was opened in; the onboarding's last button
// closes it, and the next request makes a new one.
TEST_F(WindowsViewTest, AnOpenGuideIsReusedAndSwitchesItsTab)
{
    makeWindows();
    int closings = 0;
    m_guide->onClosed = [&] { ++closings; };
    m_missing = { Missing::postEvent };
    // show() answers true when it made a new window and false when it reused the open one.
    EXPECT_TRUE(m_guide->show(GuideRules::permissionPage()));
    // A QPointer turns null when its object is deleted, which lets the end of the test see that
    // the window is gone.
    QPointer<QObject> first = m_guide->window();
    EXPECT_FALSE(m_guide->show(GuideRules::guide(GuideTab::operations)));
    EXPECT_EQ(m_guide->window(), first.data());
    EXPECT_EQ(m_router.selected(), GuideTab::operations);
    // Found by its object name in the QML, so renaming it there breaks this lookup.
    auto* primary = first->findChild<QQuickItem*>(QStringLiteral("primaryButton"));
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->property("text").toString().toStdString(), L10n::lookup("alert.later"))
        << "still the onboarding, on its keyboard page, with a permission missing";

    // Emits the button's signal directly, so no mouse position or focus is involved.
    QMetaObject::invokeMethod(primary, "clicked");
    settle();
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(first.isNull()) << "the closed guide gives its memory back";
    EXPECT_TRUE(m_guide->show(GuideRules::guide()));
}

TEST_F(WindowsViewTest, PicturesOfEveryPage)
{
    const QByteArray dir = qgetenv("WRENFOLD_TEST_PICTURES");
    if (dir.isEmpty())
        GTEST_SKIP() << "set WRENFOLD_TEST_PICTURES=DIR to draw the windows for a look";
    for (const bool dark : { false, true }) {
        for (const char* language : { "en", "de" }) {
            m_defaults.setValue(settings_key::appLanguage, std::string(language));
            makeWindows();
            for (const Page& page : pages()) {
                QQuickWindow* window = page.show();
                ASSERT_NE(window, nullptr);
                // Applied after the page is up, because the guide has a new window for each page
                // and the colours are set on the window.
                if (dark)
                    applyPalette(*window, darkPalette());
                // For example "guide-overview-en-light.png". Page, language and shade are all in
                // the name, so no picture overwrites another.
                const QString name
                    = QStringLiteral("%1-%2-%3.png")
                          .arg(QLatin1String(page.name), QLatin1String(language),
                              dark ? QStringLiteral("dark") : QStringLiteral("light"));
                EXPECT_TRUE(
                    window->grabWindow().save(QDir(QString::fromLocal8Bit(dir)).filePath(name)));
            }
        }
    }
}

} // namespace
} // namespace wf

// A main of its own, because the platform and both styles have to be chosen before the application
// object exists.
int main(int argc, char** argv)
{
    // scripts/with-desktop exports the X11 platform; these tests want the offscreen one anyway.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The windows' Qt Quick Controls style, as the application chooses it (Fusion here).
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    wf::prepareWindowStyle();
    // Reads the platform from the environment, so the variables must be set by now.
    QApplication app(argc, argv);
    // Comes after QApplication, which has already taken its own options out of argc and argv.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The settings window rendered offscreen: every tab in every interface language, light and dark.
// The pictures are saved (into $WRENFOLD_PICTURES or the working folder's settings-pictures/) to
// be looked at; each is checked for text cut off or running out of its control, and the controls
// are driven with the keyboard to see the settings written and hand edits shown.

#include "core/base/notification_center.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/install/login_item.h"
#include "core/install/update_checking.h"
#include "core/ui/settings_window_model.h"
#include "gui/settings_window.h"
#include "platform/linux/desktop_applications.h"
#include "support/memory_defaults.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace wf::test {
namespace {

class StubLoginItem final : public LoginItemService {
public:
    bool enabled = true;
    bool isEnabled() const override { return enabled; }
    Result<void> registerItem() override
    {
        enabled = true;
        return {};
    }
    Result<void> unregisterItem() override
    {
        enabled = false;
        return {};
    }
};

class StubUpdates final : public UpdateChecking {
public:
    bool automatic = true;
    int checks = 0;
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override { automatic = on; }
    void checkForUpdates() override { ++checks; }
};

std::vector<DesktopApplication> someApplications()
{
    DesktopApplication firefox { "firefox-esr", "Firefox ESR", "firefox-esr", "Firefox-esr",
        "/usr/lib/firefox-esr/firefox-esr %u", false };
    DesktopApplication remmina { "org.remmina.Remmina", "Remmina Remote Desktop Client",
        "org.remmina.Remmina", "", "remmina %U", false };
    DesktopApplication gimp { "gimp", "GNU Image Manipulation Program", "gimp", "", "gimp-2.10 %U",
        false };
    return { firefox, remmina, gimp };
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(232, 232, 232);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 58, 62));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    p.setColor(QPalette::Light, QColor(80, 80, 84));
    p.setColor(QPalette::Midlight, QColor(66, 66, 70));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(20, 20, 22));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(130, 130, 130));
    return p;
}

// A fault that a picture of the window shows: text wider than its item or its control, or an
// item reaching out of the window's width.
struct Fault {
    QString what;
    QString text;
};

void collectFaults(QQuickItem* item, double windowWidth, std::vector<Fault>& out)
{
    if (!item->isVisible() || item->opacity() == 0 || item->width() <= 0)
        return;
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QString text = item->property("text").toString();
    if (item->inherits("QQuickText") && !text.isEmpty()) {
        const bool wraps = item->property("wrapMode").toInt() != 0;
        const bool elides = item->property("elide").toInt() != 0;
        // One line wider than its item and not cut on purpose; or a word too long to wrap.
        if (!elides && item->implicitWidth() > item->width() + 1 && !wraps)
            out.push_back({ QStringLiteral("text wider than its item"), text });
        if (wraps && item->property("contentWidth").toDouble() > item->width() + 1)
            out.push_back({ QStringLiteral("a word wider than its line"), text });
        if (elides && item->property("truncated").toBool() && item->objectName() == "rowText")
            out.push_back({ QStringLiteral("name cut off"), text });
    }
    // A control narrower than what it needs cuts its text (a button, a tab, a drop-down list).
    if (item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox")
        || item->inherits("QQuickSpinBox")) {
        if (!item->inherits("QQuickCheckBox") && !item->inherits("QQuickItemDelegate")
            && item->implicitWidth() > item->width() + 1)
            out.push_back({ QStringLiteral("control narrower than its content"),
                text.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : text });
    }
    // A drop-down list or a stepper lies within its row; once one was drawn over the rows below.
    if ((item->inherits("QQuickComboBox") || item->inherits("QQuickSpinBox")) && item->parentItem()
        && (item->y() < -1 || item->y() + item->height() > item->parentItem()->height() + 1))
        out.push_back({ QStringLiteral("control outside its row (at %1 of %2)")
                            .arg(item->y())
                            .arg(item->parentItem()->height()),
            QString::fromLatin1(item->metaObject()->className()) });
    // A text or a control reaching out of the window is cut by its edge.
    const bool textOrControl
        = (item->inherits("QQuickText") && !text.isEmpty()) || item->inherits("QQuickControl");
    if (textOrControl && (scene.left() < -1 || scene.right() > windowWidth + 1))
        out.push_back(
            { QStringLiteral("out of the window (%1 to %2)").arg(scene.left()).arg(scene.right()),
                text.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : text });
    for (QQuickItem* child : item->childItems())
        collectFaults(child, windowWidth, out);
}

QQuickItem* findNamed(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest()
    {
        m_savedLookup = L10n::lookup;
        L10n::setDefaults(&defaults);
        defaults.setValue(settings_key::appLanguage, std::string("en"));
        defaults.setValue(
            settings_key::extraIgnoredApps, std::string("Firefox-esr\norg.remmina.Remmina"));
        defaults.setValue(settings_key::holdDisabledApps, std::string("VirtualBox Machine"));
    }
    ~SettingsWindowTest() override
    {
        window.reset();
        L10n::setDefaults(nullptr);
        L10n::lookup = m_savedLookup;
        QGuiApplication::setPalette(QPalette());
    }

    QQuickWindow* open(SettingsTab tab)
    {
        QQuickWindow* shown = window->show(tab);
        EXPECT_NE(shown, nullptr);
        if (shown) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
        }
        QTest::qWait(30);
        return shown;
    }

    QString picturesFolder() const
    {
        const QString folder = qEnvironmentVariableIsSet("WRENFOLD_PICTURES")
            ? qEnvironmentVariable("WRENFOLD_PICTURES")
            : QDir::current().filePath(QStringLiteral("settings-pictures"));
        QDir().mkpath(folder);
        return folder;
    }

    // Renders the tab, saves the picture and gives the faults it shows.
    std::vector<Fault> shoot(SettingsTab tab, const QString& name)
    {
        QQuickWindow* shown = open(tab);
        if (!shown)
            return { { QStringLiteral("no window"), name } };
        const QImage image = shown->grabWindow();
        image.save(QDir(picturesFolder()).filePath(name + QStringLiteral(".png")));
        std::vector<Fault> faults;
        // The window's root item holds the tab bar too.
        collectFaults(shown->contentItem(), shown->width(), faults);
        return faults;
    }

    void press(
        QQuickWindow* target, int key, Qt::KeyboardModifiers modifiers = {}, quint32 scanCode = 0)
    {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, scanCode, 0, 0);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0);
        QGuiApplication::sendEvent(target, &down);
        QGuiApplication::sendEvent(target, &up);
        QTest::qWait(5);
    }

    // Moves the keyboard focus with Tab until `item` has it; the number of presses, or -1.
    int tabTo(QQuickWindow* target, QQuickItem* item)
    {
        int presses = 0;
        for (; presses < 80 && !item->hasActiveFocus(); ++presses)
            press(target, Qt::Key_Tab);
        return item->hasActiveFocus() ? presses : -1;
    }

    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    StubLoginItem loginItem;
    StubUpdates updates;
    SettingsRouter router;
    SettingsWindowModel model { { defaults, settings, &loginItem, &updates,
        [](const Hotkey&) { return true; } } };
    std::unique_ptr<SettingsWindow> window
        = std::make_unique<SettingsWindow>(model, router, someApplications);
    L10n::LookupFunction m_savedLookup;
};

TEST_F(SettingsWindowTest, EveryTabFitsInEveryLanguageLightAndDark)
{
    const auto run = [&](const QString& variant, const std::vector<std::string>& languages) {
        for (const std::string& language : languages) {
            defaults.setValue(settings_key::appLanguage, language);
            for (const SettingsTab tab : kSettingsTabs) {
                const QString name = QStringLiteral("settings-%1-%2-%3")
                                         .arg(QString::fromStdString(std::string(rawValue(tab))),
                                             QString::fromStdString(language), variant);
                for (const Fault& fault : shoot(tab, name))
                    ADD_FAILURE() << name.toStdString() << ": " << fault.what.toStdString() << ": "
                                  << fault.text.toStdString();
            }
        }
    };
    run(QStringLiteral("light"), L10n::languages());
    QGuiApplication::setPalette(darkPalette());
    run(QStringLiteral("dark"), { "en", "de" });
}

TEST_F(SettingsWindowTest, KeyboardEditsAreWrittenAtOnceAndHandEditsShowUp)
{
    QQuickWindow* shown = open(SettingsTab::general);
    ASSERT_NE(shown, nullptr);
    QQuickItem* persist = findNamed(shown->contentItem(), "persistHistory");
    ASSERT_NE(persist, nullptr);
    // The keyboard starts on the first control; the end-to-end test counts on nine presses of
    // Tab from there to this switch.
    EXPECT_EQ(tabTo(shown, persist), 9);
    press(shown, Qt::Key_Space);
    EXPECT_EQ(defaults.boolean(settings_key::persistHistory), true);

    auto* maxItems = findNamed(shown->contentItem(), "maxItems");
    ASSERT_NE(maxItems, nullptr);
    QQuickItem* spin = maxItems->property("spinBox").value<QQuickItem*>();
    EXPECT_EQ(tabTo(shown, spin), 1);
    press(shown, Qt::Key_Up);
    EXPECT_EQ(defaults.integer(settings_key::maxItems), 60);
    // Typed: select all, a number, Enter.
    QTest::keyClick(shown, Qt::Key_A, Qt::ControlModifier);
    for (const char digit : { '2', '0', '0' })
        QTest::keyClick(shown, digit);
    QTest::keyClick(shown, Qt::Key_Return);
    EXPECT_EQ(defaults.integer(settings_key::maxItems), 200);

    // An edit of the file while the window is open shows at once.
    defaults.setValue(settings_key::persistHistory, false);
    defaults.setValue(settings_key::maxItems, std::int64_t { 80 });
    QTest::qWait(10);
    EXPECT_FALSE(persist->property("checked").toBool());
    EXPECT_EQ(spin->property("value").toInt(), 80);

    // A language chosen relabels the open window.
    defaults.setValue(settings_key::appLanguage, std::string("de"));
    QTest::qWait(10);
    EXPECT_EQ(shown->title(), QString::fromStdString(L10n::lookup("settings.title")));
    EXPECT_NE(shown->title(), QStringLiteral("Wrenfold Settings"));
    EXPECT_EQ(persist->property("text").toString(),
        QString::fromStdString(L10n::lookup("settings.persist")));
    EXPECT_NE(
        persist->property("text").toString(), QStringLiteral("Keep the history after quitting"));
}

TEST_F(SettingsWindowTest, ClipboardKeepingIsOnUntilSwitchedOff)
{
    QQuickWindow* shown = open(SettingsTab::formats);
    ASSERT_NE(shown, nullptr);
    QQuickItem* keep = findNamed(shown->contentItem(), "keepClipboard");
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->property("checked").toBool());
    EXPECT_GT(tabTo(shown, keep), 0);
    press(shown, Qt::Key_Space);
    EXPECT_EQ(defaults.boolean(settings_key::keepClipboard), false);
    EXPECT_FALSE(settings.keepClipboard()) << "the application sees the change at once";
}

TEST_F(SettingsWindowTest, ReopeningAfterACloseShowsTheLastTab)
{
    QQuickWindow* first = open(SettingsTab::formats);
    ASSERT_NE(first, nullptr);
    press(first, Qt::Key_Tab, Qt::ControlModifier); // next tab
    EXPECT_EQ(router.selected(), SettingsTab::ignored);
    // Opened again soon after a close: the same window, not made again.
    window->slot().close();
    QTest::qWait(20);
    EXPECT_EQ(window->show(), first) << "kept for a while after the close";
    // Once that while has passed it is released, and made again on the next open.
    window->slot().setReleaseDelay(std::chrono::milliseconds(1));
    window->slot().close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->slot().window() == nullptr; }, 2000))
        << "released after the close";
    QQuickWindow* second = window->show();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(router.selected(), SettingsTab::ignored);
    EXPECT_EQ(findNamed(second->contentItem(), "tabs")->property("currentIndex"), 3);
}

TEST_F(SettingsWindowTest, RecorderTakesTheNextChordEscapeIncluded)
{
    QQuickWindow* shown = open(SettingsTab::shortcut);
    ASSERT_NE(shown, nullptr);
    QQuickItem* recorder = findNamed(shown->contentItem(), "recorder");
    ASSERT_NE(recorder, nullptr);
    ASSERT_GE(tabTo(shown, recorder), 0);
    press(shown, Qt::Key_Space);
    ASSERT_TRUE(model.recorder().recording());
    // Escape cancels the recording, not the window.
    press(shown, Qt::Key_Escape, {}, 9);
    EXPECT_FALSE(model.recorder().recording());
    EXPECT_TRUE(shown->isVisible());

    press(shown, Qt::Key_Space);
    press(shown, Qt::Key_Control, Qt::ControlModifier, 37);
    press(shown, Qt::Key_V, Qt::ControlModifier, 55); // reserved
    EXPECT_EQ(model.recorder().messageKey(), "settings.hotkey.reserved");
    press(shown, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, 65);
    EXPECT_EQ(settings.hotkey(), (Hotkey { 49, 0x900 }));
    EXPECT_EQ(recorder->property("text").toString(), QStringLiteral("Ctrl+Alt+Space"));
}

TEST_F(SettingsWindowTest, ChooserAddsAnInstalledApplicationByItsWindowClass)
{
    SettingsBridge& bridge = window->bridge();
    const QVariantList found = bridge.installedApps(QStringLiteral("image"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].toMap()[QStringLiteral("id")], QStringLiteral("Gimp-2.10"));
    bridge.addApp(QStringLiteral("extraIgnoredApps"), found[0].toMap()["id"].toString());
    // Rows are named after their desktop entries; an unknown class by itself.
    QStringList names;
    for (const QVariant& row : bridge.apps(QStringLiteral("extraIgnoredApps")))
        names << row.toMap()[QStringLiteral("name")].toString();
    EXPECT_EQ(names,
        (QStringList {
            "Firefox ESR", "GNU Image Manipulation Program", "Remmina Remote Desktop Client" }));
    const QVariantList other = bridge.apps(QStringLiteral("holdDisabledApps"));
    ASSERT_EQ(other.size(), 2);
    EXPECT_EQ(other[0].toMap()[QStringLiteral("name")], QStringLiteral("Machine"));
}

} // namespace
} // namespace wf::test

namespace wf::test {
namespace {

QObject* findObject(QObject* root, const QString& name)
{
    return root->findChild<QObject*>(name);
}

TEST_F(SettingsWindowTest, ChooserFiltersAddsWithEnterAndEscapeClosesOnlyIt)
{
    QQuickWindow* shown = open(SettingsTab::ignored);
    ASSERT_NE(shown, nullptr);
    QObject* add = findObject(shown, QStringLiteral("add-holdDisabledApps"));
    QObject* chooser = findObject(shown, QStringLiteral("chooser-holdDisabledApps"));
    ASSERT_TRUE(add && chooser);

    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->property("opened").toBool(); }, 2000));
    // Escape closes the chooser, not the window.
    press(shown, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->property("visible").toBool(); }, 2000));
    EXPECT_TRUE(shown->isVisible());

    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->property("opened").toBool(); }, 2000));
    for (const char letter : { 'r', 'e', 'm' })
        QTest::keyClick(shown, letter);
    QTest::keyClick(shown, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->property("visible").toBool(); }, 2000));
    EXPECT_EQ(defaults.string(settings_key::holdDisabledApps),
        "Machine\nVirtualBox\norg.remmina.Remmina");
}

} // namespace
} // namespace wf::test

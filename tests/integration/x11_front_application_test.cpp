// The front application on a real X server with openbox managing the windows.
#include "integration/desktop_support.h"
#include "integration/probe_window.h"
#include "platform/linux/x11_front_application.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace wf {
using test::ProbeWindow;
namespace {

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

struct NameCase {
    const char* wmClass;
    std::optional<std::string> expected;
};

TEST(DesktopEntryNamesTest, FindsTheEntryOfAWindowClass)
{
    QTemporaryDir home, system;
    const QString homeApps = home.path() + "/applications/";
    const QString systemApps = system.path() + "/applications/";
    writeFile(systemApps + "org.example.Vault.desktop",
        "[Desktop Entry]\nType=Application\nName=Vault\nName[de]=Tresor\n");
    writeFile(systemApps + "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Plain\\sEditor\nStartupWMClass=Ed-Main\n"
        "[Desktop Action new]\nName=New Window\n");
    writeFile(systemApps + "kde/tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\n");
    writeFile(systemApps + "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n");
    // The user's own entry hides the system one of the same name.
    writeFile(
        homeApps + "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    writeFile(systemApps + "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");

    DesktopEntryNames names({ home.path().toStdString(), system.path().toStdString() }, "de_AT");
    const std::vector<NameCase> cases {
        { "ed-main", "Plain Editor" }, // StartupWMClass, without regard to case
        { "Vault", "Tresor" }, // last part of a reverse-domain file name; Name[de] for de_AT
        { "org.example.vault", "Tresor" },
        { "kde-tool", "Tool" }, // desktop file ID of a subfolder entry
        { "gone", std::nullopt }, // hidden by the user
        { "link", std::nullopt }, // not an application
        { "editor-x", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(names.nameForClass(c.wmClass), c.expected) << c.wmClass;
}

class X11FrontApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!test::desktopApp(&why))
            GTEST_SKIP() << why;
        writeFile(data.path() + "/applications/org.example.ProbeAlpha.desktop",
            "[Desktop Entry]\nType=Application\nName=Probe Alpha\nStartupWMClass=probe-alpha\n");
    }
    QTemporaryDir data;
};

TEST_F(X11FrontApplicationTest, FollowsTheActiveWindow)
{
    X11FrontApplication front(DesktopEntryNames({ data.path().toStdString() }, "C"));
    ASSERT_TRUE(front.isConnected());
    int changes = 0;
    front.changed.connect([&] { ++changes; });
    using FrontApp = X11FrontApplication::FrontApp;
    auto isFront = [&](const char* bundleID) {
        return test::waitUntil([&] {
            const auto app = front.current();
            return app && app->bundleID == bundleID;
        });
    };

    ProbeWindow alpha("probe-alpha", "ProbeAlpha");
    if (!isFront("ProbeAlpha")) {
        // Nothing ever set _NET_ACTIVE_WINDOW: no window manager is running.
        if (!front.current())
            GTEST_SKIP() << "no window manager publishes _NET_ACTIVE_WINDOW";
        FAIL() << "front: " << front.current()->bundleID.value_or("(none)");
    }
    // Named by the desktop entry whose StartupWMClass is the instance part.
    EXPECT_EQ(front.current(), (FrontApp { "ProbeAlpha", "Probe Alpha" }));

    ProbeWindow beta("probe", "ProbeBeta");
    ASSERT_TRUE(isFront("ProbeBeta"));
    EXPECT_EQ(front.current(), (FrontApp { "ProbeBeta", "ProbeBeta" })); // no entry: the class

    alpha.activate();
    ASSERT_TRUE(isFront("ProbeAlpha"));
    EXPECT_GE(changes, 3);

    // The key tap reads the identifier from its own thread.
    auto fromOtherThread = std::async(std::launch::async, [&] { return front.cachedBundleID(); });
    EXPECT_EQ(fromOtherThread.get(), "ProbeAlpha");
}

} // namespace
} // namespace wf

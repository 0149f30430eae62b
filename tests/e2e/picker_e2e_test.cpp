// The picker used as a user uses it, on a virtual desktop (scripts/with-desktop: Xvfb with
// openbox, a session bus): another application's window has the focus, `wrenfold show` opens
// the picker, keys typed through XTEST choose, and the other window receives the paste while it
// stays the active window all along.
#include "wait_until.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

using wf::e2e::waitUntil;

QByteArray runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// The window the window manager reports as active, or 0.
unsigned long activeWindow()
{
    const QByteArray out = runTool("xprop", { "-root", "_NET_ACTIVE_WINDOW" });
    const int at = out.indexOf("# ");
    return at < 0 ? 0 : out.mid(at + 2).trimmed().toULong(nullptr, 16);
}

// The picker's X window while it is shown, or 0.
unsigned long pickerWindow()
{
    return runTool("xdotool", { "search", "--onlyvisible", "--name", "^Wrenfold picker$" })
        .trimmed()
        .split('\n')
        .value(0)
        .toULong();
}

bool pickerShown()
{
    return pickerWindow() != 0;
}

void keys(const QStringList& names)
{
    for (const QString& name : names) {
        runTool("xdotool", { "key", "--clearmodifiers", name });
        QThread::msleep(40);
    }
}

void type(const QString& text)
{
    runTool("xdotool", { "type", "--delay", "30", text });
    QThread::msleep(60);
}

// The window a user pastes into (tests/support/wrenfold_test_target.cpp).
class Target {
public:
    Target()
    {
        m_process.start(QStringLiteral(WRENFOLD_TEST_TARGET), QStringList {});
        waitUntil([&] {
            read();
            return m_window != 0;
        });
    }
    ~Target()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    unsigned long window() const { return m_window; }
    QString text()
    {
        read();
        return m_text;
    }
    // Empties the text area (through the keyboard, as a user would).
    void clear()
    {
        keys({ "ctrl+a", "BackSpace" });
        waitUntil([&] { return text().isEmpty(); }, 3s);
    }

private:
    void read()
    {
        m_process.waitForReadyRead(20);
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("window "))
                m_window = line.mid(7).toULong();
            else if (line.startsWith("text"))
                m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
        }
    }

    QProcess m_process;
    unsigned long m_window = 0;
    QString m_text;
};

class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display (run through scripts/with-desktop)";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run through scripts/with-desktop)";
        if (runTool("sh", { "-c", "command -v xdotool" }).isEmpty())
            GTEST_SKIP() << "xdotool is not installed (scripts/setup)";
        ASSERT_TRUE(m_home.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        m_env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_env.insert("LANGUAGE", "en");
        m_env.insert("LC_ALL", "C.UTF-8");
        ASSERT_EQ(run({ "get" }), 3) << "another Wrenfold is running on this bus";
        // Not a first run: the onboarding window would stand between the keyboard and the
        // target window.
        QDir().mkpath(m_home.filePath("config/app.wrenfold.Wrenfold"));
        QFile defaults(m_home.filePath("config/app.wrenfold.Wrenfold/defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(R"({"guideShown": true})");
        defaults.close();
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(m_env);
        m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app->start(QStringLiteral(WRENFOLD_BINARY), QStringList {});
        ASSERT_TRUE(m_app->waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return run({ "history" }) == 0; }));
    }

    void TearDown() override
    {
        endCopier();
        if (m_app && m_app->state() != QProcess::NotRunning) {
            run({ "quit" });
            if (!m_app->waitForFinished(10000))
                m_app->kill();
        }
    }

    int run(const QStringList& args, QByteArray* out = nullptr)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(WRENFOLD_BINARY), args);
        if (!process.waitForFinished(40000))
            return -1;
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode();
    }

    QStringList historyTexts()
    {
        QByteArray out;
        run({ "history", "--json" }, &out);
        QStringList texts;
        for (const QJsonValue& v : QJsonDocument::fromJson(out).array())
            texts << v.toObject()["text"].toString();
        return texts;
    }

    // Another program copies `text` (the test copier owns the clipboard until the next copy);
    // waits until it is recorded.
    void copy(const QString& text)
    {
        auto copier = std::make_unique<QProcess>();
        copier->start(QStringLiteral(WRENFOLD_TEST_COPIER),
            { "--text", "UTF8_STRING", text, "--text", "text/plain", text });
        ASSERT_TRUE(copier->waitForReadyRead(5000));
        ASSERT_TRUE(waitUntil([&] { return historyTexts().value(0) == text; }))
            << text.toStdString();
        endCopier();
        m_copier = std::move(copier);
    }

    void endCopier()
    {
        if (!m_copier)
            return;
        m_copier->terminate();
        m_copier->waitForFinished(2000);
        m_copier.reset();
    }

    void openPicker()
    {
        ASSERT_EQ(run({ "show" }), 0);
        ASSERT_TRUE(waitUntil(pickerShown, 5s)) << "the picker did not appear";
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<QProcess> m_copier;
};

// The settings window records the hotkey in another process, which writes it to the settings
// file: the application grabs the new combination without being told otherwise.
TEST_F(PickerTest, AHotkeyWrittenToTheSettingsFileByAnotherProgramOpensThePicker)
{
    keys({ "ctrl+alt+space" });
    QThread::msleep(300);
    ASSERT_FALSE(pickerShown()) << "no hotkey is set yet";
    // Ctrl+Alt+Space (Space is key code 49; Command 0x100 and Option 0x800).
    const QByteArray hotkey = QByteArray(R"({"keyCode":49,"modifiers":2304})").toBase64();
    QSaveFile defaults(m_home.filePath("config/app.wrenfold.Wrenfold/defaults.json"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"guideShown": true, "openHotkey": {"$data": ")" + hotkey + R"("}})");
    ASSERT_TRUE(defaults.commit());
    EXPECT_TRUE(waitUntil(
        [] {
            keys({ "ctrl+alt+space" });
            return waitUntil(pickerShown, 500ms);
        },
        5s))
        << "the application did not grab the hotkey written to the file";
}

TEST_F(PickerTest, ChoosesPastesIntoTheActiveWindowWhichStaysActive)
{
    for (const char* text : { "alpha one", "bravo two", "charlie three", "delta four" })
        copy(QString::fromUtf8(text));
    Target target;
    ASSERT_NE(target.window(), 0U);
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target.window(); }))
        << "the target window never became active";

    // Search an older entry and choose it: exactly its text arrives.
    openPicker();
    EXPECT_EQ(activeWindow(), target.window()) << "the picker took the active window";
    type("bravo");
    keys({ "Return" });
    EXPECT_TRUE(waitUntil([&] { return target.text() == "bravo two"; }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(activeWindow(), target.window());

    // Three entries marked with Tab are pasted joined, in marking order, and recorded.
    target.clear();
    const QStringList top = historyTexts().mid(0, 3);
    openPicker();
    keys({ "Tab", "Tab", "Tab", "Return" });
    const QString joined = top.join('\n');
    EXPECT_TRUE(waitUntil([&] { return target.text() == joined; }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_EQ(historyTexts().value(0), joined);

    // Alt+Return offers the transforms; Return pastes the first one's result, recorded too.
    target.clear();
    openPicker();
    type("delta");
    keys({ "alt+Return" });
    QThread::msleep(100);
    keys({ "Return" });
    EXPECT_TRUE(waitUntil([&] { return !target.text().isEmpty(); }, 5s));
    EXPECT_NE(target.text(), "delta four");
    EXPECT_EQ(historyTexts().value(0), target.text()) << "a transform result is recorded";
    EXPECT_EQ(activeWindow(), target.window());
}

// While another program holds the keyboard, the picker cannot be a popup with a grab: after the
// retry it opens as an ordinary window that the window manager activates, and a choice gives the
// focus back to the window the user worked in before the paste arrives.
TEST_F(PickerTest, WithTheKeyboardHeldElsewhereItOpensAsAWindowAndStillPastesIntoTheTarget)
{
    copy("older entry");
    copy("newest entry");
    Target target;
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target.window(); }));

    QProcess grabber;
    grabber.start(QStringLiteral(WRENFOLD_TEST_GRABBER), QStringList {});
    ASSERT_TRUE(grabber.waitForReadyRead(5000));
    ASSERT_EQ(grabber.readLine().trimmed(), "grabbed");

    ASSERT_EQ(run({ "show" }), 0);
    ASSERT_TRUE(waitUntil(pickerShown, 5s)) << "the picker did not appear";
    EXPECT_TRUE(waitUntil([] { return activeWindow() == pickerWindow(); }, 3s))
        << "the fallback window was not activated";

    // The other program is done; the keys now go to the focused picker.
    grabber.write("\n");
    ASSERT_TRUE(grabber.waitForReadyRead(5000));
    ASSERT_EQ(grabber.readLine().trimmed(), "released");
    type("older");
    keys({ "Return" });
    EXPECT_TRUE(waitUntil([&] { return target.text() == "older entry"; }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_FALSE(pickerShown());
    EXPECT_EQ(activeWindow(), target.window());
    grabber.closeWriteChannel();
    grabber.waitForFinished(3000);

    // With the keyboard free again, the next opening is a popup once more: the target stays
    // active while it is shown.
    target.clear();
    openPicker();
    EXPECT_EQ(activeWindow(), target.window());
    keys({ "Escape" });
    EXPECT_TRUE(waitUntil([] { return !pickerShown(); }, 3s));
}

// A hold of Ctrl+V opens the picker while the key tap still holds the keyboard, for as long as
// the user keeps the keys down: the picker stays a popup and takes the keyboard once they are
// let go (it does not fall back to an activated window), and the target stays active.
TEST_F(PickerTest, AHeldPasteChordOpensItAsAPopupHoweverLongItIsHeld)
{
    copy("first copied");
    copy("second copied");
    Target target;
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target.window(); }));
    QThread::msleep(1500); // the permission gate has started the key tap

    runTool("xdotool", { "keydown", "ctrl+v" });
    EXPECT_TRUE(waitUntil(pickerShown, 3s)) << "the hold did not open the picker";
    QThread::msleep(1000);
    EXPECT_EQ(activeWindow(), target.window()) << "the picker took the active window";
    runTool("xdotool", { "keyup", "v", "keyup", "ctrl" });
    QThread::msleep(300);
    EXPECT_EQ(activeWindow(), target.window());
    keys({ "Down", "Return" });
    EXPECT_TRUE(waitUntil([&] { return target.text() == "first copied"; }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_EQ(activeWindow(), target.window());
}

// The keyboard layout for one test: a compose key on the right Alt key, later a dead-key
// layout; the plain US layout again at the end, whatever happened.
class KeyboardLayout {
public:
    KeyboardLayout() { set({ "-layout", "us", "-variant", "", "-option", "compose:ralt" }); }
    ~KeyboardLayout() { set({ "-layout", "us", "-variant", "", "-option", "" }); }
    void set(const QStringList& args) { runTool("setxkbmap", args); }
};

// Typing through the input context: the X focus stays in the target window, and yet a compose
// sequence and a dead key reach the search field as the characters they make (not as "'e").
TEST_F(PickerTest, ComposeSequencesAndDeadKeysTypeIntoTheSearch)
{
    if (runTool("sh", { "-c", "command -v setxkbmap" }).isEmpty())
        GTEST_SKIP() << "setxkbmap is not installed (scripts/setup)";
    KeyboardLayout layout;
    // Only "é" finds the first, only "ï" the second; the last is what an empty search pastes.
    for (const char* text : { "café noir", "cafe plain", "naïve", "zzz" })
        copy(QString::fromUtf8(text));
    Target target;
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target.window(); }));

    openPicker();
    keys({ "Multi_key", "apostrophe", "e" });
    keys({ "Return" });
    EXPECT_TRUE(waitUntil([&] { return target.text() == QString::fromUtf8("café noir"); }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_EQ(activeWindow(), target.window());

    target.clear();
    layout.set({ "-layout", "us", "-variant", "intl", "-option", "" });
    openPicker();
    keys({ "dead_diaeresis", "i" });
    keys({ "Return" });
    EXPECT_TRUE(waitUntil([&] { return target.text() == QString::fromUtf8("naïve"); }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_EQ(activeWindow(), target.window());
}

TEST_F(PickerTest, SnippetsExpandAndEscapeOrAClickOutsidePasteNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("snippets.json");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(R"({"version":1,"snippets":[
            {"id":"8F2C7B8E-2F43-4C4B-9B7E-1D2A3B4C5D6E","title":"Dated","text":"Seen {{date}}","folder":""}]})");
    }
    ASSERT_EQ(run({ "snippets", "import", file }), 0);
    copy("echo");
    const int entries = historyTexts().size();
    Target target;
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == target.window(); }));

    openPicker();
    type("/dated");
    keys({ "Return" });
    const QString expected = "Seen " + QDate::currentDate().toString(Qt::ISODate);
    EXPECT_TRUE(waitUntil([&] { return target.text() == expected; }, 5s))
        << "target holds: " << target.text().toStdString();
    EXPECT_EQ(historyTexts().size(), entries) << "a snippet is not recorded";

    target.clear();
    openPicker();
    keys({ "Escape" });
    EXPECT_TRUE(waitUntil([] { return !pickerShown(); }, 3s));
    QThread::msleep(300);
    EXPECT_EQ(target.text(), "");

    runTool("xdotool", { "mousemove", "700", "500" });
    openPicker();
    runTool("xdotool", { "mousemove", "30", "30", "click", "1" });
    EXPECT_TRUE(waitUntil([] { return !pickerShown(); }, 3s)) << "a click outside closes it";
    QThread::msleep(300);
    EXPECT_EQ(target.text(), "");
    EXPECT_EQ(activeWindow(), target.window());

    // The toggle closes an open picker and opens a closed one.
    ASSERT_EQ(run({ "toggle" }), 0);
    EXPECT_TRUE(waitUntil(pickerShown, 3s));
    ASSERT_EQ(run({ "toggle" }), 0);
    EXPECT_TRUE(waitUntil([] { return !pickerShown(); }, 3s));
}

} // namespace

// The built `wrenfold` program on a virtual desktop (scripts/with-desktop: Xvfb with openbox, a
// private session bus, an unlocked keyring), driven as a user would: other programs copy (the
// test copier, which owns the clipboard with exactly the targets given), and the command line
// reads the history back. Every test has its own configuration and data folders.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits until `done` holds, checking every 20 ms, for at most `timeout`.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A copying application: owns the clipboard with the given targets until another program takes
// it (the next copy) or the test ends.
class Copier {
public:
    explicit Copier(const QStringList& targetArgs)
    {
        m_process.start(QStringLiteral(WRENFOLD_TEST_COPIER), targetArgs);
        m_ready = m_process.waitForReadyRead(5000) && m_process.readLine().startsWith("ready");
    }
    ~Copier()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(2000))
            m_process.kill();
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

class WrenfoldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no X display (run through scripts/with-desktop)";
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run through scripts/with-desktop)";
        ASSERT_TRUE(m_home.isValid());
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        m_env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        m_env.insert("LANGUAGE", "en");
        m_env.insert("LC_ALL", "C.UTF-8");
        ASSERT_EQ(run({ "get" }).exitCode, 3) << "another Wrenfold is running on this bus";
    }

    void TearDown() override
    {
        if (m_app && m_app->state() != QProcess::NotRunning) {
            run({ "quit" });
            if (!m_app->waitForFinished(10000))
                m_app->kill();
        }
    }

    QString configFile() const
    {
        return m_home.filePath("config/app.wrenfold.Wrenfold/defaults.json");
    }
    QString historyFile() const
    {
        return m_home.filePath("data/app.wrenfold.Wrenfold/history.bin");
    }

    void writeDefaults(const QByteArray& json)
    {
        QDir().mkpath(QFileInfo(configFile()).path());
        QFile file(configFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    Outcome run(const QStringList& args, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(QStringLiteral(WRENFOLD_BINARY), args);
        process.write(input);
        process.closeWriteChannel();
        Outcome result;
        if (!process.waitForFinished(40000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Starts the application and waits until it answers on the bus.
    void startApp()
    {
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(m_env);
        m_app->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app->start(QStringLiteral(WRENFOLD_BINARY), QStringList {});
        ASSERT_TRUE(m_app->waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return run({ "history" }).exitCode == 0; }))
            << "Wrenfold did not come up";
    }

    QJsonArray history(const QStringList& extra = {})
    {
        const Outcome r = run(QStringList { "history", "--json" } + extra);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }

    // The entry whose preview or text is `needle`, waiting up to 10 s for it.
    std::optional<QJsonObject> waitForEntry(const std::function<bool(const QJsonObject&)>& match)
    {
        std::optional<QJsonObject> found;
        waitUntil([&] {
            for (const QJsonValue& v : history()) {
                if (match(v.toObject())) {
                    found = v.toObject();
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::optional<QJsonObject> waitForText(const QString& text)
    {
        return waitForEntry([&](const QJsonObject& e) { return e["text"].toString() == text; });
    }

    // Copies `text` as plain text and waits until it is the newest entry: everything copied
    // before has been looked at by then.
    void copyAndAwait(const QString& text)
    {
        Copier copier({ "--text", "UTF8_STRING", text, "--text", "text/plain", text });
        ASSERT_TRUE(copier.ready());
        ASSERT_TRUE(waitForEntry([&](const QJsonObject& e) {
            return e["text"].toString() == text;
        })) << text.toStdString()
            << " never reached the history";
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_app;
};

QByteArray pngBytes()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct KindCase {
    const char* name;
    // The copier's targets, given as files so that any bytes can be offered.
    std::vector<std::pair<QString, QByteArray>> targets;
    QString kind;
    std::optional<QString> text; // nullopt: the entry has no "text"
};

TEST_F(WrenfoldTest, RecordsEveryKindOfCopyWithTheRightFields)
{
    startApp();
    QTemporaryDir files;
    const QString doc = files.filePath("report one.txt");
    const std::vector<KindCase> cases {
        { "plain text", { { "UTF8_STRING", "two\nlines\n" } }, "text", "two\nlines\n" },
        { "styled text",
            { { "text/rtf", "{\\rtf1\\ansi {\\b bold} words}" }, { "text/plain", "bold words" } },
            "rich", "bold words" },
        { "image", { { "image/png", pngBytes() } }, "image", std::nullopt },
        { "files", { { "text/uri-list", QUrl::fromLocalFile(doc).toEncoded() + "\r\n" } }, "files",
            doc },
        { "pdf alone", { { "application/pdf", "%PDF-1.4\n%%EOF\n" } }, "pdf", std::nullopt },
        { "web address", { { "text/uri-list", "https://example.org/a?b=1\r\n" } }, "url",
            "https://example.org/a?b=1" },
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args;
        std::vector<std::unique_ptr<QFile>> keep;
        for (const auto& [target, bytes] : c.targets) {
            keep.push_back(std::make_unique<QFile>(files.filePath(QString::number(keep.size()))));
            ASSERT_TRUE(keep.back()->open(QIODevice::WriteOnly));
            keep.back()->write(bytes);
            keep.back()->close();
            args << "--file" << target << keep.back()->fileName();
        }
        const int before = history().size();
        Copier copier(args);
        ASSERT_TRUE(copier.ready());
        ASSERT_TRUE(waitUntil([&] { return history().size() == before + 1; }));
        const QJsonObject top = history().first().toObject();
        EXPECT_EQ(top["kind"].toString(), c.kind);
        EXPECT_EQ(top.contains("text"), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(top["text"].toString(), *c.text);
        }
        EXPECT_FALSE(top["preview"].toString().isEmpty());
        EXPECT_FALSE(top["preview"].toString().contains('\n'));
        EXPECT_EQ(top["pinned"], QJsonValue(false));
        EXPECT_EQ(top["sensitive"], QJsonValue(QJsonValue::Null));
        EXPECT_EQ(top["expires"], QJsonValue(false));
        EXPECT_TRUE(top["source"].isNull() || top["source"].isString());
        EXPECT_EQ(QUuid::fromString(top["id"].toString()).isNull(), false);
    }

    // `get` hands out the newest text exactly, without a newline of its own; images and PDFs
    // are skipped.
    const Outcome get = run({ "get", "2" });
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, QUrl::fromLocalFile(doc).toLocalFile().toUtf8());
    EXPECT_EQ(run({ "get", "4" }).out, "two\nlines\n");
    EXPECT_EQ(run({ "get", "5" }).exitCode, 1) << "only four entries have text";
    EXPECT_EQ(run({ "get", "0" }).exitCode, 1);
}

TEST_F(WrenfoldTest, CopiesMarkedAsSecretByTheirSourceAreNotRecorded)
{
    startApp();
    copyAndAwait("before");
    for (const QStringList& marker : {
             QStringList { "--text", "x-kde-passwordManagerHint", "secret" },
             QStringList { "--text", "org.nspasteboard.ConcealedType", "" },
             QStringList { "--text", "org.nspasteboard.TransientType", "" },
         }) {
        SCOPED_TRACE(marker[1].toStdString());
        Copier copier(QStringList { "--text", "UTF8_STRING", "hunter2-" + marker[1] } + marker);
        ASSERT_TRUE(copier.ready());
        copyAndAwait("after " + marker[1]);
        const QByteArray all = run({ "history", "--json" }).out;
        EXPECT_FALSE(all.contains("hunter2")) << all.toStdString();
    }
}

TEST_F(WrenfoldTest, SecretsAreMaskedAndNeverHandedOut)
{
    startApp();
    const QString secret = "ghp_Zk3v9QpL2mX8rT4wY6bN1cD5fG7hJ0aS2eR4";
    copyAndAwait("ordinary text");
    {
        Copier copier({ "--text", "UTF8_STRING", secret });
        ASSERT_TRUE(copier.ready());
        const auto entry = waitForEntry(
            [](const QJsonObject& e) { return e["sensitive"].toString() == "apiKey"; });
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->contains("text"));
        EXPECT_EQ((*entry)["kind"].toString(), "text");
        EXPECT_TRUE((*entry)["preview"].toString().contains(QChar(0x2022))) << "not masked";
    }
    for (const QStringList& args : {
             QStringList { "history", "--json" },
             QStringList { "history" },
             QStringList { "history", "--json", "--filter", "Zk3v" },
             QStringList { "search", "Zk3v9", "--json" },
             QStringList { "get" },
             QStringList { "get", "1" },
         }) {
        const Outcome r = run(args);
        EXPECT_FALSE(r.out.contains(secret.mid(8, 16).toUtf8())) << args.join(' ').toStdString();
    }
    EXPECT_EQ(run({ "get" }).out, "ordinary text") << "get skips the secret";
    EXPECT_EQ(run({ "search", "Zk3v9" }).out, "");
    EXPECT_EQ(run({ "search", "ORDINARY" }).out, "ordinary text\n");
    EXPECT_EQ(run({ "search", "ordinary", "--json" }).out, "[\"ordinary text\"]\n");
}

TEST_F(WrenfoldTest, PauseResumeAndClear)
{
    startApp();
    copyAndAwait("first");
    ASSERT_EQ(run({ "pause" }).exitCode, 0);
    {
        Copier copier({ "--text", "UTF8_STRING", "while paused" });
        ASSERT_TRUE(copier.ready());
        // Nothing shows that a paused application looked at the change; give it two poll ticks.
        QThread::msleep(500);
    }
    ASSERT_EQ(run({ "resume" }).exitCode, 0);
    copyAndAwait("after resume");
    QStringList texts;
    for (const QJsonValue& v : history())
        texts << v.toObject()["text"].toString();
    EXPECT_EQ(texts, (QStringList { "after resume", "first" }));

    // A timed pause holds back copies as well.
    ASSERT_EQ(run({ "pause", "5" }).exitCode, 0);
    {
        Copier copier({ "--text", "UTF8_STRING", "during timed pause" });
        ASSERT_TRUE(copier.ready());
        QThread::msleep(500);
    }
    ASSERT_EQ(run({ "resume" }).exitCode, 0);
    copyAndAwait("last");
    EXPECT_EQ(history().size(), 3);

    for (const QString bad : { "0", "-3", "1.5", "x" })
        EXPECT_EQ(run({ "pause", bad }).exitCode, 2) << bad.toStdString();

    ASSERT_EQ(run({ "clear" }).exitCode, 0);
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(run({ "get" }).exitCode, 1);
}

TEST_F(WrenfoldTest, EveryKindOfExitFlushesAndARestartRestores)
{
    writeDefaults(R"({"persistHistory": true})");
    struct Ending {
        const char* name;
        std::function<void(QProcess&)> end;
    };
    const std::vector<Ending> endings {
        { "quit command",
            [&](QProcess&) {
                const Outcome r = run({ "quit" });
                EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            } },
        { "SIGTERM", [](QProcess& app) { ::kill(static_cast<pid_t>(app.processId()), SIGTERM); } },
        { "SIGINT", [](QProcess& app) { ::kill(static_cast<pid_t>(app.processId()), SIGINT); } },
        { "SIGHUP", [](QProcess& app) { ::kill(static_cast<pid_t>(app.processId()), SIGHUP); } },
    };
    QStringList copied;
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        startApp();
        for (const QString& text : copied)
            EXPECT_TRUE(waitForText(text)) << text.toStdString() << " was not restored";
        // Ended well within the 2 s the debounced save waits: only the flush at exit saves it.
        const QString text = QString("kept through %1").arg(ending.name);
        copyAndAwait(text);
        copied << text;
        ending.end(*m_app);
        ASSERT_TRUE(m_app->waitForFinished(15000));
        EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app->exitCode(), 0);
        EXPECT_TRUE(QFileInfo::exists(historyFile()));
    }
    startApp();
    QStringList restored;
    for (const QJsonValue& v : history())
        restored.prepend(v.toObject()["text"].toString());
    EXPECT_EQ(restored, copied);
}

TEST_F(WrenfoldTest, ASecondInstanceSaysSoAndLeavesTheFirstRunning)
{
    startApp();
    copyAndAwait("still here");
    const Outcome second = run({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.out.contains("already running")) << second.out.toStdString();
    EXPECT_EQ(m_app->state(), QProcess::Running);
    EXPECT_EQ(run({ "get" }).out, "still here");
}

TEST_F(WrenfoldTest, SnippetsImportListExportAndExpand)
{
    startApp();
    QTemporaryDir dir;
    const QString in = dir.filePath("in.json");
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":1,"snippets":[
            {"id":"6F2C7B8E-2F43-4C4B-9B7E-1D2A3B4C5D6E","title":"Mail","text":"Hi {{clipboard}}!","folder":"Work"},
            {"id":"7F2C7B8E-2F43-4C4B-9B7E-1D2A3B4C5D6E","title":"Sign","text":"Regards","folder":""}]})");
    }
    Outcome r = run({ "snippets", "import", in });
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2 snippets imported.\n");
    r = run({ "snippets", "import", in });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "No new snippets: all of them are already here.\n");

    const QString junk = dir.filePath("junk.json");
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"version\":2}");
    }
    for (const QString& bad : { junk, dir.filePath("missing.json") }) {
        r = run({ "snippets", "import", bad });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("Only Wrenfold snippet files")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }

    EXPECT_EQ(run({ "snippets", "list" }).out, "Work / Mail\nSign\n");
    const QJsonArray list
        = QJsonDocument::fromJson(run({ "snippets", "list", "--json" }).out).array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject()["text"].toString(), "Hi {{clipboard}}!");

    // {{clipboard}} is what the clipboard holds now: the copier must still own it.
    Copier copier({ "--text", "UTF8_STRING", "Ann" });
    ASSERT_TRUE(copier.ready());
    ASSERT_TRUE(waitForText("Ann"));
    EXPECT_EQ(run({ "snippet", " MAIL " }).out, "Hi Ann!");
    EXPECT_EQ(run({ "snippet", "nothing like it" }).exitCode, 1);

    const QString out = dir.filePath("out.json");
    ASSERT_EQ(run({ "snippets", "export", out }).exitCode, 0);
    QFile exported(out);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(exported.readAll()).object();
    EXPECT_EQ(doc["version"].toInt(), 1);
    EXPECT_EQ(doc["snippets"].toArray().size(), 2);
}

TEST_F(WrenfoldTest, CommandsThatNeedTheApplicationSaySoWhenItIsNotRunning)
{
    QTemporaryDir dir;
    const std::vector<QStringList> commands {
        { "get" },
        { "search", "x" },
        { "snippet", "x" },
        { "history" },
        { "history", "--json" },
        { "pause" },
        { "resume" },
        { "clear" },
        { "quit" },
        { "snippets", "list" },
        { "snippets", "export", dir.filePath("x.json") },
    };
    for (const QStringList& args : commands) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 3) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("not running")) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.json")));
}

struct UsageCase {
    QStringList args;
    int exitCode;
};

// Usage errors are found before the bus is asked, so they hold whether or not Wrenfold runs.
TEST_F(WrenfoldTest, UsageErrorsAndHelp)
{
    const std::vector<UsageCase> cases {
        { { "get", "two" }, 2 },
        { { "get", "1", "2" }, 2 },
        { { "search" }, 2 },
        { { "search", "a", "b" }, 2 },
        { { "history", "--filter" }, 2 },
        { { "history", "--bogus" }, 2 },
        { { "snippets" }, 2 },
        { { "snippets", "import" }, 2 },
        { { "snippets", "rename", "x" }, 2 },
        { { "quit", "now" }, 2 },
    };
    for (const UsageCase& c : cases)
        EXPECT_EQ(run(c.args).exitCode, c.exitCode) << c.args.join(' ').toStdString();
    for (const char* command : { "get", "search", "snippet", "history", "pause", "resume", "clear",
             "quit", "snippets", "detect" }) {
        const Outcome r = run({ command, "--help" });
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_TRUE(r.out.startsWith(QByteArray("Usage: wrenfold ") + command)) << command;
    }
}

struct DetectCase {
    QByteArray text;
    QByteArray reason;
};

TEST(WrenfoldDetectTest, NamesTheReasonWithoutTheApplication)
{
    const std::vector<DetectCase> cases {
        { "ghp_Zk3v9QpL2mX8rT4wY6bN1cD5fG7hJ0aS2eR4", "apiKey" },
        { "4111 1111 1111 1111", "creditCard" },
        { "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_"
          "XgL0n3I9PlFUP0THsR8U",
            "jwt" },
        { "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n-----END OPENSSH PRIVATE "
          "KEY-----\n",
            "privateKey" },
        { "just a sentence", "none" },
    };
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    for (const DetectCase& c : cases) {
        for (bool viaStdin : { false, true }) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(WRENFOLD_BINARY),
                viaStdin ? QStringList { "detect" }
                         : QStringList { "detect", QString::fromUtf8(c.text) });
            if (viaStdin)
                p.write(c.text);
            p.closeWriteChannel();
            ASSERT_TRUE(p.waitForFinished(10000));
            EXPECT_EQ(p.exitCode(), 0);
            EXPECT_EQ(p.readAllStandardOutput(), c.reason + "\n") << c.text.toStdString();
        }
    }
}

} // namespace

namespace {

// The hold gesture through the running application: the permission gate starts the key tap, a
// held Ctrl+V reaches the long-press hook (logged until the picker is connected to it).
TEST_F(WrenfoldTest, HoldingCtrlVReachesTheLongPressHook)
{
    if (QProcess::execute("xdotool", { "version" }) != 0)
        GTEST_SKIP() << "xdotool is not installed";
    m_env.insert("WRENFOLD_LOG_STDERR", "1");
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(m_env);
    m_app->setReadChannel(QProcess::StandardError);
    m_app->start(QStringLiteral(WRENFOLD_BINARY), QStringList {});
    ASSERT_TRUE(m_app->waitForStarted(5000));
    QByteArray log;
    auto logged = [&](const char* line) {
        m_app->waitForReadyRead(20);
        log += m_app->readAllStandardError();
        return log.contains(line);
    };
    ASSERT_TRUE(waitUntil([&] { return logged("state=granted"); })) << log.toStdString();

    QProcess::execute(
        "xdotool", { "keydown", "ctrl+v", "sleep", "1", "keyup", "v", "keyup", "ctrl" });
    EXPECT_TRUE(waitUntil([&] { return logged("debug: released while the picker is open"); }, 5s))
        << log.toStdString();
    EXPECT_TRUE(log.contains("debug: long press"));
}

} // namespace

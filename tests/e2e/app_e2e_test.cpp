// The built `wrenfold` program on a virtual desktop (scripts/with-desktop: Xvfb with openbox, a
// private session bus, an unlocked keyring), driven as a user would: other programs copy (the
// test copier, which owns the clipboard with exactly the targets given), and the command line
// reads the history back. Every test has its own configuration and data folders.
#include "wait_until.h"

#include <QBuffer>
#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

using wf::e2e::waitUntil;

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

    // Starts the application and waits until it answers on the bus. Without a settings file of
    // the test's own, it is not a first run: the onboarding window would take the keyboard
    // focus from what the test drives.
    void startApp(bool firstRun = false)
    {
        if (!firstRun && !QFile::exists(configFile()))
            writeDefaults(R"({"guideShown": true})");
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

// Another clipboard program: collects the observer's line for every change of the clipboard's
// owner ("owner ID targets T1 T2 ..." or "owner none").
class OwnerWatch {
public:
    OwnerWatch()
    {
        m_process.start(QStringLiteral(WRENFOLD_TEST_OBSERVER), QStringList {});
        m_ready = m_process.waitForReadyRead(5000) && m_process.readLine().startsWith("ready");
    }
    ~OwnerWatch()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    bool ready() const { return m_ready; }
    // The lines since the last call, once none has come for half a second.
    QList<QByteArray> changes()
    {
        QList<QByteArray> lines;
        while (m_process.waitForReadyRead(500)) {
            while (m_process.canReadLine())
                lines << m_process.readLine().trimmed();
        }
        while (m_process.canReadLine())
            lines << m_process.readLine().trimmed();
        return lines;
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

// What another program gets when it asks the clipboard for `target` now (xclip -o).
QByteArray clipboardAs(const QString& target)
{
    QProcess xclip;
    xclip.start("xclip", { "-o", "-selection", "clipboard", "-t", target });
    if (!xclip.waitForFinished(10000)) {
        xclip.kill();
        xclip.waitForFinished();
        return {};
    }
    return xclip.readAllStandardOutput();
}

TEST_F(WrenfoldTest, CopyPutsAnEntryBackWithAllItsFormsAndRecordsTheUse)
{
    if (QProcess::execute("sh", { "-c", "command -v xclip >/dev/null" }) != 0)
        GTEST_SKIP() << "xclip is needed to read the clipboard back";
    startApp();
    QTemporaryDir files;
    const QByteArray rtf = "{\\rtf1\\ansi {\\b bold} words}";
    const QByteArray png = pngBytes();
    QFile rtfFile(files.filePath("rtf")), pngFile(files.filePath("png"));
    ASSERT_TRUE(rtfFile.open(QIODevice::WriteOnly) && rtfFile.write(rtf) == rtf.size());
    ASSERT_TRUE(pngFile.open(QIODevice::WriteOnly) && pngFile.write(png) == png.size());
    rtfFile.close();
    pngFile.close();
    {
        Copier styled(
            { "--file", "text/rtf", rtfFile.fileName(), "--text", "UTF8_STRING", "bold words" });
        ASSERT_TRUE(styled.ready());
        ASSERT_TRUE(waitForText("bold words"));
    }
    {
        Copier image({ "--file", "image/png", pngFile.fileName() });
        ASSERT_TRUE(image.ready());
        ASSERT_TRUE(waitForEntry([](const QJsonObject& e) { return e["kind"] == "image"; }));
    }
    copyAndAwait("plain, newest");
    OwnerWatch watch;
    ASSERT_TRUE(watch.ready());
    watch.changes();

    // 3 is the styled text: both of its forms come back, and it is now the newest entry. Other
    // programs see one change of owner, with the whole offer.
    const Outcome styled = run({ "copy", "3" });
    ASSERT_EQ(styled.exitCode, 0) << styled.err.toStdString();
    const QList<QByteArray> styledChanges = watch.changes();
    ASSERT_EQ(styledChanges.size(), 1) << styledChanges.join('\n').toStdString();
    for (const char* target : { " text/rtf", " UTF8_STRING", " text/plain" })
        EXPECT_TRUE(styledChanges[0].contains(target)) << styledChanges[0].toStdString();
    EXPECT_TRUE(styled.out.isEmpty());
    EXPECT_EQ(clipboardAs("text/rtf"), rtf);
    EXPECT_EQ(clipboardAs("UTF8_STRING"), "bold words");
    QJsonArray entries = history();
    ASSERT_EQ(entries.size(), 3) << "the write was recorded as a new copy";
    EXPECT_EQ(entries.first().toObject()["kind"], "rich");

    // The image, now third, comes back byte for byte; no position means the top.
    ASSERT_EQ(run({ "copy", "3" }).exitCode, 0);
    const QList<QByteArray> imageChanges = watch.changes();
    ASSERT_EQ(imageChanges.size(), 1) << imageChanges.join('\n').toStdString();
    EXPECT_TRUE(imageChanges[0].contains(" image/png")) << imageChanges[0].toStdString();
    EXPECT_TRUE(imageChanges[0].contains(" image/tiff")) << imageChanges[0].toStdString();
    EXPECT_EQ(clipboardAs("image/png"), png);
    EXPECT_EQ(history().first().toObject()["kind"], "image");
    ASSERT_EQ(run({ "copy", "2" }).exitCode, 0);
    ASSERT_EQ(run({ "copy" }).exitCode, 0);
    EXPECT_EQ(clipboardAs("text/rtf"), rtf);

    for (const char* missing : { "4", "0", "-1" }) {
        const Outcome r = run({ "copy", missing });
        EXPECT_EQ(r.exitCode, 1) << missing;
        EXPECT_FALSE(r.err.isEmpty()) << missing;
    }
    EXPECT_EQ(clipboardAs("text/rtf"), rtf) << "a failed copy changed the clipboard";
    for (const char* bad : { "x", "1.5" })
        EXPECT_EQ(run({ "copy", bad }).exitCode, 2) << bad;
    EXPECT_EQ(run({ "copy", "1", "2" }).exitCode, 2);
    EXPECT_EQ(history().size(), 3);
}

TEST_F(WrenfoldTest, TheClipboardOutlivesTheProgramThatCopied)
{
    if (QProcess::execute("sh", { "-c", "command -v xclip >/dev/null" }) != 0)
        GTEST_SKIP() << "xclip is needed to read the clipboard back";
    startApp();
    QTemporaryDir files;
    QFile pngFile(files.filePath("png"));
    const QByteArray png = pngBytes();
    ASSERT_TRUE(pngFile.open(QIODevice::WriteOnly) && pngFile.write(png) == png.size());
    pngFile.close();
    struct Case {
        const char* name;
        QStringList copy;
        QString target;
        QByteArray expected;
        bool killed;
    };
    const std::vector<Case> cases {
        { "text handed over", { "--text", "handed over" }, "UTF8_STRING", "handed over", false },
        { "image handed over", { "--file", "image/png", pngFile.fileName() }, "image/png", png,
            false },
        { "text of a killed program", { "--text", "killed" }, "UTF8_STRING", "killed", true },
        { "image of a killed program", { "--file", "image/png", pngFile.fileName() }, "image/png",
            png, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copyAndAwait(QString("before: ") + c.name); // the image is new to the history again
        QProcess copier;
        copier.setProcessChannelMode(QProcess::SeparateChannels);
        if (c.killed) {
            copier.start(QStringLiteral(WRENFOLD_TEST_QT_COPIER), c.copy);
            ASSERT_TRUE(copier.waitForReadyRead(5000));
            ASSERT_TRUE(waitUntil([&] {
                const QJsonObject top = history().first().toObject();
                return c.target == "image/png" ? top["kind"] == "image"
                                               : top["text"] == QString(c.expected);
            })) << "the copy was never recorded";
            copier.kill(); // no hand-over
        } else {
            // Quits right after its copy: the hand-over is answered once the copy is read.
            copier.start(
                QStringLiteral(WRENFOLD_TEST_QT_COPIER), c.copy + QStringList { "--quit" });
        }
        ASSERT_TRUE(copier.waitForFinished(15000));
        EXPECT_FALSE(copier.readAllStandardError().contains("clipboard manager"))
            << "the hand-over was not answered";
        EXPECT_TRUE(waitUntil([&] { return clipboardAs(c.target) == c.expected; }))
            << clipboardAs(c.target).left(80).toStdString();
    }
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

// A bad hand edit of the settings file (a trailing comma, a Boolean written as a string, the file
// emptied) used to read as "persistence off" and delete history.bin at once.
TEST_F(WrenfoldTest, ABrokenSettingsFileNeverDeletesTheHistory)
{
    writeDefaults(R"({"persistHistory": true})");
    startApp();
    QStringList copied { "before the edits" };
    copyAndAwait(copied.back());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(historyFile()); }));
    for (const char* broken :
        { R"({"persistHistory": true,})", R"({"persistHistory": "true"})", "" }) {
        SCOPED_TRACE(broken);
        writeDefaults(broken);
        QThread::msleep(600); // the application reads the file 100 ms after it changed
        copied << QString("copied after edit %1").arg(copied.size());
        copyAndAwait(copied.back());
        EXPECT_TRUE(QFileInfo::exists(historyFile()));
    }
    writeDefaults(R"({"persistHistory": true})");
    QThread::msleep(600);
    ASSERT_EQ(run({ "quit" }).exitCode, 0);
    ASSERT_TRUE(m_app->waitForFinished(15000));

    startApp();
    QStringList restored;
    for (const QJsonValue& v : history())
        restored.prepend(v.toObject()["text"].toString());
    EXPECT_EQ(restored, copied);
}

// A crash or kill during a save leaves a hidden temporary file; no later start removed any, and
// they filled the disk. Only those go: look-alikes stay.
TEST_F(WrenfoldTest, LeftoversOfInterruptedSavesAreRemovedAtStartAndNothingElse)
{
    const QDir data(m_home.filePath("data/app.wrenfold.Wrenfold"));
    const QDir config(m_home.filePath("config/app.wrenfold.Wrenfold"));
    ASSERT_TRUE(QDir().mkpath(data.path()) && QDir().mkpath(config.path()));
    const auto make = [](const QString& path, int size) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    };
    const QStringList leftovers { data.filePath(".history.bin.tmp-a1B2c3"),
        data.filePath(".snippet-list.json.tmp-ZZZZZZ"),
        config.filePath(".defaults.json.tmp-000000") };
    for (const QString& path : leftovers)
        make(path, 4096);
    const QStringList lookAlikes { data.filePath("notes.tmp-123456"),
        data.filePath(".notes.tmp-123456"), config.filePath(".defaults.json.tmp-1234567"),
        data.filePath("history.bin.tmp-abcdef") };
    for (const QString& path : lookAlikes)
        make(path, 10);
    ASSERT_TRUE(data.mkdir(".history.bin.tmp-folder"));
    ASSERT_TRUE(
        QFile::link(data.filePath("notes.tmp-123456"), data.filePath(".history.bin.tmp-link00")));

    startApp();
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : lookAlikes)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo(data.filePath(".history.bin.tmp-folder")).isDir());
    EXPECT_TRUE(QFileInfo(data.filePath(".history.bin.tmp-link00")).isSymLink());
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
    for (const auto& [bad, message] : { std::pair { junk, "Only Wrenfold snippet files" },
             std::pair { dir.filePath("missing.json"), "cannot be read" } }) {
        r = run({ "snippets", "import", bad });
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(message)) << r.err.toStdString();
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
        { "copy" },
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

// Offers the file at `path` on the clipboard through xclip, which hands large texts over in
// pieces (INCR) as real programs do. xclip stays in the background until another program takes
// the clipboard; its output goes nowhere, so it holds no pipe of the test open. False when there
// is no xclip.
bool offerWithXclip(const QString& path)
{
    return QProcess::execute("sh",
               { "-c", "xclip -selection clipboard -i \"$0\" >/dev/null 2>&1 </dev/null", path })
        == 0;
}

// A raw call of the running application's bus object, as another program would make it.
QDBusMessage callBus(const char* interface, const char* method, const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall("app.wrenfold.Wrenfold",
        "/app/wrenfold/Wrenfold", QString("app.wrenfold.Wrenfold.") + interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 30000);
}

// Quitting while other programs keep calling used to leave the application running for good
// (every call then waited 25 s for an answer).
TEST_F(WrenfoldTest, QuitEndsPromptlyWhileCallsKeepComing)
{
    writeDefaults(R"({"persistHistory": true})");
    startApp();
    copyAndAwait("under load");
    std::vector<std::unique_ptr<QProcess>> callers;
    for (int i = 0; i < 3; ++i) {
        callers.push_back(std::make_unique<QProcess>());
        callers.back()->setProcessEnvironment(m_env);
        callers.back()->start(
            "sh", { "-c", "while :; do \"$0\" get 1 >/dev/null 2>&1; done", WRENFOLD_BINARY });
        ASSERT_TRUE(callers.back()->waitForStarted());
    }
    QThread::msleep(500); // the calls are flowing

    const auto asked = std::chrono::steady_clock::now();
    const Outcome quit = run({ "quit" });
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    EXPECT_TRUE(m_app->waitForFinished(10000));
    // Well under the 25 s a call waits for an answer; the aim is within a second.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    for (auto& caller : callers) {
        caller->kill();
        caller->waitForFinished();
    }
    startApp();
    EXPECT_TRUE(waitForText("under load"));
}

// Methods without parameters carried out calls that passed some (Quit("now") ended Wrenfold).
TEST_F(WrenfoldTest, MethodsTakeExactlyTheirArgumentsAndDoNothingOtherwise)
{
    startApp();
    copyAndAwait("kept");
    ASSERT_EQ(run({ "pause" }).exitCode, 0);
    // Every method without parameters, called with one.
    for (const char* method : { "Quit", "Clear", "Resume", "Snippets", "ExportSnippets",
             "ExportSnippetsFd", "Show", "Hide", "Toggle", "ShowSnippets", "ShowGuide" }) {
        const QDBusMessage reply = callBus("Control", method, { "now" });
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << method;
        EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << method;
    }
    // Methods with parameters, called with others: refused too (by the bus library when no
    // method of that name takes them).
    struct Call {
        const char* interface;
        const char* method;
        QVariantList arguments;
    };
    const std::vector<Call> calls {
        { "Control", "Pause", { 5, "x" } },
        { "Control", "History", {} },
        { "Automation", "GetClipboardHistoryItem", { 1, 2 } },
        { "Automation", "GetClipboardHistoryItemFd", { "1" } },
        { "Automation", "SearchClipboardHistoryFd", { 1 } },
        { "Control", "ShowSettings", {} },
        { "Control", "ShowSettings", { 2 } },
        { "Control", "ShowSettings", { "colours" } },
    };
    for (const Call& call : calls) {
        const QDBusMessage reply = callBus(call.interface, call.method, call.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << call.method;
        EXPECT_TRUE(reply.errorName() == "org.freedesktop.DBus.Error.InvalidArgs"
            || reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod")
            << call.method << ": " << reply.errorName().toStdString();
    }
    // Nothing happened: still running, the entry still there, still paused.
    EXPECT_EQ(m_app->state(), QProcess::Running);
    EXPECT_EQ(run({ "get" }).out, "kept");
    {
        Copier copier({ "--text", "UTF8_STRING", "while paused" });
        ASSERT_TRUE(copier.ready());
        QThread::msleep(300);
    }
    ASSERT_EQ(run({ "resume" }).exitCode, 0);
    copyAndAwait("after the pause");
    for (const QJsonValue& v : history())
        EXPECT_NE(v.toObject()["text"].toString(), "while paused");
}

// A 200 MB text as the newest entry: `get 1` made the bus drop the application's connection
// (it then no longer owned its name, and a second start began recording beside it).
TEST_F(WrenfoldTest, ALargeTextComesWholeToTheCommandLineAndNoReplyExceedsTheBusLimit)
{
    startApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("large.txt");
    QByteArray text(40 << 20, 'a');
    text.replace(0, 12, "LARGE-START ");
    text.replace(text.size() - 10, 10, " LARGE-END");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!offerWithXclip(path))
        GTEST_SKIP() << "xclip is needed to offer a text this large";
    ASSERT_TRUE(waitUntil([&] { return run({ "history" }).out.contains("LARGE-START"); }, 60s))
        << "the large text never reached the history";

    // The JSON forms carry the start of the text and say that it was cut.
    const QJsonObject entry = history().first().toObject();
    EXPECT_TRUE(entry["truncated"].toBool());
    EXPECT_LE(entry["text"].toString().size(), 8 << 20);
    EXPECT_TRUE(text.startsWith(entry["text"].toString().toUtf8()));
    // A search over the bus carries only the start (a list of texts cannot say it was cut); the
    // command line asks for the texts through a file descriptor and prints them whole.
    const QDBusMessage found = callBus("Automation", "SearchClipboardHistory", { "LARGE-START" });
    ASSERT_EQ(found.type(), QDBusMessage::ReplyMessage);
    EXPECT_LE(found.arguments().value(0).toStringList().value(0).size(), 8 << 20);
    const Outcome searched = run({ "search", "LARGE-START" });
    EXPECT_EQ(searched.exitCode, 0) << searched.err.toStdString();
    EXPECT_TRUE(searched.out == text + '\n');
    // A single text that does not fit one message is refused in the old form...
    EXPECT_EQ(callBus("Automation", "GetClipboardHistoryItem", { 1 }).errorName(),
        "app.wrenfold.Wrenfold.Error.TooLarge");
    // ...and comes whole through a file descriptor, which the command line uses.
    const Outcome got = run({ "get", "1" });
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out.size(), text.size());
    EXPECT_TRUE(got.out == text);

    // Still the one instance on the bus.
    EXPECT_EQ(run({ "get", "1" }).out.size(), text.size());
    const Outcome second = run({});
    EXPECT_TRUE(second.out.contains("already running")) << second.out.toStdString();
    copyAndAwait("the end of xclip"); // takes the clipboard, which ends xclip
}

// The bus name alone did not keep a second instance from starting once the first had lost its
// bus connection: the lock in the runtime folder does.
TEST_F(WrenfoldTest, ASecondStartOnAnotherBusFindsTheInstanceLock)
{
    startApp();
    QProcess bus;
    bus.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
    if (!bus.waitForReadyRead(5000))
        GTEST_SKIP() << "cannot start a second session bus";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    QProcessEnvironment elsewhere = m_env;
    elsewhere.insert("DBUS_SESSION_BUS_ADDRESS", address);
    QProcess second;
    second.setProcessEnvironment(elsewhere);
    second.start(QStringLiteral(WRENFOLD_BINARY), QStringList {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "a second instance started";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().contains("already running"));
    EXPECT_EQ(m_app->state(), QProcess::Running);
    bus.terminate();
    bus.waitForFinished();
}

// Without its bus connection nobody can reach the application: when the bus cannot be reached
// again it ends the way a quit does (flushing its history), instead of recording on unreachable.
// (On a private bus, which the keyring does not serve: what is checked is the clean end.)
TEST_F(WrenfoldTest, WhenTheBusIsGoneForGoodTheApplicationEndsCleanly)
{
    QProcess bus;
    bus.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
    if (!bus.waitForReadyRead(5000))
        GTEST_SKIP() << "cannot start a private session bus";
    const QProcessEnvironment shared = m_env;
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine()).trimmed());
    startApp();
    copyAndAwait("recorded before the bus ended");
    bus.kill();
    bus.waitForFinished();
    EXPECT_TRUE(m_app->waitForFinished(15000)) << "still running without a bus";
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    m_env = shared;
}

// A bus that drops the application's connection (here one that takes no message over 1 MB, and
// a reply larger than that): the application connects again and owns its name again, instead
// of running on unreachable while a second start could begin beside it.
TEST_F(WrenfoldTest, ADroppedBusConnectionIsMadeAgainWithTheNameOwnedAgain)
{
    QFile standard("/usr/share/dbus-1/session.conf");
    if (!standard.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no session bus configuration to start a bus with";
    QByteArray config = standard.readAll();
    const QByteArray limit = R"(<limit name="max_message_size">)";
    const qsizetype at = config.indexOf(limit);
    ASSERT_GE(at, 0);
    config.replace(at, config.indexOf('<', at + limit.size()) - at, limit + "1000000");
    QTemporaryDir dir;
    QFile small(dir.filePath("small.conf"));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write(config);
    small.close();
    QProcess bus;
    bus.start(
        "dbus-daemon", { "--config-file=" + small.fileName(), "--nofork", "--print-address=1" });
    if (!bus.waitForReadyRead(5000))
        GTEST_SKIP() << "cannot start a private session bus";
    const QProcessEnvironment shared = m_env;
    m_env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus.readLine()).trimmed());
    startApp();

    const QString path = dir.filePath("text.txt");
    QByteArray text(3'000'000, 'd');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!offerWithXclip(path))
        GTEST_SKIP() << "xclip is needed to offer a text this large";
    // The text itself comes through a file descriptor, in a small message.
    ASSERT_TRUE(waitUntil([&] { return run({ "get", "1" }).out == text; }, 30s));
    // The JSON reply is larger than this bus takes: it drops the application's connection.
    EXPECT_NE(run({ "history", "--json" }).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] {
        return run({ "get", "1" }).out == text;
    })) << "the application did not come back on the bus";
    const Outcome second = run({});
    EXPECT_TRUE(second.out.contains("already running")) << second.out.toStdString();
    EXPECT_EQ(m_app->state(), QProcess::Running);
    {
        // Takes the clipboard, which ends xclip (the JSON history would be too large here).
        Copier copier({ "--text", "UTF8_STRING", "the end of xclip" });
        EXPECT_TRUE(waitUntil([&] { return run({ "get", "1" }).out == "the end of xclip"; }));
    }
    EXPECT_EQ(run({ "quit" }).exitCode, 0);
    EXPECT_TRUE(m_app->waitForFinished(10000));
    m_env = shared;
    bus.terminate();
    bus.waitForFinished();
}

// A FIFO in place of the history file made the start hang.
TEST_F(WrenfoldTest, AFifoInPlaceOfTheHistoryFileDoesNotStopTheStart)
{
    writeDefaults(R"({"persistHistory": true})");
    QDir().mkpath(QFileInfo(historyFile()).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(historyFile()).constData(), 0600), 0);
    startApp();
    copyAndAwait("after the fifo");
}

// In a Wayland session Wrenfold runs through XWayland (Qt would pick Wayland by itself).
TEST_F(WrenfoldTest, AWaylandSessionRunsThroughXWaylandAndSaysSo)
{
    m_env.insert("WAYLAND_DISPLAY", "wayland-wrenfold-test");
    m_env.insert("QT_QPA_PLATFORM", "wayland");
    m_env.insert("WRENFOLD_LOG_STDERR", "1");
    const QString log = m_home.filePath("stderr.txt");
    m_app = std::make_unique<QProcess>();
    m_app->setProcessEnvironment(m_env);
    m_app->setStandardErrorFile(log);
    m_app->start(QStringLiteral(WRENFOLD_BINARY), QStringList {});
    ASSERT_TRUE(m_app->waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return run({ "history" }).exitCode == 0; }));
    copyAndAwait("through XWayland");
    QFile err(log);
    ASSERT_TRUE(err.open(QIODevice::ReadOnly));
    EXPECT_TRUE(err.readAll().contains("running through XWayland"));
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
             "copy", "quit", "snippets", "detect" }) {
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

TEST(WrenfoldAutostartTest, TurnsLaunchAtLoginOnAndOffWithoutTheApplication)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.insert("XDG_CONFIG_HOME", config.path());
    auto run = [&env](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(WRENFOLD_BINARY), QStringList { "autostart" } + args);
        EXPECT_TRUE(p.waitForFinished(10000));
        return std::pair { p.exitCode(), p.readAllStandardOutput() };
    };
    const QString entry = config.filePath("autostart/app.wrenfold.Wrenfold.desktop");
    EXPECT_EQ(run({ "status" }), std::pair(0, QByteArray("off\n")));
    EXPECT_EQ(run({ "on" }), std::pair(0, QByteArray("on\n")));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The entry starts this very program, by its absolute path.
    EXPECT_TRUE(text.contains(
        "\nExec=" + QFileInfo(QStringLiteral(WRENFOLD_BINARY)).canonicalFilePath().toUtf8() + "\n"))
        << text.toStdString();
    EXPECT_EQ(run({ "status" }), std::pair(0, QByteArray("on\n")));
    EXPECT_EQ(run({ "off" }), std::pair(0, QByteArray("off\n")));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(run({ "maybe" }).first, 2);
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
    writeDefaults(R"({"guideShown": true})");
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

namespace {

QString activeWindowName()
{
    QProcess xdotool;
    xdotool.start("xdotool", { "getactivewindow", "getwindowname" });
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

void keys(const QStringList& names)
{
    QProcess::execute("xdotool", QStringList { "key", "--delay", "80" } + names);
}

} // namespace

// A user opens the settings from the command line (a desktop launcher runs the same), switches
// "persist history" on and sets the maximum entries with the keyboard alone: the settings file
// changes at once and the running application acts on both.
TEST_F(WrenfoldTest, SettingsWindowByKeyboardWritesTheFileAndTheApplicationFollows)
{
    if (QProcess::execute("sh", { "-c", "xdotool --version >/dev/null 2>&1" }) != 0)
        GTEST_SKIP() << "no xdotool";
    startApp();
    const Outcome typo = run({ "settings", "colours" });
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(typo.err.contains("no tab 'colours'")) << typo.err.toStdString();
    ASSERT_EQ(run({ "settings", "general" }).exitCode, 0);
    ASSERT_TRUE(waitUntil([] { return activeWindowName() == "Wrenfold Settings"; }))
        << "the settings window did not come to the front: " << activeWindowName().toStdString();
    const auto stored = [this](const char* key) {
        QFile file(configFile());
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value(key);
    };

    // The window puts the keyboard on its first control in the event-loop turn after it is
    // shown, which on a busy machine can come after the window manager made it active.
    QThread::msleep(500);
    // From the first control, nine steps to "Keep the history after quitting".
    keys({ "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space" });
    ASSERT_TRUE(waitUntil([&] { return stored("persistHistory") == QJsonValue(true); }))
        << "persistHistory was not written";
    copyAndAwait("kept in the encrypted file");
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(historyFile()); }))
        << "the application did not start saving the history";

    // The next control: the maximum entries, typed.
    keys({ "Tab", "ctrl+a", "1", "0", "Return" });
    ASSERT_TRUE(waitUntil([&] { return stored("maxItems") == QJsonValue(10); }))
        << "maxItems was not written: " << stored("maxItems").toVariant().toString().toStdString();
    for (int i = 0; i < 11; ++i)
        copyAndAwait(QString("entry %1").arg(i));
    EXPECT_EQ(history().size(), 10) << "the application keeps the new maximum";

    // Three controls on: "Launch at login". The entry starts the application, not the process
    // that shows the window.
    keys({ "Tab", "Tab", "Tab", "space" });
    const QString entry = m_home.filePath("config/autostart/app.wrenfold.Wrenfold.desktop");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(entry); })) << "no autostart entry";
    QFile autostart(entry);
    ASSERT_TRUE(autostart.open(QIODevice::ReadOnly));
    EXPECT_TRUE(autostart.readAll().contains("\nExec=" WRENFOLD_BINARY "\n"));

    // Asked again, the same window comes forward; Escape closes it.
    ASSERT_EQ(run({ "settings" }).exitCode, 0);
    EXPECT_TRUE(waitUntil([] { return activeWindowName() == "Wrenfold Settings"; }));
    keys({ "Escape" });
    EXPECT_TRUE(waitUntil([] { return activeWindowName() != "Wrenfold Settings"; }));
    EXPECT_EQ(m_app->state(), QProcess::Running);
}

namespace {

// The visible top-level windows whose title is exactly `title`.
QStringList windowsTitled(const QString& title)
{
    QProcess search;
    search.start("xdotool", { "search", "--onlyvisible", "--name", "^" + title + "$" });
    search.waitForFinished(5000);
    return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool xdotoolMissing()
{
    return QProcess::execute("xdotool", { "version" }) != 0;
}

// The first start shows the onboarding and notes it; a later start with the keyboard ready
// shows nothing; the guide opens from the command line, once however often it is asked for.
TEST_F(WrenfoldTest, FirstRunShowsTheOnboardingOnceAndNeverAgain)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed";
    startApp(/*firstRun=*/true);
    QStringList onboarding;
    ASSERT_TRUE(waitUntil([&] {
        return (onboarding = windowsTitled("Wrenfold Guide")).size() == 1;
    })) << "the first run opened no onboarding";
    // The user reads it and closes it with Escape (the keyboard works on this desktop, so it is
    // no longer pending).
    QProcess::execute("xdotool", { "windowactivate", "--sync", onboarding.first() });
    QProcess::execute("xdotool", { "key", "Escape" });
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Wrenfold Guide").isEmpty(); }));
    QJsonObject settings;
    EXPECT_TRUE(waitUntil([&] {
        QFile config(configFile());
        config.open(QIODevice::ReadOnly);
        settings = QJsonDocument::fromJson(config.readAll()).object();
        return settings["onboardingPending"] == QJsonValue(false);
    })) << QJsonDocument(settings).toJson().toStdString();
    EXPECT_TRUE(settings["guideShown"].toBool());
    ASSERT_EQ(run({ "quit" }).exitCode, 0);
    ASSERT_TRUE(m_app->waitForFinished(10000));

    startApp();
    QThread::msleep(1500);
    EXPECT_TRUE(windowsTitled("Wrenfold Guide").isEmpty()) << "the onboarding came again";
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(run({ "guide" }).exitCode, 0);
    EXPECT_TRUE(waitUntil([&] { return windowsTitled("Wrenfold Guide").size() == 1; }))
        << "wrenfold guide opened no window, or two";
    EXPECT_EQ(run({ "guide", "now" }).exitCode, 2);
}

// A snippet made in the editor with the keyboard alone is in the list the command line prints.
TEST_F(WrenfoldTest, SnippetEditorCreatesASnippetFromTheKeyboard)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed";
    writeDefaults(R"({"guideShown": true})");
    startApp();
    ASSERT_EQ(run({ "snippets", "edit" }).exitCode, 0);
    QStringList editor;
    ASSERT_TRUE(waitUntil([&] { return (editor = windowsTitled("Snippets")).size() == 1; }));
    // While the editor is open, the application itself adds one (an import from the command
    // line): the editor's process and the application share the file, and neither undoes the
    // other's change.
    QTemporaryDir dir;
    const QString in = dir.filePath("in.json");
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":1,"snippets":[{"id":"6F2C7B8E-2F43-4C4B-9B7E-1D2A3B4C5D6E",)"
                   R"("title":"Sign","text":"Regards","folder":""}]})");
    }
    ASSERT_EQ(run({ "snippets", "import", in }).exitCode, 0);
    QProcess::execute("xdotool", { "windowactivate", "--sync", editor.first() });
    // Ctrl+N adds a snippet and puts the cursor in its title; Tab moves to the folder and the
    // text.
    QProcess::execute("xdotool",
        { "key", "--clearmodifiers", "ctrl+n", "sleep", "0.3", "type", "--delay", "30",
            "Greeting" });
    QProcess::execute("xdotool", { "key", "Tab", "sleep", "0.2", "type", "--delay", "30", "Mail" });
    QProcess::execute("xdotool",
        { "key", "Tab", "sleep", "0.2", "type", "--delay", "30", "Hello {{clipboard}}" });

    QJsonObject made;
    EXPECT_TRUE(waitUntil([&] {
        const auto list
            = QJsonDocument::fromJson(run({ "snippets", "list", "--json" }).out).array();
        made = list.size() < 2 ? QJsonObject() : list.at(1).toObject();
        return made["text"].toString() == "Hello {{clipboard}}";
    })) << QJsonDocument(made).toJson().toStdString();
    EXPECT_EQ(made["title"].toString(), "Greeting");
    EXPECT_EQ(made["folder"].toString(), "Mail");
    EXPECT_EQ(run({ "snippets", "list" }).out, "Sign\nMail / Greeting\n");

    // Asked again, the same window comes forward.
    ASSERT_EQ(run({ "snippets", "edit" }).exitCode, 0);
    QThread::msleep(300);
    EXPECT_EQ(windowsTitled("Snippets"), editor);
}

namespace {

// The process that owns the X window `window` (its _NET_WM_PID), or 0.
qint64 windowProcess(const QString& window)
{
    QProcess query;
    query.start("xdotool", { "getwindowpid", window });
    query.waitForFinished(5000);
    return query.readAllStandardOutput().trimmed().toLongLong();
}

QString programOf(qint64 pid)
{
    return QFileInfo(QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid))).fileName();
}

bool processGone(qint64 pid)
{
    // A process that ended but was not reaped yet (its parent was killed) is a zombie.
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// The one visible window titled `title`, waited for, and the process it belongs to.
std::pair<QString, qint64> awaitWindow(const QString& title)
{
    QStringList found;
    if (!waitUntil([&] { return (found = windowsTitled(title)).size() == 1; }))
        return { {}, 0 };
    return { found.first(), windowProcess(found.first()) };
}

void closeWithEscape(const QString& window)
{
    QProcess::execute("xdotool", { "windowactivate", "--sync", window, "key", "Escape" });
}

} // namespace

// The windows are shown by a process of their own, which the command line and the bus reach
// alike; it ends once none of its windows has been on screen for its grace period (which gives
// their memory back), a crashed one is replaced at the next request, and it never outlives the
// application.
TEST_F(WrenfoldTest, TheWindowsLiveInAShortLivedProcessOfTheirOwn)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed";
    m_env.insert("WRENFOLD_WINDOW_GRACE_MS", "1500");
    startApp();

    ASSERT_EQ(run({ "settings", "display" }).exitCode, 0);
    const auto [settings, host] = awaitWindow("Wrenfold Settings");
    ASSERT_NE(host, 0) << "no settings window";
    EXPECT_NE(host, m_app->processId());
    EXPECT_EQ(programOf(host), "wrenfold-windows");
    EXPECT_EQ(callBus("Control", "ShowSnippets", {}).type(), QDBusMessage::ReplyMessage);
    const auto [editor, editorHost] = awaitWindow("Snippets");
    EXPECT_EQ(editorHost, host) << "a second request started a second process";

    closeWithEscape(settings);
    closeWithEscape(editor);
    EXPECT_TRUE(waitUntil([&] { return processGone(host); })) << "it outlived its windows";

    // Killed (as a crash would end it): the next request starts another.
    ASSERT_EQ(run({ "guide" }).exitCode, 0);
    const qint64 crashed = awaitWindow("Wrenfold Guide").second;
    ASSERT_NE(crashed, 0);
    // Asked again at once (the application may not have heard of the end yet): not lost.
    ::kill(static_cast<pid_t>(crashed), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return windowsTitled("Wrenfold Guide").isEmpty(); }));
    ASSERT_EQ(run({ "guide" }).exitCode, 0);
    const qint64 replacement = awaitWindow("Wrenfold Guide").second;
    EXPECT_NE(replacement, 0) << "no guide after the crash";
    EXPECT_NE(replacement, crashed);
    EXPECT_EQ(m_app->state(), QProcess::Running);

    // The application ends without a word (killed): its windows go with it.
    ::kill(static_cast<pid_t>(m_app->processId()), SIGKILL);
    ASSERT_TRUE(m_app->waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return processGone(replacement); }))
        << "the windows' process outlived the application";
}

// Opens the tray menu by a click on the icon (trayer: the top right corner of the screen).
bool clickTrayIcon()
{
    QProcess geometry;
    geometry.start("xdotool", { "getdisplaygeometry" });
    geometry.waitForFinished(5000);
    const QStringList size = QString::fromLatin1(geometry.readAllStandardOutput()).split(' ');
    if (size.size() != 2)
        return false;
    const int width = size[0].toInt();
    return QProcess::execute(
               "xdotool", { "mousemove", QString::number(width - 11), "11", "click", "1" })
        == 0;
}

// The processes whose parent is `pid`.
QStringList childrenOf(qint64 pid)
{
    QProcess pgrep;
    pgrep.start("pgrep", { "-P", QString::number(pid) });
    pgrep.waitForFinished(5000);
    return QString::fromLatin1(pgrep.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The tray's items open their windows in the windows' process, as the command line does; the
// process starts as soon as such an item is highlighted.
TEST_F(WrenfoldTest, TheTrayMenuOpensTheSettingsAndTheSnippetEditor)
{
    if (xdotoolMissing())
        GTEST_SKIP() << "xdotool is not installed";
    startApp();
    // From the bottom of the menu: Quit, Clear History, Edit Snippets…, Check for Updates…,
    // Settings….
    const struct {
        int up;
        const char* title;
    } items[] = { { 3, "Snippets" }, { 5, "Wrenfold Settings" } };
    qint64 host = 0;
    for (const auto& item : items) {
        SCOPED_TRACE(item.title);
        ASSERT_TRUE(clickTrayIcon());
        QThread::msleep(500);
        QStringList keysUp;
        for (int i = 0; i < item.up; ++i)
            keysUp << "Up";
        keys(keysUp);
        // Highlighted, the item has the windows' process started already.
        EXPECT_TRUE(waitUntil([&] { return !childrenOf(m_app->processId()).isEmpty(); }));
        keys({ "Return" });
        const auto [window, process] = awaitWindow(item.title);
        ASSERT_NE(process, 0) << "the item opened no window";
        EXPECT_EQ(programOf(process), "wrenfold-windows");
        EXPECT_TRUE(host == 0 || host == process) << "the second window started a second process";
        host = process;
    }
}

} // namespace

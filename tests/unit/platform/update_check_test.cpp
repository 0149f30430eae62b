// The updater with its real feed reader against a small HTTP server on 127.0.0.1 in this process.
#include "core/config/log.h"
#include "core/install/updater.h"
#include "platform/linux/qt_feed_fetcher.h"
#include "platform/linux/qt_main_queue.h"
#include "platform/linux/system_clock.h"
#include "support/memory_defaults.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace wf {
namespace {

using namespace std::chrono_literals;

// Answers GET requests by path from a table; "/silent" never answers.
class FeedServer {
public:
    // The status defaults to 200, and the Location header is sent only when location is not empty.
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray location;
    };

    FeedServer()
    {
        // Port 0 lets the system pick a free port, so parallel test runs do not collide; url()
        // asks the server which one it got.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so they are taken until the
            // call returns null.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    void set(const QByteArray& path, Response response) { m_routes[path] = std::move(response); }
    std::string url(const char* path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_server.serverPort()) + path;
    }
    // Counts requests whose headers arrived in full, including those for "/silent" and for unknown
    // paths.
    int requests() const { return m_requests; }

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the buffer has to outlive one readyRead call.
        // The lambda shares ownership of it and frees it when the connection goes.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            // The blank line ends the headers, and a GET has no body to wait for.
            if (!request->contains("\r\n\r\n"))
                return;
            ++m_requests;
            // The request line "GET /newer HTTP/1.1" splits at the spaces, so index 1 is "/newer".
            // A missing part gives an empty path, which ends in the 404 answer.
            const QByteArray path = request->split(' ').value(1);
            // The socket stays open without an answer, so the client's own timeout has to end the
            // wait.
            if (path == "/silent")
                return;
            const auto it = m_routes.find(path);
            const Response response
                = it != m_routes.end() ? it->second : Response { 404, "nothing", {} };
            // A status other than 200 and 302 gets the reason "Not Found", which the failure test
            // reads back in the error detail.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status)
                + (response.status == 200        ? " OK"
                        : response.status == 302 ? " Found"
                                                 : " Not Found")
                + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(response.body.size()) + "\r\n";
            if (!response.location.isEmpty())
                head += "Location: " + response.location + "\r\n";
            socket->write(head + "\r\n" + response.body);
            // Closes only after the pending bytes have been written, so the answer is not cut off.
            socket->disconnectFromHost();
        });
        // Deletion waits for the event loop, because the socket is still sending this signal.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QTcpServer m_server;
    std::map<QByteArray, Response> m_routes;
    int m_requests = 0;
};

// The first raw literal ends in an open quote, so the version lands inside the JSON string:
// feed("0.9.0") starts with {"version":"0.9.0".
QByteArray feed(const char* version)
{
    return QByteArray(R"({"version":")") + version
        + R"(","releaseDate":"2026-11-02","notes":"Faster.","downloadPage":"https://wrenfold.app/download"})";
}

class UpdateCheckTest : public testing::Test {
protected:
    void SetUp() override
    {
        log::setSink([](log::Level, std::string_view) {});
        // The running version is 0.9.0. This one is newer only if the parts compare as numbers; as
        // text, "0.10.0" would sort before "0.9.0".
        server.set("/newer", { 200, feed("0.10.0"), {} });
        server.set("/same", { 200, feed("0.9.0"), {} });
        server.set("/older", { 200, feed("0.8.12"), {} });
        // JSON allows leading spaces, so read in full this would be a valid feed with a newer
        // version. Only the size limit makes it an invalid one.
        server.set(
            "/huge", { 200, QByteArray(int(UpdateFeed::kMaxBytes) + 1000, ' ') + feed("1.0"), {} });
        server.set("/not-json", { 200, "<html>It works!</html>", {} });
        // The target is relative and has to be resolved against the address of the request.
        server.set("/moved", { 302, {}, "/newer" });
        // Starts at the local server but leads to plain HTTP on another host, so the address rule
        // must also hold after a redirect.
        server.set("/moved-away", { 302, {}, "http://wrenfold.app/feed.json" });
        updater.checkFinished.connect(
            [this](const UpdateCheckOutcome& outcome, bool) { result = outcome; });
    }
    void TearDown() override { log::setSink({}); }

    // Checks `url` and waits for the outcome (ten seconds at most: a bound for a broken build).
    UpdateCheckOutcome check(const std::string& url)
    {
        defaults.setValue(update_key::feedURL, url);
        // Without this the outcome of an earlier check in the same test would be taken for the new
        // one.
        result.reset();
        updater.checkForUpdates();
        QEventLoop loop;
        QTimer deadline;
        deadline.start(10000);
        while (!result && deadline.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
        EXPECT_TRUE(result) << "no outcome for " << url;
        // Lets the caller go on with an error value after the failed expectation above, instead of
        // reading an empty optional.
        return result.value_or(UpdateCheckOutcome { UpdateCheckError {} });
    }

    // The updater takes the members above it, so it is declared after them: they are built before
    // it and destroyed after it.
    FeedServer server;
    MemoryDefaults defaults;
    QtMainQueue queue;
    SystemClock clock;
    // A short limit keeps the "/silent" case quick.
    QtFeedFetcher fetcher { 500ms };
    Updater updater { defaults, queue, clock, fetcher, "0.9.0" };
    std::optional<UpdateCheckOutcome> result;
};

TEST_F(UpdateCheckTest, NewerSameAndOlderVersions)
{
    const auto newer = check(server.url("/newer"));
    // The pointer leads into the outcome, so that is kept in a named variable; a temporary would
    // be gone by the next line.
    const auto* available = std::get_if<UpdateCheckOutcome::Available>(&newer.value);
    ASSERT_TRUE(available);
    EXPECT_EQ(available->feed.version.text(), "0.10.0"); // 0.10 > 0.9
    EXPECT_EQ(available->feed.notes, "Faster.");
    EXPECT_EQ(available->feed.downloadPage, "https://wrenfold.app/download");
    for (const char* path : { "/same", "/older" }) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(
            std::holds_alternative<UpdateCheckOutcome::UpToDate>(check(server.url(path)).value));
    }
    // A redirect on this machine is followed.
    EXPECT_TRUE(
        std::holds_alternative<UpdateCheckOutcome::Available>(check(server.url("/moved")).value));
}

TEST_F(UpdateCheckTest, FailuresAreToldApart)
{
    struct Case {
        const char* path;
        UpdateCheckError::Kind kind;
    };
    // "/missing" is in no route table and so gets the server's 404. The other paths are set up in
    // SetUp or, for "/silent", handled by the server itself.
    for (const auto& c : { Case { "/missing", UpdateCheckError::Kind::httpStatus },
             Case { "/silent", UpdateCheckError::Kind::timeout },
             Case { "/huge", UpdateCheckError::Kind::invalidFeed },
             Case { "/not-json", UpdateCheckError::Kind::invalidFeed },
             Case { "/moved-away", UpdateCheckError::Kind::insecureAddress } }) {
        SCOPED_TRACE(c.path);
        const auto outcome = check(server.url(c.path));
        const auto* error = std::get_if<UpdateCheckError>(&outcome.value);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, c.kind) << error->detail;
        EXPECT_FALSE(error->detail.empty());
    }
    const auto outcome = check(server.url("/missing"));
    EXPECT_EQ(std::get<UpdateCheckError>(outcome.value).detail, "404 Not Found");
}

TEST_F(UpdateCheckTest, PlainHttpToAnotherHostIsNeverRequested)
{
    const int before = server.requests();
    // In the second address the text before the @ is user information, so the host is not
    // localhost although the address seems to start with it. The third names this machine but uses
    // a scheme other than HTTP.
    for (const std::string url : { "http://wrenfold.app/updates/linux.json",
             "http://localhost@127.0.0.2/feed", "ftp://127.0.0.1/feed" }) {
        SCOPED_TRACE(url);
        const auto outcome = check(url);
        const auto* error = std::get_if<UpdateCheckError>(&outcome.value);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, UpdateCheckError::Kind::insecureAddress);
    }
    // The error kind alone would not show that the refusal came before a request; an unchanged
    // count shows that none arrived at this server.
    EXPECT_EQ(server.requests(), before);
}

} // namespace
} // namespace wf

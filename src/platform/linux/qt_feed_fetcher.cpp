/*
 * Downloads the update feed over Qt's network stack and hands the body, or an error with its kind,
 * to a completion. fetch checks the address, starts a request without cache, cookies or stored
 * logins, and connects three handlers to the reply. The redirect and progress handlers only raise
 * a flag and abort; the finished handler alone reports, reading those flags first to learn why the
 * reply ended. Everything runs through signals, so an event loop must be running.
 */
#include "platform/linux/qt_feed_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace wf {

namespace {

// Applies the feed's address rule to the parts Qt parsed, and refuses addresses that carry a user
// name or password.
bool allowed(const QUrl& url)
{
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    // host() gives an IPv6 address without brackets, so "::1" is turned back into "[::1]" below.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']'); // IPv6, as written in an address
    return UpdateFeed::isAllowedAddress(url.scheme().toLower().toStdString(), host.toStdString());
}

} // namespace

QtFeedFetcher::QtFeedFetcher(std::chrono::milliseconds timeout)
    : m_network(std::make_unique<QNetworkAccessManager>())
    , m_timeout(timeout)
{
    // Every redirect is checked against the same rule as the first address.
    m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

// Members are destroyed before the QObject base, so connections to this object would still be live
// while the manager goes.
QtFeedFetcher::~QtFeedFetcher()
{
    // Replies still running are aborted with the manager; their completions must not run.
    for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

void QtFeedFetcher::fetch(const std::string& address, Completion completion)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!allowed(url)) {
        // A refused address completes right here, before fetch returns; callers must be ready for
        // that.
        completion(Error { "the feed address must start with https://" },
            UpdateCheckError::Kind::insecureAddress);
        return;
    }
    QNetworkRequest request(url);
    // Qt counts this from the last bytes transferred, so it limits silence and not the whole
    // download.
    request.setTransferTimeout(static_cast<int>(m_timeout.count()));
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader,
        QStringLiteral("Wrenfold/%1 (Linux)").arg(QStringLiteral(WRENFOLD_VERSION)));
    // One redirect more ends the reply with an error, reported as a network failure.
    request.setMaximumRedirectsAllowed(5);

    QNetworkReply* reply = m_network->get(request);
    auto shared = std::make_shared<Completion>(std::move(completion));
    auto finishOnce = [shared](Result<std::string> body, UpdateCheckError::Kind kind) {
        // The completion is moved out and cleared before it runs, so a second call finds nothing
        // to do, even one made from within it.
        if (*shared) {
            auto run = std::move(*shared);
            *shared = nullptr;
            run(std::move(body), kind);
        }
    };
    // Shared with the finished handler. The flag has to be set before abort(), which emits
    // finished() and leaves only a cancelled reply to look at.
    auto refused = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::redirected, this, [reply, refused](const QUrl& target) {
        if (allowed(target)) {
            Q_EMIT reply->redirectAllowed();
        } else {
            *refused = true;
            reply->abort();
        }
    });
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this,
        [reply, tooLarge](qint64 received, qint64 total) {
            // An announced length over the limit stops the transfer early; total is -1 when
            // unknown, and then the received count decides.
            if (received > qint64(UpdateFeed::kMaxBytes) || total > qint64(UpdateFeed::kMaxBytes)) {
                *tooLarge = true;
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::finished, this, [reply, finishOnce, refused, tooLarge] {
        // The reply is still emitting its signal here and must not be deleted directly.
        reply->deleteLater();
        if (*refused) {
            finishOnce(Error { "the feed redirected to an address that is not https" },
                UpdateCheckError::Kind::insecureAddress);
            return;
        }
        if (*tooLarge) {
            finishOnce(Error { "the feed is larger than "
                           + std::to_string(UpdateFeed::kMaxBytes / 1024) + " KiB" },
                UpdateCheckError::Kind::invalidFeed);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Tested before error(), because Qt also reports a 404 as an error, which would otherwise
        // end up as a network failure. An empty reason phrase leaves just "404" after trimming.
        if (status.isValid() && status.toInt() >= 400) {
            const QString reason
                = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            finishOnce(Error { (QString::number(status.toInt()) + QLatin1Char(' ') + reason)
                                   .trimmed()
                                   .toStdString() },
                UpdateCheckError::Kind::httpStatus);
            return;
        }
        // Aborts made by the handlers above have already returned, so a cancelled reply here is
        // taken as a timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError) {
            finishOnce(Error { "no answer in time" }, UpdateCheckError::Kind::timeout);
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finishOnce(
                Error { reply->errorString().toStdString() }, UpdateCheckError::Kind::network);
            return;
        }
        // One byte beyond the limit is enough to tell a body that just fits from one too large.
        const QByteArray body = reply->read(qint64(UpdateFeed::kMaxBytes) + 1);
        if (body.size() > qsizetype(UpdateFeed::kMaxBytes)) {
            finishOnce(Error { "the feed is larger than "
                           + std::to_string(UpdateFeed::kMaxBytes / 1024) + " KiB" },
                UpdateCheckError::Kind::invalidFeed);
            return;
        }
        finishOnce(body.toStdString(), UpdateCheckError::Kind::network);
    });
}

} // namespace wf

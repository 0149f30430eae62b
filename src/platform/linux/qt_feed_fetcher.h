#pragma once

// Reads the update feed over HTTPS with Qt's network access.

#include "core/install/update_checking.h"

#include <QObject>
#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace wf {

class QtFeedFetcher final : public QObject, public FeedFetching {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout { 15000 };

    // `timeout` bounds the whole request, from sending to the last byte. Main thread.
    explicit QtFeedFetcher(std::chrono::milliseconds timeout = kDefaultTimeout);
    ~QtFeedFetcher() override;

    // Reads `url` with GET. Refuses, unread, an address UpdateFeed::isAllowedAddress refuses
    // (insecureAddress), and follows a redirect only to such an address; TLS certificates are
    // checked as Qt always does (no exceptions). Stops reading past UpdateFeed::kMaxBytes
    // (invalidFeed). An HTTP error status gives httpStatus with "<code> <reason>". No cookies,
    // no cache, no credentials are sent.
    void fetch(const std::string& url, Completion completion) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::chrono::milliseconds m_timeout;
};

} // namespace wf

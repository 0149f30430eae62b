#pragma once

// Update checks: the interface the settings window and the tray menu use, and the one the
// updater reads its feed through.

#include "core/install/update_feed.h"

#include <functional>
#include <string>
#include <variant>

namespace wf {

// What the settings window and the tray menu ask of the updater.
class UpdateChecking {
public:
    virtual ~UpdateChecking() = default;
    // Whether the updater checks by itself, at most once a day. Read from the settings each time.
    virtual bool automaticallyChecksForUpdates() const = 0;
    // Stores the switch and starts or stops the daily check at once.
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    // Checks now, with the updater's own dialog showing progress and the result.
    virtual void checkForUpdates() = 0;
};

// Why a check failed; the dialog words each kind in the interface language and shows `detail`
// (English, from the system) below.
struct UpdateCheckError {
    enum class Kind {
        insecureAddress, // the feed address is not https (plain http is only for this machine)
        network, // no connection, the name did not resolve, TLS failed …
        timeout, // no complete answer in time
        httpStatus, // the server answered with an error status (404 …)
        invalidFeed, // the answer is not a feed (too large, not JSON, wrong members)
    };
    Kind kind;
    std::string detail;
};

// The result of one check.
struct UpdateCheckOutcome {
    struct UpToDate {
        Version current;
        Version published; // the feed's version, which is not newer
    };
    struct Available {
        Version current;
        UpdateFeed feed;
    };
    std::variant<UpToDate, Available, UpdateCheckError> value;
};

// Reads a feed from an address over the network.
class FeedFetching {
public:
    using Completion = std::function<void(Result<std::string> body, UpdateCheckError::Kind kind)>;
    virtual ~FeedFetching() = default;
    // Starts reading `url` (which UpdateFeed::isAllowedAddress accepted) and returns at once.
    // `completion` runs once on the main thread with the body, or with an Error and its kind:
    // an address (or a redirect) that is not allowed, a network failure, no answer within the
    // fetcher's time limit, an error status, or a body over UpdateFeed::kMaxBytes (invalidFeed;
    // reading stops there). A fetch still running when the fetcher is destroyed never completes.
    // Main thread.
    virtual void fetch(const std::string& url, Completion completion) = 0;
};

} // namespace wf

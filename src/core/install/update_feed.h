#pragma once

// The version feed the updater reads: a small JSON object that the project publishes at the
// address in the settings.
//
//   {
//       "version": "1.4.0",
//       "releaseDate": "2026-11-02",
//       "notes": "Faster start.\nThe picker remembers its size.",
//       "downloadPage": "https://wrenfold.app/download"
//   }
//
// "version" and "downloadPage" are required; "releaseDate" and "notes" may be absent. Members
// this version does not know are ignored, so the feed can grow.

#include "core/base/result.h"
#include "core/install/version.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace wf {

struct UpdateFeed {
    // A feed larger than this is refused unread (a feed is a few hundred bytes).
    static constexpr std::size_t kMaxBytes = 64 * 1024;
    // Longest release notes kept, in bytes; longer notes are cut at a character boundary and
    // end with "…".
    static constexpr std::size_t kMaxNotesBytes = 4000;

    Version version;
    std::string releaseDate; // "YYYY-MM-DD", or empty
    std::string notes; // plain text, control characters other than line feed and tab removed
    std::string downloadPage; // an address `isAllowedAddress` accepts

    // Reads a feed. An error (in words for the log and the dialog's details) for: more than
    // kMaxBytes, text that is not JSON (or not UTF-8), nesting deeper than 8, a top level that is
    // not an object, a required member missing, any known member of the wrong type, a version
    // that does not parse, a date that is not YYYY-MM-DD, or a download page that is not an
    // allowed address. Pure.
    static Result<UpdateFeed> parse(std::string_view text);

    // Whether the updater may read from, or the dialog may open, `url`: "https" to any host, or
    // plain "http" only to this machine (localhost, 127.0.0.0/8, [::1]), and nothing else: no
    // other scheme, no user name or password, no spaces or control characters. Pure.
    static bool isAllowedAddress(std::string_view url);
    // The same rule on an address already split by a URL parser (scheme and host in lower case).
    static bool isAllowedAddress(std::string_view scheme, std::string_view host);
};

} // namespace wf

// The one builder of every curl child of the online link. Each child starts with -q (no .curlrc
// can add -v and print the token into an error text) and -g (no URL globbing), by the absolute
// path of curl. A bearer token travels only in a config on standard input, which curl reads to
// its end before the transfer; a request body travels on fd 3. Neither ever stands in argv, which
// every local user can read in /proc/<pid>/cmdline.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/http_reply.h"
#include "online/link_settings.h"

namespace online {

struct CurlRequest {
    // The arguments in their order; the token's config and the body's source are spliced in at
    // the places marked by token_at and body_at.
    std::vector<std::string> args;
    std::optional<std::string> token;  // letters and digits only (checked by the callers)
    std::optional<std::string> body;
    std::size_t token_at = 0;  // index in args where "--config -" goes
    std::size_t body_at = 0;   // index in args where "--data-binary @/dev/fd/3" goes
};

struct CurlOutcome {
    bool started = false;
    bool waited = false;
    int exit_code = -1;
    std::string error;  // the system's error text when the child did not start or was lost
    std::string out;
    std::string err;
};

// The full argv (without argv[0]) that run_curl hands to curl.
std::vector<std::string> curl_argv(const CurlRequest& request);

// Runs curl for the request. on_started receives the child's pid (tests read its cmdline).
CurlOutcome run_curl(const LinkSettings& settings, const CurlRequest& request,
                     const std::function<void(int)>& on_started = {});

// Turns a finished request/upload into a reply or a failure text: a non-zero exit gives curl's
// trimmed error output or, when that is empty, "network error"; exit 0 gives the body before the
// last line feed and the status after it.
struct ReplyOrFailure {
    std::optional<HttpReply> reply;
    std::string failure;
};
ReplyOrFailure reply_from_curl(const CurlOutcome& outcome);

}  // namespace online

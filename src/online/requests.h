// Requests and uploads to the online service, each one curl child. HTTP error statuses come back
// as replies for the pages to judge (no -f); curl's exit code and error text make the failures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "online/http_reply.h"
#include "online/link_settings.h"

namespace online {

// A reply, or a failure text for the player.
using ReplyResult = std::variant<HttpReply, std::string>;

struct BackendRequest {
    std::string method;
    std::string path;
    std::optional<std::string> token;
    std::optional<std::string> body;
};

// Checks the request (method, path, token, in that order; a refusal starts no process), then
// sends it. Blocks until curl ends (30 s at most, plus start-up).
ReplyResult backend_call(const LinkSettings& settings, const BackendRequest& request,
                         const std::function<void(int)>& on_started = {});

// The path rule alone: "/api/" first, no white space or control character, and no "." or ".."
// segment before the query (curl would squash those and carry the token elsewhere).
bool service_path_ok(std::string_view path);

// POST /api/replays?only_rooms=1|0&keep=1|0 with the replay's bytes (100 B to 4 MiB).
ReplyResult upload_replay(const LinkSettings& settings, const std::string& bytes, bool only_rooms,
                          bool keep, const std::string& token,
                          const std::function<void(int)>& on_started = {});

// POST /api/me/skins (add) or PUT /api/me/skin (replace) with an .osk of 22 B to 100 MiB.
ReplyResult upload_skin_osk(const LinkSettings& settings, std::string_view name,
                            const std::string& token, bool add, const std::string& bytes,
                            const std::function<void(int)>& on_started = {});

// The first 80 characters of a name, with everything but letters, digits and "-._~" written as
// %XX of its UTF-8 bytes (upper-case hex).
std::string query_encode(std::string_view name);

// True when every byte is an ASCII letter or digit (and there is at least one).
bool token_ok(std::string_view token);

}  // namespace online

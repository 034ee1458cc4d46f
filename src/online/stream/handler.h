// One request to the stream server, answered from the stream state as it stands: the overlay
// pages and their files without a key, the live snapshots and /proxy with it. Nothing here
// knows the HTTP library; the server hands the request in and sends the answer out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "online/requests.h"
#include "shell/shared_state.h"

namespace online::stream {

inline constexpr std::size_t PROXY_BODY_CAP = 65536;

struct StreamRequest {
    std::string method;
    std::string target;  // path and query exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they came
    // Reads the body, at most `cap` bytes of it; only /proxy asks. Empty: no body.
    std::function<std::string(std::size_t cap)> read_body;
};

struct StreamResponse {
    std::uint16_t status = 200;
    std::string content_type;
    std::string body;
};

struct StoredFile {
    std::string bytes;
    std::string content_type;
};

// What the handler reaches outside the stream state.
struct StreamDeps {
    std::function<std::optional<StoredFile>(std::string_view key)> asset;  // "/app.js"
    std::function<void()> overlay_small;  // the "overlay-small" event to every page
    std::function<ReplyResult(const BackendRequest&)> backend;
    std::function<std::uint64_t()> now_ms;  // ms since 1970
};

StreamResponse handle_stream_request(shell::StreamState& state, const StreamDeps& deps,
                                     const StreamRequest& request);

// The first header of that name (ASCII letters compared without case), copied.
std::optional<std::string> request_header_value(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name);

bool proxy_path_allowed(std::string_view method, std::string_view path);

// The /stream.json and /deck.json bodies, joined as text from what is stored.
std::string stream_snapshot(const shell::StreamState& state);
std::string deck_snapshot(const shell::StreamState& state);

// Thousandths as the shortest decimal that reads back to the same double: 1000 is "1".
std::string scale_text(std::uint32_t thousandths);

}  // namespace online::stream

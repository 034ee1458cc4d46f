/*
 * Passes a request through gates in a fixed order: the enabled switch, the Host, then the key.
 * Without the key a GET can reach just the fixed list of files. With it, a GET also gets the
 * snapshots, joined from stored text, and a POST to /proxy is checked against the allowed paths
 * before it goes to the service with the stored token. Live values come from the StreamState;
 * files and outside calls go through the StreamDeps functions, which are tested for being empty
 * before use.
 */
#include "online/stream/handler.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace online::stream {

namespace {

// The size must match the list: a spare slot would be an empty name, which the path "/" would then
// match.
constexpr std::array<std::string_view, 22> SERVED = {
    "app.js",        "mods.js",        "guard.js",      "board.js",      "notice.js",     "shared.js",
    "config.js",     "gadget.js",     "overlay.js",    "std-score.js",  "deck-view.js",
    "run-widget.js", "stream-shim.js", "studio-shim.js", "deck.css",     "style.css",
    "index.html",    "board.html",    "run.html",      "gadget.html",   "notice.html",
    "all.html",
};

StreamResponse text(std::uint16_t status, std::string body) {
    return {status, "text/plain", std::move(body)};
}

StreamResponse not_found() { return text(404, "not found"); }

// Leading slashes are dropped and the rest must equal a listed name whole, so "/app.js" is found,
// while "/", a subfolder or ".." gives 404 before the asset lookup is asked.
StreamResponse file_route(const StreamDeps& deps, std::string_view path) {
    std::size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    const auto name = path.substr(skip);
    bool served = false;
    for (auto s : SERVED) served = served || s == name;
    if (!served || !deps.asset) return not_found();
    auto file = deps.asset("/" + std::string(name));
    if (!file) file = deps.asset(name);
    if (!file) return not_found();
    std::string body = std::move(file->bytes);
    if (name.ends_with(".html") && name != "all.html") {
        body = platform::utf8_lossy(body);
        // The shim goes in as the first thing inside the head, so it runs ahead of the page's own
        // scripts there. The 6 is the length of "<head>"; a page without that exact tag gets no
        // shim.
        if (const auto at = body.find("<head>"); at != std::string::npos)
            body.replace(at, 6, R"(<head><script src="/stream-shim.js"></script>)");
    }
    return {200, std::move(file->content_type), std::move(body)};
}

// vw=<unsigned 32-bit>, optionally led by one "+"; nothing for anything else.
std::optional<std::uint32_t> vw_of(std::string_view target) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return std::nullopt;
    auto query = target.substr(q + 1);
    // A second '?' ends the query: "/debug?vw=800?x" still gives 800.
    query = query.substr(0, query.find('?'));
    while (true) {
        const auto amp = query.find('&');
        const auto piece = query.substr(0, amp);
        // The first vw= piece decides, even when its value is bad. For "a=1&vw=+800" the loop
        // drops "a=1&", strips the plus that from_chars would not take, and returns 800.
        if (piece.starts_with("vw=")) {
            auto value = piece.substr(3);
            if (value.starts_with('+')) value.remove_prefix(1);
            if (value.empty()) return std::nullopt;
            for (char c : value)
                if (c < '0' || c > '9') return std::nullopt;
            std::uint32_t n = 0;
            const auto r = std::from_chars(value.data(), value.data() + value.size(), n);
            // Digits alone can still overflow: 4294967296 does not fit 32 bits and gives nothing.
            if (r.ec != std::errc() || r.ptr != value.data() + value.size()) return std::nullopt;
            return n;
        }
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

StreamResponse proxy_route(shell::StreamState& state, const StreamDeps& deps,
                           const StreamRequest& request) {
    const std::string raw = request.read_body ? request.read_body(PROXY_BODY_CAP) : std::string();
    // Parses without throwing. A missing body reads as empty text, which is not JSON either, so it
    // also ends in 400.
    const auto value = nlohmann::json::parse(raw, nullptr, false);
    if (value.is_discarded()) return text(400, "bad json");
    // A field that is missing or not a string keeps its default. Valid JSON that is no object
    // leaves the path empty, which the check below refuses with 403.
    BackendRequest call{"GET", "", std::nullopt, std::nullopt};
    if (value.is_object()) {
        if (auto m = value.find("method"); m != value.end() && m->is_string()) call.method = *m;
        if (auto p = value.find("path"); p != value.end() && p->is_string()) call.path = *p;
        if (auto b = value.find("body"); b != value.end() && b->is_string()) call.body = *b;
    }
    // Must stay ahead of the token and the backend call, so that a refused path never gets either.
    if (!proxy_path_allowed(call.method, call.path)) return text(403, "not allowed");
    auto token = state.token.get();
    if (!token.empty()) call.token = std::move(token);
    if (!deps.backend) return text(502, "network error");
    auto result = deps.backend(call);
    if (auto* failure = std::get_if<std::string>(&result)) return text(502, std::move(*failure));
    const auto& reply = std::get<HttpReply>(result);
    // The service's own status travels inside the JSON while the outer answer is 200: a 404 from
    // the service arrives as 200 with "status":404. A 502 means that the call itself failed.
    nlohmann::json out = {{"body", reply.body}, {"status", reply.status}};
    // With the default error handler, dump would throw on a reply body that is not valid UTF-8;
    // here the bad bytes are replaced.
    return {200, "application/json",
            out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

}  // namespace

std::optional<std::string> request_header_value(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (platform::ascii_iequal(n, name)) return v;
    return std::nullopt;
}

bool proxy_path_allowed(std::string_view method, std::string_view path) {
    // Just the part before '?' is tested, so "/api/rooms/7/sync?x=1" is judged as
    // "/api/rooms/7/sync".
    const auto part = path.substr(0, path.find('?'));
    if (part.size() < 5 || !part.starts_with("/api/") || part.find("..") != std::string_view::npos)
        return false;
    // The service decodes what curl sends: an escaped letter or a backslash would reach the
    // routes the tests below keep out.
    if (part.find_first_of("%\\") != std::string_view::npos) return false;
    if (method == "POST") return part.starts_with("/api/rooms/") && part.ends_with("/sync");
    // These are prefix tests, so "/api/replays/5" is refused along with "/api/replays". Methods
    // compare exactly, in capitals.
    if (method == "GET") return !part.starts_with("/api/logout") && !part.starts_with("/api/replays");
    return false;
}

std::string scale_text(std::uint32_t thousandths) {
    std::array<char, 32> buf{};
    // to_chars ignores the locale, so the point is never a comma, which would break the JSON: 1250
    // becomes "1.25".
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), thousandths / 1000.0);
    return std::string(buf.data(), r.ptr);
}

// The stored texts are pasted in unescaped, so each must already be valid JSON. An empty page
// becomes {}, but native has no such fallback and must not be empty.
std::string stream_snapshot(const shell::StreamState& state) {
    std::string page = state.stream_json.get();
    if (page.empty()) page = "{}";
    const bool active = state.active.load(), running = state.running.load();
    const std::string native = state.native.get();
    const bool editing = state.editing.load();
    const auto w = state.game_w.load(), h = state.game_h.load();
    const auto sf = scale_text(state.scale.load());
    std::string out;
    out.reserve(page.size() + native.size() + 128);
    out += R"({"active":)";
    out += active ? "true" : "false";
    out += R"(,"running":)";
    out += running ? "true" : "false";
    out += R"(,"native":)";
    out += native;
    out += R"(,"editing":)";
    out += editing ? "true" : "false";
    out += R"(,"game":{"w":)";
    out += std::to_string(w);
    out += R"(,"h":)";
    out += std::to_string(h);
    out += R"(,"sf":)";
    out += sf;
    out += R"(},"state":)";
    out += page;
    out += '}';
    return out;
}

std::string deck_snapshot(const shell::StreamState& state) {
    std::string deck = state.deck_json.get();
    if (deck.empty()) deck = "null";
    const std::string native = state.native.get();
    return R"({"native":)" + native + R"(,"deck":)" + deck + "}";
}

StreamResponse handle_stream_request(shell::StreamState& state, const StreamDeps& deps,
                                     const StreamRequest& request) {
    // The listener looks at the switch just now and then, so requests can still arrive shortly
    // after it goes off; they end here.
    if (!state.enabled.load()) return text(503, "stream server is off");
    const auto host = request_header_value(request.headers, "Host");
    // Both prefixes are 10 characters and include the colon, so a Host without a port is refused,
    // as is a missing one. A browser sends the name it was given, so another name that resolves to
    // this machine gets 403 too.
    if (!host || host->size() < 10 ||
        (!host->starts_with("127.0.0.1:") && !host->starts_with("localhost:")))
        return text(403, "forbidden");
    const std::string_view target = request.target;
    if (target.find("probe=1") != std::string_view::npos && deps.now_ms)
        shell::INGAME_LAST_SEEN_MS.store(deps.now_ms());
    const auto path = target.substr(0, target.find('?'));
    const auto given = request_header_value(request.headers, "X-Stream-Key");
    const bool keyed = given && *given == state.key;
    if (request.method == "GET") {
        if (keyed && path == "/debug") {
            // A width of 1499 sends the event and 1500 does not; the answer is "ok" either way.
            if (const auto vw = vw_of(target); vw && *vw < 1500 && deps.overlay_small)
                deps.overlay_small();
            return text(200, "ok");
        }
        if (keyed && path == "/deck.json") return {200, "application/json", deck_snapshot(state)};
        if (keyed && path == "/stream.json")
            return {200, "application/json", stream_snapshot(state)};
        // A GET for /debug or a snapshot without the right key lands here and gets 404, since
        // those names are not in the list.
        return file_route(deps, path);
    }
    if (request.method == "POST" && keyed && path == "/proxy")
        return proxy_route(state, deps, request);
    return not_found();
}

}  // namespace online::stream

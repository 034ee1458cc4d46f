/*
 * Writes the JSON answers about the stream and the deck by hand, and switches the stream on or
 * off. The values are loaded from the shared state one by one, not as one snapshot.
 */
#include "online/stream/commands.h"

#include "online/stream/handler.h"
#include "online/stream/settings.h"

namespace online::stream {

std::string stream_info_json(const shell::StreamState& state) {
    const auto port = state.port_value();
    const bool enabled = state.enabled.load();
    const auto w = state.game_w.load(), h = state.game_h.load();
    const auto sf = scale_text(state.scale.load());
    // The answer tells only whether a token is set, not the token.
    const bool has_token = !state.token.empty();
    const bool has_state = !state.stream_json.empty();
    std::string out = R"({"enabled":)";
    out += enabled ? "true" : "false";
    out += R"(,"h":)" + std::to_string(h);
    out += R"(,"has_state":)";
    out += has_state ? "true" : "false";
    out += R"(,"has_token":)";
    out += has_token ? "true" : "false";
    out += R"(,"key":")" + state.key + '"';  // hex digits only
    out += R"(,"port":)" + std::to_string(port);
    out += R"(,"sf":)" + sf;
    out += R"(,"w":)" + std::to_string(w) + '}';
    return out;
}

std::string deck_where_json(std::uint64_t now_ms, std::uint64_t last_probe_ms, bool screen) {
    // A probe time later than now gives age 0 instead of wrapping to a huge unsigned number. An
    // age of 7999 ms counts as in game, 8000 does not.
    const std::uint64_t age = now_ms > last_probe_ms ? now_ms - last_probe_ms : 0;
    std::string out = R"({"ingame":)";
    out += age < 8000 ? "true" : "false";
    out += R"(,"screen":)";
    out += screen ? "true}" : "false}";
    return out;
}

void stream_set_enabled(shell::StreamState& state, bool on, const std::function<void()>& start) {
    state.enabled.store(on);
    save_stream_settings(state);
    if (on) {
        if (start) start();
        return;
    }
    // Switching off drops the pushed state and the token, but deck_json is left alone.
    state.stream_json.set({});
    state.token.set({});
}

}  // namespace online::stream

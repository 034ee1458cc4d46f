// The stream commands the hub's pages call, over the one stream state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/shared_state.h"

namespace online::stream {

// {"enabled":..,"h":..,"has_state":..,"has_token":..,"key":"..","port":..,"sf":..,"w":..}
std::string stream_info_json(const shell::StreamState& state);

// {"ingame":..,"screen":..}: the in-game page was heard less than 8 s ago; the deck can cover
// the game on this screen.
std::string deck_where_json(std::uint64_t now_ms, std::uint64_t last_probe_ms, bool screen);

// The switch: stored, written to stream.json; on starts the server (through `start`), off
// empties the pushed page state and the token (the deck, the native list and the key stay).
void stream_set_enabled(shell::StreamState& state, bool on, const std::function<void()>& start);

}  // namespace online::stream

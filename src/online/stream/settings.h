// stream.json (the stream switch and the key the stream pages present) and the one stream state
// made from it at start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shared_state.h"

namespace online::stream {

struct StreamSettings {
    bool enabled = false;
    std::optional<std::string> key;  // only a kept key: 16 or more ASCII hex digits
};

// What a file's text says; text that is not one JSON object gives the defaults.
StreamSettings parse_stream_settings(std::string_view text);

// {"enabled":false,"key":"..."}: compact, members by name.
std::string stream_settings_json(bool enabled, std::string_view key);

// 12 random bytes as 24 lower-case hex digits.
std::string new_stream_key();

// The state for this run: the settings of stream.json in the folder (created when missing), or
// the defaults without a folder; the file is written back at once so that it holds the key in
// use. `make_key` stands in for new_stream_key in tests.
std::shared_ptr<shell::StreamState> load_stream_state(
    const std::optional<std::filesystem::path>& folder,
    const std::function<std::string()>& make_key = new_stream_key);

// Writes stream.json from the switch and the key (atomically, readable by this user only: the
// key reaches the player's token through /proxy). Failures are ignored.
void save_stream_settings(const shell::StreamState& state);

}  // namespace online::stream

/*
 * Turns the stream switch and key into a small JSON text and back, and builds the shared state a
 * run starts from. Loading parses the stored text if there is any, makes a new key when the stored
 * one does not qualify, and then saves through the same writer that later changes use. Bad input
 * ends in defaults and a failed write is dropped, so a caller gets a usable state either way.
 */
#include "online/stream/settings.h"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>

#include "platform/atomic_write.h"
#include "platform/random_bytes.h"
#include "platform/read_file.h"

namespace online::stream {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool kept_key(const std::string& key) {
    if (key.size() < 16) return false;
    for (char c : key)
        if (!is_hex(c)) return false;
    return true;
}

}  // namespace

StreamSettings parse_stream_settings(std::string_view text) {
    StreamSettings out;
    // With exceptions off, text that is not JSON becomes a discarded value, which is not an object
    // and so ends in the defaults.
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (!value.is_object()) return out;
    if (const auto e = value.find("enabled"); e != value.end() && e->is_boolean())
        out.enabled = e->get<bool>();
    if (const auto k = value.find("key"); k != value.end() && k->is_string()) {
        auto key = k->get<std::string>();
        // A key with 15 digits or one foreign character leaves the field empty, but the switch
        // read above still counts.
        if (kept_key(key)) out.key = std::move(key);
    }
    return out;
}

std::string stream_settings_json(bool enabled, std::string_view key) {
    // A key only ever holds hex digits, so it needs no escaping.
    std::string out = enabled ? R"({"enabled":true,"key":")" : R"({"enabled":false,"key":")";
    out += key;
    out += "\"}";
    return out;
}

std::string new_stream_key() {
    std::array<std::uint8_t, 12> bytes{};
    if (!platform::random_bytes(bytes)) {
        // getrandom(2) fails only on kernels without it; the library's device reads the same
        // kernel source another way.
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High half first: byte 0x3f gives "3f" and 0x05 gives "05", so the length is fixed at two
        // digits a byte.
        key += digits[b >> 4];
        key += digits[b & 15];
    }
    return key;
}

std::shared_ptr<shell::StreamState> load_stream_state(
    const std::optional<std::filesystem::path>& folder, const std::function<std::string()>& make_key) {
    auto state = std::make_shared<shell::StreamState>();
    StreamSettings settings;
    if (folder) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        state->settings_path = *folder / "stream.json";
        if (auto text = platform::read_file(*state->settings_path))
            settings = parse_stream_settings(*text);
    }
    // make_key runs only when no kept key was read, so an existing key survives restarts.
    state->key = settings.key ? *settings.key : make_key();
    state->enabled = settings.enabled;
    save_stream_settings(*state);
    return state;
}

void save_stream_settings(const shell::StreamState& state) {
    if (!state.settings_path) return;
    (void)platform::write_file_atomically(*state.settings_path,
                                          stream_settings_json(state.enabled.load(), state.key),
                                          nullptr, 0600);
}

}  // namespace online::stream

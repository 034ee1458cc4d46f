// The hub key: choosing it, registering it while the in-game keys are on, and telling the hub
// when another program holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "framework/result.h"
#include "framework/shortcut.h"

namespace overlay {

// The global-shortcut facility.
class Shortcuts {
public:
    virtual ~Shortcuts() = default;
    virtual framework::Result<framework::Shortcut> parse(std::string_view text) = 0;
    virtual framework::Status register_key(const framework::Shortcut& key) = 0;
    virtual framework::Status unregister_key(const framework::Shortcut& key) = 0;
    virtual bool is_registered(const framework::Shortcut& key) = 0;
};

using Emit = std::function<void(std::string_view name, nlohmann::json payload)>;

struct RefusedKey {
    std::mutex lock;
    std::string text;  // empty: no refusal outstanding
};
inline RefusedKey HUB_KEY_REFUSED;

// The configured hub key, "Shift+KeyO" until one is set.
std::string hub_key_text();

// The key now in use, or the text the hub shows when the key cannot be used.
struct KeyChoice {
    bool ok = false;
    std::string text;
};
KeyChoice set_hub_key(Shortcuts& shortcuts, const Emit& emit, const std::string& key);

void register_hub_key(Shortcuts& shortcuts, const Emit& emit);

// The in-game keys: Ctrl+Shift+T always, the hub key and Alt+A unless typing mode is on.
void activate_in_game_keys(Shortcuts& shortcuts, const Emit& emit);
void deactivate_in_game_keys(Shortcuts& shortcuts, const Emit& emit);

// Typing mode hands the hub key and Alt+A back while the player types in osu!. The switch is
// swapped here so two quick presses start one change; a real change is carried out by start
// (in the program a thread of its own running toggle_typing_mode).
void start_typing_mode_toggle(bool on, const std::function<void(bool on)>& start);
// Without a shortcut facility only the event and the pop-up card go out.
void toggle_typing_mode(Shortcuts* shortcuts, const Emit& emit, bool on);

// The duel deck's keys, taken without modifiers: mode 1 the arrows, Enter, R, K and Escape;
// mode 2 Enter alone; any other mode none.
void set_deck_keys(Shortcuts& shortcuts, std::uint8_t old_mode, std::uint8_t new_mode);

}  // namespace overlay

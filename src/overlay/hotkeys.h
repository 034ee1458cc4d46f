// The hub key: choosing it, registering it while the in-game keys are on, and telling the hub
// when another program holds it.
#pragma once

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

}  // namespace overlay

/*
 * Takes global keys from the system and gives them back through the Shortcuts facility, and sends
 * changes through Emit. Keys travel as text and are parsed again at each use. The configured hub
 * key sits under APP_HOTKEYS.lock and the last refused one under HUB_KEY_REFUSED.lock; this code
 * never holds both at once. HOTKEYS_ACTIVE decides whether a newly chosen hub key is registered at
 * once or left for the next activation.
 */
#include "overlay/hotkeys.h"

#include <array>

#include "overlay/banner.h"
#include "overlay/loop.h"
#include "shell/hub_window.h"
#include "shell/shared_state.h"

namespace overlay {

namespace {

constexpr const char* TYPED_KEY_TEXT =
    "A key you type with can't open the hub (it would stop working in osu! chat). Use Ctrl, Alt or Shift together "
    "with a key, or a function key.";

// Unicode white space at the start of s, as a byte length (0 when none).
std::size_t space_at(std::string_view s, bool from_end) {
    // Each entry is a whole UTF-8 sequence, so cutting one off leaves the neighbouring characters
    // intact; U+00A0, for instance, returns 2.
    static const std::vector<std::string_view> spaces = {
        " ", "\t", "\n", "\v", "\f", "\r", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
        "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
        "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (const auto sp : spaces) {
        if (sp.size() > s.size()) continue;
        if (from_end ? s.substr(s.size() - sp.size()) == sp : s.substr(0, sp.size()) == sp) return sp.size();
    }
    return 0;
}

std::string trimmed(std::string_view s) {
    while (const auto n = space_at(s, false)) s.remove_prefix(n);
    while (const auto n = space_at(s, true)) s.remove_suffix(n);
    return std::string(s);
}

// Text with a plus sign carries a modifier and passes at once: "KeyO" is a typed key, "Shift+KeyO"
// is not. "F8" matches no entry and passes too.
bool typed_key(const std::string& t) {
    if (t.find('+') != std::string::npos) return false;
    if ((t.rfind("Key", 0) == 0) || (t.rfind("Digit", 0) == 0) || (t.rfind("Numpad", 0) == 0)) return true;
    for (const char* k : {"Space", "Enter", "Comma", "Slash", "Quote", "Tab", "Period", "Backspace", "Semicolon"})
        if (t == k) return true;
    return false;
}

constexpr std::array<std::string_view, 6> DECK_KEY_CODES{"ArrowLeft", "ArrowRight", "Enter",
                                                          "KeyR",      "KeyK",       "Escape"};

std::vector<std::string_view> deck_keys_of(std::uint8_t mode) {
    if (mode == 1) return {DECK_KEY_CODES.begin(), DECK_KEY_CODES.end()};
    if (mode == 2) return {"Enter"};
    return {};
}

// Text that doesn't parse is skipped and a refused registration is ignored; set_hub_key and
// register_hub_key make their own call where the result matters.
void register_text(Shortcuts& s, std::string_view text) {
    if (auto k = s.parse(text); k.ok()) (void)s.register_key(k.value());
}
void unregister_text(Shortcuts& s, std::string_view text) {
    if (auto k = s.parse(text); k.ok()) (void)s.unregister_key(k.value());
}

}  // namespace

std::string hub_key_text() {
    std::lock_guard lock(shell::APP_HOTKEYS.lock);
    if (!shell::APP_HOTKEYS.hub_key || shell::APP_HOTKEYS.hub_key->empty()) return std::string(shell::DEFAULT_HUB_KEY);
    return *shell::APP_HOTKEYS.hub_key;
}

KeyChoice set_hub_key(Shortcuts& shortcuts, const Emit& emit, const std::string& key) {
    std::string text = trimmed(key);
    if (text.empty()) text = std::string(shell::DEFAULT_HUB_KEY);
    const auto parsed = shortcuts.parse(text);
    if (!parsed.ok()) return {false, "\"" + text + "\" can't be used as a key"};
    if (typed_key(text)) return {false, TYPED_KEY_TEXT};
    const auto& k = parsed.value();
    if (k.modifiers == (framework::mod_control | framework::mod_shift) && k.code == "KeyT")
        return {false, "Ctrl+Shift+T is the typing-mode key (it pauses every app key while you type in osu!)"};
    if (k.modifiers == framework::mod_alt && k.code == "KeyA") return {false, "Alt+A already adds the current map to your room"};
    const std::string current = hub_key_text();
    if (text == current) return {true, text};
    // The old key is released before the new one is tried, and asked for again if the system
    // refuses, with the stored text unchanged. With the in-game keys off only the text is stored,
    // and activate_in_game_keys registers it later.
    if (HOTKEYS_ACTIVE.load()) {
        unregister_text(shortcuts, current);
        if (const auto s = shortcuts.register_key(k); !s.ok()) {
            register_text(shortcuts, current);
            return {false, "Windows won't give the app that key (another program may use it): " + s.error()};
        }
    }
    {
        std::lock_guard lock(shell::APP_HOTKEYS.lock);
        shell::APP_HOTKEYS.hub_key = text;
    }
    std::lock_guard lock(HUB_KEY_REFUSED.lock);
    // A notice about another key is out of date once the choice changes; the null payload clears
    // it.
    if (!HUB_KEY_REFUSED.text.empty() && HUB_KEY_REFUSED.text != text) {
        HUB_KEY_REFUSED.text.clear();
        emit("hub-key-busy", nullptr);
    }
    return {true, text};
}

void register_hub_key(Shortcuts& shortcuts, const Emit& emit) {
    const std::string text = hub_key_text();
    std::string reason;
    bool registered = false;
    if (const auto k = shortcuts.parse(text); k.ok()) {
        if (const auto s = shortcuts.register_key(k.value()); !s.ok()) reason = s.error();
        // The facility's own answer decides: if the register call fails but the key is reported as
        // held, it counts as registered.
        registered = shortcuts.is_registered(k.value());
    } else {
        reason = k.error();
    }
    std::lock_guard lock(HUB_KEY_REFUSED.lock);
    if (registered) {
        if (!HUB_KEY_REFUSED.text.empty()) {
            HUB_KEY_REFUSED.text.clear();
            emit("hub-key-busy", nullptr);
        }
    } else if (HUB_KEY_REFUSED.text != text) {
        // One notice goes out per refused key; further attempts with the same text stay quiet
        // until the key works or another is chosen.
        HUB_KEY_REFUSED.text = text;
        emit("hub-key-busy", nlohmann::json{{"key", text}, {"error", reason}});
    }
}

void activate_in_game_keys(Shortcuts& shortcuts, const Emit& emit) {
    // Taken even in typing mode, because this key is the way out of it.
    register_text(shortcuts, "Ctrl+Shift+T");
    if (!shell::TYPING_MODE.load()) {
        register_hub_key(shortcuts, emit);
        register_text(shortcuts, "Alt+A");
    }
}

void deactivate_in_game_keys(Shortcuts& shortcuts, const Emit& emit) {
    unregister_text(shortcuts, "Ctrl+Shift+T");
    unregister_text(shortcuts, hub_key_text());
    unregister_text(shortcuts, "Alt+A");
    // The switch is reset so the next activation takes the full set; the event goes out only if
    // typing mode was on.
    if (shell::TYPING_MODE.exchange(false)) emit("typing-mode", false);
}

void start_typing_mode_toggle(bool on, const std::function<void(bool on)>& start) {
    if (shell::TYPING_MODE.exchange(on) == on) return;
    start(on);
}

void toggle_typing_mode(Shortcuts* shortcuts, const Emit& emit, bool on) {
    if (shortcuts && HOTKEYS_ACTIVE.load()) {
        if (on) {
            unregister_text(*shortcuts, hub_key_text());
            unregister_text(*shortcuts, "Alt+A");
        } else {
            register_hub_key(*shortcuts, emit);
            register_text(*shortcuts, "Alt+A");
        }
    }
    emit("typing-mode", on);
    emit("notice-push",
         toast_card(on ? "\u2328 Typing mode on: app hotkeys paused (Ctrl+Shift+T to resume)"
                       : "\u2328 Typing mode off: hotkeys are back"));
}

void set_deck_keys(Shortcuts& shortcuts, std::uint8_t old_mode, std::uint8_t new_mode) {
    // Old keys go first because the modes overlap: from 1 to 2, six keys are released and Enter is
    // taken again. In the other order Enter would be registered and then lost.
    for (const auto code : deck_keys_of(old_mode)) unregister_text(shortcuts, code);
    for (const auto code : deck_keys_of(new_mode)) register_text(shortcuts, code);
    shell::DECK_KEY_MODE.store(new_mode);
}

}  // namespace overlay

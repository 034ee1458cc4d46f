// osu!stable's per-user settings file (the newest "osu!.*.cfg" of its folder) and the few
// settings the program reads from it, and osu!lazer's game.ini Skin line. Every read is a pure
// function of the text except stable_user_cfg; none reports an error: what cannot be found is none, false or a default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings_text.h"

namespace osu {

// The text of the newest user settings file in the osu!stable folder, or none. A file that is
// not valid UTF-8 (a skin or player name in a legacy code page) is still read, each bad byte
// becoming U+FFFD, so one odd byte never costs the Songs folder and the play keys.
std::optional<std::string> stable_user_cfg(const std::filesystem::path& stable_dir);

// The trimmed value of the first line with that key (possibly empty), or none.
using platform::cfg_get;
// A whole number of at least 200 that fits in 32 bits, optionally after one "+".
std::optional<std::uint32_t> cfg_get_size(std::string_view text, std::string_view key);

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const WindowSize&) const = default;
};
std::optional<WindowSize> stable_window_cfg(std::string_view text);
// True when any "Fullscreen" line holds exactly "1".
bool stable_cfg_fullscreen(std::string_view text);

// What the user settings in an osu!stable folder say of the game's window: fullscreen or not and
// stable_window_cfg's size; none when the folder has no user settings.
struct StableWindowSettings {
    bool fullscreen = false;
    std::optional<WindowSize> size;
};
std::optional<StableWindowSettings> stable_window_settings(const std::filesystem::path& stable_dir);

enum class PathStyle { windows, posix };
// The Songs folder: the first "BeatmapDirectory" value ("Songs" when missing or empty),
// absolute as it stands or joined onto the osu!stable folder by the style's rules.
std::string stable_songs_dir(std::string_view text, std::string_view stable_dir, PathStyle style);
std::filesystem::path stable_songs_dir(std::string_view text,
                                       const std::filesystem::path& stable_dir);

// The skin in use from game.ini: the first "Skin" value, lower-cased, when 36 bytes long.
std::optional<std::string> lazer_skin_id(std::string_view game_ini);

}  // namespace osu

// Watching another player through osu!: osu!stable spectates a player named in an osu:// link,
// osu!lazer can only open the player's profile, so the link follows the client that runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace osu {

inline constexpr std::string_view UNKNOWN_PLAYER_TEXT = "unknown player";

// "osu://spectate/<name>": the name kept to ASCII letters, digits, blanks, "-", "_", "[" and
// "]", at most 32 of them before the blanks at both ends are trimmed, inner blanks as "%20".
// None when nothing usable is left.
std::optional<std::string> spectate_link(std::string_view username);

struct SpectateFailure {
    std::string text;
};

// "stable" (a spectate link went to the running osu!stable, whose window was found) or "lazer"
// (the profile link "osu://u/<id>" was opened). A running osu!stable with an unusable name never
// falls back to the id. `open` is shell_open: none on success, else its failure text.
std::variant<std::string, SpectateFailure> spectate(
    bool stable_running, std::string_view username, std::optional<std::uint64_t> user_id,
    const std::function<std::optional<std::string>(const std::string& link)>& open);

}  // namespace osu

// Settings texts of "key = value" lines, as osu!stable's user settings and osu!lazer's game.ini
// are written: lines end at a line feed (a carriage return before it dropped), a line without
// "=" is passed over, and key and value are trimmed of Unicode white space.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Calls f(key, value) for each line in order until f returns true.
void for_each_setting(std::string_view text,
                      const std::function<bool(std::string_view key, std::string_view value)>& f);

// The trimmed value of the first line with that key (possibly empty), or none.
std::optional<std::string> cfg_get(std::string_view text, std::string_view key);

}  // namespace platform

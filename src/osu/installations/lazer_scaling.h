// osu!lazer's screen scaling and interface scale from its game.ini, so a replay drawn here and
// the cursor captured while osu!lazer runs sit where the game puts its picture.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace osu {

struct LazerScaling {
    std::string mode;  // "all", "play" or "off"
    double x = 0.5, y = 0.5, w = 0.8, h = 0.8, ui = 1.0;
};

// The value of the first "key = value" line whose trimmed key is exactly the key, trimmed.
std::optional<std::string> ini_value(std::string_view text, std::string_view key);

// A plain decimal ("-0.2", "1e-1"; not "0,5", "abc", "inf" or "nan"), or none.
std::optional<double> plain_decimal(std::string_view text);

// The record from game.ini's text; none without a Scaling line.
std::optional<LazerScaling> lazer_scaling_from_ini(std::string_view game_ini);

// game.ini in osu!lazer's data folder, else in <roaming>/osu; none when neither reads.
std::optional<LazerScaling> lazer_scaling(const std::optional<std::filesystem::path>& data_dir,
                                          const std::optional<std::filesystem::path>& roaming);

nlohmann::json lazer_scaling_json(const LazerScaling& s);

}  // namespace osu

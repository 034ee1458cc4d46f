/*
 * Turns the text of a game.ini into a LazerScaling record. lazer_scaling picks the file and
 * lazer_scaling_from_ini maps its lines, getting each number through setting. Only the Scaling
 * line is required: a missing or unparsable number takes its default, and one out of range is
 * pulled to the nearest limit.
 */
#include "osu/installations/lazer_scaling.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "osu/installations/settings_files.h"
#include "platform/read_file.h"
#include "platform/text.h"

namespace osu {
namespace {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    // Bytes that are not valid UTF-8 count as no file, so lazer_scaling goes on to the roaming
    // folder.
    auto bytes = platform::read_file(path);
    if (!bytes || !platform::utf8_valid(*bytes)) return std::nullopt;
    return bytes;
}

double setting(std::string_view text, std::string_view key, double fallback, double lo,
               double hi) {
    const auto value = ini_value(text, key);
    const auto number = value ? plain_decimal(*value) : std::nullopt;
    if (!number) return fallback;
    // plain_decimal has already refused nan, which std::clamp could not order. A ScalingPositionX
    // of -0.2 becomes 0.0 and a UIScale of 2 becomes 1.6.
    return std::clamp(*number, lo, hi);
}

}  // namespace

std::optional<std::string> ini_value(std::string_view text, std::string_view key) {
    // The same line rule as osu!stable's settings file: split at the first "=", both sides
    // trimmed, the first matching key wins.
    return cfg_get(text, key);
}

std::optional<double> plain_decimal(std::string_view text) {
    // std::from_chars takes no leading plus, so one is removed first.
    if (text.starts_with('+')) text.remove_prefix(1);
    // std::from_chars would accept inf and nan; the first character rules those out, and the
    // isfinite test below catches -inf.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' ||
                          text[0] == '.'))
        return std::nullopt;
    double out = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out,
                                           std::chars_format::general);
    // The whole text must be consumed: 0,5 stops at the comma and is refused.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out))
        return std::nullopt;
    return out;
}

std::optional<LazerScaling> lazer_scaling_from_ini(std::string_view ini) {
    const auto scaling = ini_value(ini, "Scaling");
    if (!scaling) return std::nullopt;
    LazerScaling s;
    if (*scaling == "Everything" || *scaling == "ExcludeOverlays") s.mode = "all";
    else if (*scaling == "Gameplay") s.mode = "play";
    else s.mode = "off";
    s.ui = setting(ini, "UIScale", 1.0, 0.8, 1.6);
    s.x = setting(ini, "ScalingPositionX", 0.5, 0.0, 1.0);
    s.y = setting(ini, "ScalingPositionY", 0.5, 0.0, 1.0);
    s.w = setting(ini, "ScalingSizeX", 0.8, 0.0, 1.0);
    s.h = setting(ini, "ScalingSizeY", 0.8, 0.0, 1.0);
    return s;
}

std::optional<LazerScaling> lazer_scaling(const std::optional<std::filesystem::path>& data_dir,
                                          const std::optional<std::filesystem::path>& roaming) {
    std::optional<std::string> text;
    if (data_dir) text = read_text(*data_dir / "game.ini");
    // The fallback is for a file that cannot be read; a readable one without a Scaling line ends
    // the search with none.
    if (!text && roaming) text = read_text(*roaming / "osu" / "game.ini");
    if (!text) return std::nullopt;
    return lazer_scaling_from_ini(*text);
}

nlohmann::json lazer_scaling_json(const LazerScaling& s) {
    return nlohmann::json{{"mode", s.mode}, {"x", s.x}, {"y", s.y},
                          {"w", s.w},       {"h", s.h}, {"ui", s.ui}};
}

}  // namespace osu

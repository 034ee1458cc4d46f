/*
 * Turns the clients' settings texts and JSON into the fraction of the window that the game covers
 * and into lazer's mouse options, and maps client pixels to playfield pixels with that fraction.
 * The readers fall back to defaults when a value is missing or has the wrong type, so unreadable
 * text gives the full area or the default input rather than an error. An area from either reader
 * can go straight into to_playfield. No state is kept between calls.
 */
#include "cursor/game_area.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "platform/settings_text.h"
#include "platform/text.h"

namespace cursor {

namespace {

using platform::ascii_iequal;
using platform::trim_unicode_space;

bool cfg_flag(std::string_view text, std::string_view key) {
    const auto v = platform::cfg_get(text, key);
    return v && (*v == "1" || ascii_iequal(*v, "true"));
}

std::optional<double> parse_double(std::string_view s) {
    s = trim_unicode_space(s);
    // std::from_chars takes a minus sign but no plus, so the plus is dropped first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

double number_or(const nlohmann::json& o, const char* key, double fallback) {
    if (!o.is_object()) return fallback;
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return fallback;
    return it->get<double>();
}

}  // namespace

// A copy of the first object whose "$type" string contains the word.
std::optional<nlohmann::json> json_type_name(const std::vector<nlohmann::json>& list,
                                             std::string_view word) {
    for (const auto& element : list) {
        if (!element.is_object()) continue;
        const auto it = element.find("$type");
        if (it == element.end() || !it->is_string()) continue;
        if (it->get_ref<const std::string&>().find(word) != std::string::npos) return element;
    }
    return std::nullopt;
}

GameArea game_area_from_scaling(const nlohmann::json& scaling) {
    std::string mode = "off";
    if (scaling.is_object()) {
        const auto it = scaling.find("mode");
        if (it != scaling.end() && it->is_string()) mode = it->get<std::string>();
    }
    if (mode == "off") return {};
    const double w = std::min(std::max(number_or(scaling, "w", 1.0), 0.2), 1.0);
    const double h = std::min(std::max(number_or(scaling, "h", 1.0), 0.2), 1.0);
    const double x = number_or(scaling, "x", 0.5);
    const double y = number_or(scaling, "y", 0.5);
    // x and y share out the space the smaller area leaves free: with w 0.8 and x 0.5 the left edge
    // is 0.2 * 0.5 = 0.1, and x 1 puts the area against the right edge.
    return {(1 - w) * x, (1 - h) * y, w, h};
}

GameArea read_stable_display(std::string_view text, double client_w, double client_h) {
    if (!cfg_flag(text, "Fullscreen") || !cfg_flag(text, "Letterboxing")) return {};
    // Written as a negated comparison so that a NaN size is refused too, before the divisions
    // below.
    if (!(client_w > 0) || !(client_h > 0)) return {};
    const auto wf_text = platform::cfg_get(text, "WidthFullscreen");
    const auto hf_text = platform::cfg_get(text, "HeightFullscreen");
    if (!wf_text || !hf_text) return {};
    const auto wf = parse_double(*wf_text);
    const auto hf = parse_double(*hf_text);
    if (!wf || !hf || !std::isfinite(*wf) || !std::isfinite(*hf)) return {};
    // A 1280 wide game in a 1920 wide client gives 0.667; a setting larger than the client is cut
    // to 1.
    const double tw = std::min(std::max(*wf / client_w, 0.05), 1.0);
    const double th = std::min(std::max(*hf / client_h, 0.05), 1.0);
    if (tw > 0.999 && th > 0.999) return {};
    const auto position = [&](std::string_view key) {
        const auto v = platform::cfg_get(text, key);
        const auto p = v ? parse_double(*v) : std::nullopt;
        const double d = p && std::isfinite(*p) ? *p : 0.0;
        return std::min(std::max(d, -100.0), 100.0);
    };
    const double px = position("LetterboxPositionX");
    const double py = position("LetterboxPositionY");
    // Maps -100..100 to 0..1 of the free space: position 0 with tw 0.5 gives 100 / 200 * 0.5 =
    // 0.25, which is centred.
    return {(px + 100) / 200 * (1 - tw), (py + 100) / 200 * (1 - th), tw, th};
}

LazerInput read_lazer_input(std::string_view input_json, std::string_view framework_ini) {
    const auto doc = nlohmann::json::parse(input_json, nullptr, false);
    std::vector<nlohmann::json> handlers;
    if (doc.is_object()) {
        const auto it = doc.find("InputHandlers");
        if (it != doc.end() && it->is_array()) handlers = it->get<std::vector<nlohmann::json>>();
    }
    LazerInput in;
    const auto mouse = json_type_name(handlers, "MouseHandler");
    const auto tablet = json_type_name(handlers, "OpenTabletDriverHandler");
    if (mouse) {
        const auto enabled = mouse->find("Enabled");
        if (enabled != mouse->end() && enabled->is_boolean() && enabled->get<bool>()) {
            const auto rel = mouse->find("UseRelativeMode");
            // An enabled mouse handler without a boolean UseRelativeMode counts as relative.
            in.relative = rel != mouse->end() && rel->is_boolean() ? rel->get<bool>() : true;
        } else {
            in.relative = false;
        }
        const double s = number_or(*mouse, "Sensitivity", 1.0);
        in.sensitivity = std::isfinite(s) && s > 0 ? s : 1.0;
    }
    std::string_view rest = framework_ini;
    // Only a line saying true ends the search; a false one is passed over, so a later true still
    // counts.
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_unicode_space(line.substr(0, eq)) == "MapAbsoluteInputToWindow" &&
            ascii_iequal(trim_unicode_space(line.substr(eq + 1)), "true")) {
            in.to_window = true;
            break;
        }
    }
    if (tablet) {
        const auto enabled = tablet->find("Enabled");
        if (enabled != tablet->end() && enabled->is_boolean()) in.tablet = enabled->get<bool>();
    }
    return in;
}

std::string decimal(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ec == std::errc() ? end : buf);
    // Whole numbers come out as "1" and get ".0"; text with an exponent, infinities and NaN stay
    // as they are.
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string area_text(const GameArea& a) {
    return "(" + decimal(a.left) + ", " + decimal(a.top) + ", " + decimal(a.width) + ", " +
           decimal(a.height) + ")";
}

std::string input_text(const LazerInput& in) {
    const auto b = [](bool v) { return v ? "true" : "false"; };
    return std::string("LazerInput { relative: ") + b(in.relative) +
           ", sensitivity: " + decimal(in.sensitivity) + ", to_window: " + b(in.to_window) +
           ", tablet: " + b(in.tablet) + " }";
}

PlayfieldPoint to_playfield(double px, double py, double w, double h, const GameArea& area) {
    const double ox = area.left * w, oy = area.top * h;
    const double aw = area.width * w, ah = area.height * h;
    const double sy = ah / 480, sx = aw / 640;
    double s;
    // The result of std::min with a NaN depends on the argument order, so a NaN scale is set aside
    // for the other one by hand.
    if (std::isnan(sy))
        s = sx;
    else if (std::isnan(sx))
        s = sy;
    else
        s = std::min(sy, sx);
    // With the full area of a 1920 x 1080 client, s is min(2.25, 3) = 2.25, the side margin is
    // (1920 - 1152) / 2 = 384 and the top one 18 + 108 = 126, so client point (960, 558) becomes
    // (256, 192), the middle of the playfield.
    return {(px - ox - (aw - 512 * s) / 2) / s, (py - oy - (8 * s + (ah - 384 * s) / 2)) / s};
}

}  // namespace cursor

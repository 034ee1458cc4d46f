// Where in osu!'s window the game is drawn, and how osu!lazer reads the mouse: both read from the
// clients' own settings texts (nothing here touches a file), plus the mapping of a client-pixel
// position into the 512 × 384 playfield.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cursor {

// Fractions of the client area; (0, 0, 1, 1) is all of it.
struct GameArea {
    double left = 0, top = 0, width = 1, height = 1;
    bool operator==(const GameArea&) const = default;
};

struct LazerInput {
    bool relative = true;      // "High precision mouse": raw relative moves
    double sensitivity = 1.0;  // finite and above 0
    bool to_window = false;    // tablets mapped onto the window, not the screen
    bool tablet = false;       // the game's own tablet handler is on
    bool operator==(const LazerInput&) const = default;
};

// osu!lazer's screen scaling (the `LazerScaling` record: mode, x, y, w, h).
GameArea game_area_from_scaling(const nlohmann::json& scaling);
// A copy of the first object of osu!lazer's input handlers whose "$type" string contains the word.
std::optional<nlohmann::json> json_type_name(const std::vector<nlohmann::json>& list,
                                             std::string_view word);
// osu!stable's letterboxing in a client of that size.
GameArea read_stable_display(std::string_view cfg_text, double client_w, double client_h);
// input.json and framework.ini as texts (a file that could not be read is empty text).
LazerInput read_lazer_input(std::string_view input_json, std::string_view framework_ini);

// Shortest text that reads back as the same double, with at least one decimal: "1.0", "0.1",
// "1e+300" stays as it is.
std::string decimal(double v);
// "(0.1, 0.1, 0.8, 0.8)"
std::string area_text(const GameArea& a);
// "LazerInput { relative: true, sensitivity: 1.0, to_window: false, tablet: false }"
std::string input_text(const LazerInput& in);

struct PlayfieldPoint {
    double x = 0, y = 0;
};
// A position in client pixels (px, py) of a w × h client, in playfield pixels; not clamped.
PlayfieldPoint to_playfield(double px, double py, double w, double h, const GameArea& area);

}  // namespace cursor

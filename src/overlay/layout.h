// The overlay layout: the default spots, overlay.json's strict reading and its written form,
// loading at start, saving atomically, and the anchor rule that turns a dragged window's
// rectangle back into a spot.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/widget_cfg.h"

namespace overlay {

using shell::WidgetCfg;
using shell::WidgetMap;

struct DefaultSpot {
    std::string_view label;
    bool enabled;
    double fx, fy;
};

// The eleven widgets, then the seventeen elements drawn inside the `elements` window.
inline constexpr std::array<DefaultSpot, 28> DEFAULT_LAYOUT{{
    {"live", false, 0.8176, 0.175},   {"board", false, 0, 0.3139},      {"boardplay", true, 0.0012, 0.1625},
    {"run", true, 0.7809, 0.0083},    {"session", false, 0.4344, 0.0507}, {"playlist", false, 0.4371, 0.2264},
    {"keys", false, 0.9008, 0.8944},  {"chat", false, 0.3211, 0.8229},  {"stream", false, 0.0047, 0.3},
    {"party", true, 0.0047, 0.6007},  {"notice", true, 0.8641, 0.9181}, {"pp", false, 0.905, 0.2},
    {"ppfc", false, 0.905, 0.455},    {"acc", false, 0.905, 0.285},     {"combo", false, 0.905, 0.37},
    {"score", false, 0.905, 0.54},    {"hits", false, 0.4, 0.9},        {"miss", false, 0.905, 0.625},
    {"grade", false, 0.85, 0.2},      {"ur", false, 0.8, 0.8},          {"hiterr", false, 0.46, 0.82},
    {"progress", false, 0.36, 0.955}, {"mods", false, 0.02, 0.05},      {"mapinfo", false, 0.02, 0.62},
    {"mappp", false, 0.02, 0.45},     {"stars", false, 0.3, 0.02},      {"title", false, 0.36, 0.05},
    {"mapstats", false, 0.36, 0.11},
}};

inline constexpr std::array<std::string_view, 17> LAYOUT_ELEMENTS{
    "pp",     "ppfc", "acc",  "combo",   "score", "hits",  "miss",  "grade",   "ur",
    "hiterr", "progress", "mods", "mapinfo", "mappp", "stars", "title", "mapstats"};

WidgetMap default_widget_cfgs();

// Reads overlay.json's text: one object of label -> entry, nothing but whitespace after it,
// valid UTF-8, a key given twice inside an entry refuses it, one refused entry refuses all. A
// label given twice: the later entry wins. Nothing, with why in `why`, when refused.
std::optional<WidgetMap> read_layout_text(std::string_view text, std::string& why);

// The written form: two-space indentation, the default labels in table order and then the
// others bytewise, `mon` always present, numbers in their shortest round-trip form with ".0" on
// whole ones, no newline at the end.
std::string write_layout_text(const WidgetMap& map);
// The same in one line, as get_overlay_cfg answers.
std::string write_layout_compact(const WidgetMap& map);
std::string number_text(double value);

// (fraction, anchor) along one axis.
std::pair<double, double> widget_anchor_fraction(int area_start, int area_length, int window_start,
                                                 int window_size);

// The folder is made first; nothing when it cannot be.
std::optional<std::filesystem::path> overlay_cfg_path(const std::optional<std::filesystem::path>& data_dir);

// The defaults with the file's entries laid over them; sets CFG_WAS_SAVED when the file was read
// and accepted. A file that was there but refused is
// remembered, so the first save keeps a copy of it as overlay.json.bad before replacing it.
WidgetMap load_overlay_cfg(const std::optional<std::filesystem::path>& path);
// Replaces the file whole (platform::write_file_atomically). The caller holds the layout map's
// lock, so the file always matches one state of the map. False when nothing was written, with
// the reason in `why`: among them a refused file whose copy overlay.json.bad could not be made,
// which is then left in place (the reason also goes to the standard error stream).
bool save_overlay_cfg(const std::optional<std::filesystem::path>& path, const WidgetMap& map,
                      std::string* why = nullptr);

}  // namespace overlay

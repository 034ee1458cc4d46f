// The beatmap as the calculator sees it: what a .osu file says, checked and bounded, in the
// file's own game mode. Nothing here depends on a game mode's rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pp {

enum class GameMode : std::uint8_t { Osu = 0, Taiko = 1, Catch = 2, Mania = 3 };

struct Pos {
  float x = 0, y = 0;
};

enum class PathType : std::uint8_t { Catmull, Bezier, Linear, Perfect };

struct PathControlPoint {
  Pos pos;
  std::optional<PathType> type;
};

struct TimingPoint {
  double time = 0;
  double beat_len = 1000;
};

struct DifficultyPoint {
  double time = 0;
  double slider_velocity = 1;
  bool generate_ticks = true;
};

struct EffectPoint {
  double time = 0;
  double scroll_speed = 1;
};

struct Slider {
  std::vector<PathControlPoint> control_points;
  std::optional<double> expected_len;
  int repeats = 0;
};

struct HitObject {
  enum class Kind : std::uint8_t { Circle, Slider, Spinner, Hold };
  Pos pos;
  double start_time = 0;
  Kind kind = Kind::Circle;
  std::uint8_t sound = 0;
  double end_time = 0;  // spinners and holds
  int slider = -1;      // index into Beatmap::sliders
};

// Limits that no real map reaches; past them the map is refused with a description instead of
// letting one text make us build an unbounded amount of objects.
inline constexpr std::size_t kMaxHitObjects = 200000;
inline constexpr std::size_t kMaxControlPoints = 20000;  // per slider
inline constexpr std::size_t kMaxTimingPoints = 100000;
inline constexpr std::size_t kMaxNestedObjects = 500000;  // per map, ticks and droplets included
inline constexpr int kMaxRepeats = 9000;
// Following a map object by object redoes the sums over its objects or sections at each step;
// past this much work (a map of some fifty thousand objects) the gradual calculation refuses.
inline constexpr double kMaxGradualWork = 2.5e9;
inline constexpr double kMaxMapTime = 24.0 * 3600 * 1000;  // ms

struct Beatmap {
  int version = 14;
  GameMode mode = GameMode::Osu;
  float hp = 5, cs = 5, od = 5, ar = 5;
  double slider_multiplier = 1.4;
  double slider_tick_rate = 1;
  float stack_leniency = 0.7f;
  std::vector<TimingPoint> timing_points;
  std::vector<DifficultyPoint> difficulty_points;
  std::vector<EffectPoint> effect_points;
  std::vector<HitObject> hit_objects;
  std::vector<Slider> sliders;

  const TimingPoint* timing_point_at(double time) const;
  // The slider velocity multiplier and whether ticks are made, as the point in force says.
  DifficultyPoint difficulty_point_at(double time) const;
  double scroll_speed_at(double time) const;
};

// Either a beatmap or the reason it could not be read.
struct DecodeResult {
  std::optional<Beatmap> map;
  std::string error;
};

DecodeResult decode(std::string_view text);

}  // namespace pp

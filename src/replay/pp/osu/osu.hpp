// osu!standard: objects with stacking and slider paths, the aim, speed and flashlight skills,
// and the performance of a play.
#pragma once

#include <optional>
#include <vector>

#include "pp/any/settings.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/model/gradual.hpp"

namespace pp::osu {

struct DifficultyAttributes {
  double aim = 0, speed = 0, flashlight = 0;
  double slider_factor = 1, speed_note_count = 0, aim_difficult_slider_count = 0;
  double aim_difficult_strain_count = 0, speed_difficult_strain_count = 0;
  double ar = 0, great_hit_window = 0, ok_hit_window = 0, meh_hit_window = 0, hp = 0;
  std::uint32_t n_circles = 0, n_sliders = 0, n_large_ticks = 0, n_spinners = 0;
  double stars = 0;
  std::uint32_t max_combo = 0;
};

struct PerformanceAttributes {
  DifficultyAttributes difficulty;
  double pp = 0, pp_acc = 0, pp_aim = 0, pp_flashlight = 0, pp_speed = 0;
  double effective_miss_count = 0;
  std::optional<double> speed_deviation;
};

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s);
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s);

class GradualDifficulty;
// One step per object, each step doing only that object's share of the work.
using Gradual = StepGradual<GradualDifficulty, PerformanceAttributes>;

}  // namespace pp::osu

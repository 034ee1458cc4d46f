// osu!mania: the strain of each column and of the hand, and the performance of a play.
#pragma once

#include "pp/any/settings.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/model/gradual.hpp"

namespace pp::mania {

struct DifficultyAttributes {
  double stars = 0;
  std::uint32_t n_objects = 0, n_hold_notes = 0, max_combo = 0;
};

struct PerformanceAttributes {
  DifficultyAttributes difficulty;
  double pp = 0, pp_difficulty = 0;
};

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s);
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s);

struct GradualDifficulty;
// One step per note, hold notes included.
using Gradual = StepGradual<GradualDifficulty, PerformanceAttributes>;

}  // namespace pp::mania

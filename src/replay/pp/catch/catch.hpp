// osu!catch: fruits, juice streams and banana showers with the game's fixed-seed offsets, the
// movement skill, and the performance of a play.
#pragma once

#include "pp/any/settings.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/model/gradual.hpp"

namespace pp::catch_mode {

struct DifficultyAttributes {
  double stars = 0, ar = 0;
  std::uint32_t n_fruits = 0, n_droplets = 0, n_tiny_droplets = 0;
  std::uint32_t max_combo() const { return n_fruits + n_droplets; }
};

struct PerformanceAttributes {
  DifficultyAttributes difficulty;
  double pp = 0;
};

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s);
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s);

struct GradualDifficulty;
// One step per fruit or droplet: the objects that carry combo.
using Gradual = StepGradual<GradualDifficulty, PerformanceAttributes>;

}  // namespace pp::catch_mode

// osu!taiko: hits, drumrolls and swells; the rhythm, reading, colour and stamina skills; and the
// performance of a play.
#pragma once

#include <optional>

#include "pp/any/settings.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/model/gradual.hpp"

namespace pp::taiko {

struct DifficultyAttributes {
  double stamina = 0, rhythm = 0, colour = 0, reading = 0, mono_stamina_factor = 0;
  double great_hit_window = 0, ok_hit_window = 0;
  double stars = 0;
  std::uint32_t max_combo = 0;
};

struct PerformanceAttributes {
  DifficultyAttributes difficulty;
  double pp = 0, pp_acc = 0, pp_difficulty = 0, effective_miss_count = 0;
  std::optional<double> estimated_unstable_rate;
};

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s);
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s);

struct GradualDifficulty;
// One step per hit; drumrolls and swells go along with the hits around them.
using Gradual = StepGradual<GradualDifficulty, PerformanceAttributes>;

}  // namespace pp::taiko

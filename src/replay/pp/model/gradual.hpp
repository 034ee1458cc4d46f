// The gradual calculation every mode shares: the mode's difficulty, fed one step at a time,
// and the performance of the play after each step.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "pp/any/settings.hpp"

namespace pp {

struct Beatmap;

// `Difficulty` is a mode's stepwise difficulty: built from the map and settings, `step()` takes
// in one more step (false once there is none), `attributes()` reads the difficulty so far and
// `remaining()` counts the steps left. The members are defined in gradual_steps.hpp and
// instantiated once, in the mode's own source, where `Difficulty` is complete.
template <typename Difficulty, typename Performance>
class StepGradual {
 public:
  StepGradual(const Beatmap& map, const Settings& s);
  ~StepGradual();
  StepGradual(StepGradual&&) noexcept;
  std::optional<Performance> next(const ScoreState& state);
  std::size_t remaining() const;

 private:
  std::unique_ptr<Difficulty> diff_;
  Settings settings_;
};

}  // namespace pp

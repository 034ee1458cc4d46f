// The members of StepGradual, for the one source of each mode that instantiates it.
#pragma once

#include <stdexcept>

#include "pp/model/beatmap.hpp"
#include "pp/model/gradual.hpp"

namespace pp {

// Each step of a gradual calculation reads every section so far; a mode whose `Difficulty`
// can tell that cost up front (`gradual_work`) refuses a map past the cap before any work.
template <typename D, typename P>
StepGradual<D, P>::StepGradual(const Beatmap& map, const Settings& s) : settings_(s) {
  if constexpr (requires { D::gradual_work(map, s); }) {
    if (D::gradual_work(map, s) > kMaxGradualWork) throw std::length_error("the map is too long to follow object by object");
  }
  diff_ = std::make_unique<D>(map, s);
}

template <typename D, typename P>
StepGradual<D, P>::~StepGradual() = default;

template <typename D, typename P>
StepGradual<D, P>::StepGradual(StepGradual&&) noexcept = default;

// `performance` is the mode's own, found beside its attribute types.
template <typename D, typename P>
std::optional<P> StepGradual<D, P>::next(const ScoreState& state) {
  if (!diff_->step()) return std::nullopt;
  return performance(diff_->attributes(), state, settings_);
}

template <typename D, typename P>
std::size_t StepGradual<D, P>::remaining() const {
  return diff_->remaining();
}

// The full calculation is the gradual one run to its end.
template <typename D>
auto full_difficulty(const Beatmap& map, const Settings& s) {
  D d(map, s);
  while (d.step()) {
  }
  return d.attributes();
}

}  // namespace pp

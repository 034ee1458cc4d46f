// A slider's path: its control points approximated by line pieces, cut or extended to the length
// the map states, the way the game draws it.
#pragma once

#include <vector>

#include "pp/model/beatmap.hpp"

namespace pp {

class SliderPath {
 public:
  SliderPath(const std::vector<PathControlPoint>& points, std::optional<double> expected_len);
  double distance() const { return cumulative_.empty() ? 0.0 : cumulative_.back(); }
  // Position relative to the slider's head at a fraction (0..1) of its length.
  Pos position_at(double progress) const;

 private:
  std::vector<Pos> path_;
  std::vector<double> cumulative_;
};

}  // namespace pp

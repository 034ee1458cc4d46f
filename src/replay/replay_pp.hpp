// The pp of a replay after each object of its map, for the replay viewer's pp line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mireloquin::replay {

// The seven running totals after one object: 300s, 100s, 50s, misses, best combo, slider
// ticks and repeats hit, slider ends hit.
using PpState = std::array<std::uint32_t, 7>;

struct PpOverrides {
  std::optional<float> cs, ar, od, hp;
};

// A list of pp values, one per state the map had an object for, or a failure text.
using PpResult = std::variant<std::vector<double>, std::string>;

PpResult replay_pp_compute(const std::string& osu, std::uint32_t mods, double rate, bool lazer,
                           const PpOverrides& overrides, const std::vector<PpState>& states);

// Two decimals, halves away from zero.
double round_pp(double pp);

}  // namespace mireloquin::replay

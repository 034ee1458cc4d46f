/*
 * Turns the mods and overrides of a request into one clock rate and four difficulty values.
 */
#include "pp/any/settings.hpp"

#include <algorithm>
#include <cmath>

#include "pp/model/beatmap.hpp"

namespace pp {

double Settings::rate() const {
  // Zero, negative and non-finite rates fall through to the mods, since the calculators divide
  // times by the result.
  if (clock_rate && std::isfinite(*clock_rate) && *clock_rate > 0) return *clock_rate;
  if (has(mods::DT) || has(mods::NC)) return 1.5;
  if (has(mods::HT)) return 0.75;
  return 1.0;
}

AdjustedDifficulty adjust(const Beatmap& map, const Settings& s) {
  auto pick = [](std::optional<float> o, float own) { return o && std::isfinite(*o) ? *o : own; };
  AdjustedDifficulty d{pick(s.cs, map.cs), pick(s.ar, map.ar), pick(s.od, map.od), pick(s.hp, map.hp)};
  // HR wins when both bits are set. An ar of 8 would become 11.2 and is held at 10.
  if (s.has(mods::HR)) {
    d.cs = std::min(d.cs * 1.3f, 10.0f);
    d.ar = std::min(d.ar * 1.4f, 10.0f);
    d.od = std::min(d.od * 1.4f, 10.0f);
    d.hp = std::min(d.hp * 1.4f, 10.0f);
  } else if (s.has(mods::EZ)) {
    d.cs *= 0.5f;
    d.ar *= 0.5f;
    d.od *= 0.5f;
    d.hp *= 0.5f;
  }
  return d;
}

}  // namespace pp

// What a calculation is asked for: the mods, the clock rate, osu!lazer or osu!stable rules and
// the difficulty overrides; and the hit results of a play.
#pragma once

#include <cstdint>
#include <optional>

namespace pp {

// osu!stable's mod bits.
namespace mods {
inline constexpr std::uint32_t NF = 1u << 0, EZ = 1u << 1, TD = 1u << 2, HD = 1u << 3, HR = 1u << 4, SD = 1u << 5,
                               DT = 1u << 6, RX = 1u << 7, HT = 1u << 8, NC = 1u << 9, FL = 1u << 10, AT = 1u << 11,
                               SO = 1u << 12, AP = 1u << 13, PF = 1u << 14;
}

struct Settings {
  std::uint32_t mods = 0;
  // Replaces the rate the mods imply when set.
  std::optional<double> clock_rate;
  bool lazer = true;
  // Values the mods still adjust, as if the map had said them.
  std::optional<float> cs, ar, od, hp;

  bool has(std::uint32_t bit) const { return (mods & bit) != 0; }
  double rate() const;
};

struct ScoreState {
  std::uint32_t max_combo = 0;
  std::uint32_t large_tick_hits = 0;
  std::uint32_t small_tick_hits = 0;
  std::uint32_t slider_end_hits = 0;
  std::uint32_t n_geki = 0;
  std::uint32_t n_katu = 0;
  std::uint32_t n300 = 0;
  std::uint32_t n100 = 0;
  std::uint32_t n50 = 0;
  std::uint32_t misses = 0;
};

// The map's difficulty values once the mods have acted on them (not yet on the clock rate).
struct AdjustedDifficulty {
  float cs, ar, od, hp;
};

struct Beatmap;
AdjustedDifficulty adjust(const Beatmap& map, const Settings& s);

// The game's mapping from a 0..10 difficulty value onto a range with its middle at 5.
inline double difficulty_range(double d, double min, double mid, double max) {
  if (d > 5) return mid + (max - mid) * (d - 5) / 5;
  if (d < 5) return mid + (mid - min) * (d - 5) / 5;
  return mid;
}

}  // namespace pp

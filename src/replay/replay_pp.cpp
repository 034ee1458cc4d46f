/*
 * Turns a replay's running totals into a pp value after each object. The map is decoded once, a
 * gradual calculator is built from it and the settings, and each state then moves that calculator
 * one step on, so the states must come in map order. Every failure comes back as text in the
 * result rather than as an exception.
 */
#include "replay_pp.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

#include "pp/any/any.hpp"

namespace mireloquin::replay {

// For example 0.125 becomes 12.5, rounds to 13 and gives 0.13.
double round_pp(double pp) { return std::round(pp * 100) / 100; }

PpResult replay_pp_compute(const std::string& osu, std::uint32_t mods, double rate, bool lazer,
                           const PpOverrides& overrides, const std::vector<PpState>& states) {
  try {
    auto decoded = pp::decode(osu);
    if (!decoded.map) return std::string("the map could not be read: ") + decoded.error;
    pp::Settings settings;
    settings.mods = mods;
    // The rate is held between 0.25 and 3.0, so 0 becomes 0.25.
    settings.clock_rate = std::min(3.0, std::max(0.25, rate));
    settings.lazer = lazer;
    settings.cs = overrides.cs;
    settings.ar = overrides.ar;
    settings.od = overrides.od;
    settings.hp = overrides.hp;
    // Empty at first so that construction can have its own try, while the calculator outlives that
    // block.
    std::optional<pp::Gradual> made;
    try {
      made.emplace(*decoded.map, settings);
    } catch (const std::length_error& e) {
      // Past the limits on what one map may make us build: the map is refused like a damaged one.
      return std::string("the map could not be read: ") + e.what();
    }
    pp::Gradual& gradual = *made;
    std::vector<double> out;
    out.reserve(states.size());
    for (const PpState& s : states) {
      pp::ScoreState st;
      st.max_combo = s[4];
      st.large_tick_hits = s[5];
      // The one slider-end total fills both fields.
      st.small_tick_hits = s[6];
      st.slider_end_hits = s[6];
      st.n_geki = 0;
      st.n_katu = 0;
      st.n300 = s[0];
      st.n100 = s[1];
      st.n50 = s[2];
      st.misses = s[3];
      auto next = gradual.next(st);
      // With more states than steps the surplus is dropped, so the result can be shorter than
      // states.
      if (!next) break;
      double pp = next->pp();
      // NaN and infinity are stored as 0 to keep one value per step.
      out.push_back(round_pp(std::isfinite(pp) ? pp : 0.0));
    }
    return out;
  } catch (const std::exception& e) {
    return std::string("the pp calculation failed: ") + e.what();
  } catch (...) {
    return std::string("the pp calculation failed");
  }
}

}  // namespace mireloquin::replay

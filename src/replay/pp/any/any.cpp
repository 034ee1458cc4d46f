/*
 * Sends each calculation to the code of one game mode and gives the answers one common shape. The
 * map's mode is read when a difficulty or a gradual run is made; after that the alternative held
 * in the variant says which mode is meant, and performance, perfect_play and the getters dispatch
 * on it without the map. Performance takes the settings a second time, so they must be the ones
 * the difficulty was worked out with for the two to fit together.
 */
#include "pp/any/any.hpp"

namespace pp {

namespace {
// Joins several lambdas into one visitor whose call operators compete in overload resolution, so a
// lambda naming one type wins over a generic one.
template <class... F>
struct overload : F... {
  using F::operator()...;
};
template <class... F>
overload(F...) -> overload<F...>;

std::variant<osu::Gradual, taiko::Gradual, catch_mode::Gradual, mania::Gradual> make_gradual(const Beatmap& map,
                                                                                             const Settings& s) {
  switch (map.mode) {
    case GameMode::Taiko: return taiko::Gradual(map, s);
    case GameMode::Catch: return catch_mode::Gradual(map, s);
    case GameMode::Mania: return mania::Gradual(map, s);
    // Besides osu's own mode, a value without a case lands here, so every path returns a
    // calculator.
    default: return osu::Gradual(map, s);
  }
}
}  // namespace

double DifficultyAttributes::stars() const {
  return std::visit([](auto& a) { return a.stars; }, attrs);
}

std::uint32_t DifficultyAttributes::max_combo() const {
  // Catch works its combo out in a method where the others keep a field, so it needs a lambda of
  // its own.
  return std::visit(overload{[](const catch_mode::DifficultyAttributes& a) { return a.max_combo(); },
                             [](const auto& a) { return a.max_combo; }},
                    attrs);
}

double PerformanceAttributes::pp() const {
  return std::visit([](auto& a) { return a.pp; }, attrs);
}

double PerformanceAttributes::stars() const {
  return std::visit([](auto& a) { return a.difficulty.stars; }, attrs);
}

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s) {
  switch (map.mode) {
    case GameMode::Taiko: return {taiko::difficulty(map, s)};
    case GameMode::Catch: return {catch_mode::difficulty(map, s)};
    case GameMode::Mania: return {mania::difficulty(map, s)};
    default: return {osu::difficulty(map, s)};
  }
}

PerformanceAttributes performance(const DifficultyAttributes& d, const ScoreState& st, const Settings& s) {
  return std::visit(
      [&](const auto& a) -> PerformanceAttributes {
        using T = std::decay_t<decltype(a)>;
        // The branch is settled at compile time for each alternative, because a plain if would
        // have to compile all four calls against every attribute type.
        if constexpr (std::is_same_v<T, osu::DifficultyAttributes>) return {osu::performance(a, st, s)};
        else if constexpr (std::is_same_v<T, taiko::DifficultyAttributes>) return {taiko::performance(a, st, s)};
        else if constexpr (std::is_same_v<T, catch_mode::DifficultyAttributes>) return {catch_mode::performance(a, st, s)};
        else return {mania::performance(a, st, s)};
      },
      d.attrs);
}

ScoreState perfect_play(const DifficultyAttributes& d) {
  ScoreState st;
  std::visit(overload{[&](const osu::DifficultyAttributes& a) {
                        st.max_combo = a.max_combo;
                        // With 100 circles, 50 sliders and 2 spinners this is 152; a slider counts
                        // once here and its parts go into the tick and end fields.
                        st.n300 = a.n_circles + a.n_sliders + a.n_spinners;
                        st.large_tick_hits = a.n_large_ticks;
                        st.small_tick_hits = a.n_sliders;
                        st.slider_end_hits = a.n_sliders;
                      },
                      [&](const taiko::DifficultyAttributes& a) {
                        st.max_combo = a.max_combo;
                        st.n300 = a.max_combo;
                      },
                      [&](const catch_mode::DifficultyAttributes& a) {
                        st.max_combo = a.max_combo();
                        // Catch reads fruits from n300, droplets from n100 and tiny droplets from
                        // n50, so its performance finds them in these fields.
                        st.n300 = a.n_fruits;
                        st.n100 = a.n_droplets;
                        st.n50 = a.n_tiny_droplets;
                      },
                      [&](const mania::DifficultyAttributes& a) {
                        st.max_combo = a.max_combo;
                        // Hold tails are not counted here; mania's performance fills what is short
                        // with best results, so accuracy still comes to 1.
                        st.n_geki = a.n_objects;
                      }},
             d.attrs);
  return st;
}

Gradual::Gradual(const Beatmap& map, const Settings& s) : impl_(make_gradual(map, s)) {}

std::optional<PerformanceAttributes> Gradual::next(const ScoreState& state) {
  return std::visit(
      [&](auto& g) -> std::optional<PerformanceAttributes> {
        auto r = g.next(state);
        if (!r) return std::nullopt;
        return PerformanceAttributes{std::move(*r)};
      },
      impl_);
}

std::size_t Gradual::remaining() const {
  return std::visit([](auto& g) { return g.remaining(); }, impl_);
}

}  // namespace pp

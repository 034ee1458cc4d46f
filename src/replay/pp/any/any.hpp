// One entry for all four modes: the map is calculated in its own mode, never converted.
#pragma once

#include <optional>
#include <variant>

#include "pp/any/settings.hpp"
#include "pp/catch/catch.hpp"
#include "pp/mania/mania.hpp"
#include "pp/model/beatmap.hpp"
#include "pp/osu/osu.hpp"
#include "pp/taiko/taiko.hpp"

namespace pp {

struct DifficultyAttributes {
  std::variant<osu::DifficultyAttributes, taiko::DifficultyAttributes, catch_mode::DifficultyAttributes,
               mania::DifficultyAttributes>
      attrs;
  GameMode mode() const { return static_cast<GameMode>(attrs.index()); }
  double stars() const;
  std::uint32_t max_combo() const;
};

struct PerformanceAttributes {
  std::variant<osu::PerformanceAttributes, taiko::PerformanceAttributes, catch_mode::PerformanceAttributes,
               mania::PerformanceAttributes>
      attrs;
  double pp() const;
  double stars() const;
};

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s);
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s);

// The hit results of a play with every object hit and a full combo.
ScoreState perfect_play(const DifficultyAttributes& attrs);

class Gradual {
 public:
  Gradual(const Beatmap& map, const Settings& s);
  std::optional<PerformanceAttributes> next(const ScoreState& state);
  std::size_t remaining() const;

 private:
  std::variant<osu::Gradual, taiko::Gradual, catch_mode::Gradual, mania::Gradual> impl_;
};

}  // namespace pp

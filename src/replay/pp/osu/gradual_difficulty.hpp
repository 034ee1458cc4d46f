#pragma once

#include "pp/model/strain.hpp"
#include "pp/osu/osu.hpp"
#include "pp/osu/osu_internal.hpp"

namespace pp::osu {

inline constexpr double kAimMultiplier = 25.6;
inline constexpr double kSpeedMultiplier = 1.46;

// osu!standard's skills fed one object at a time; attributes() reads them as they stand.
class GradualDifficulty {
 public:
  GradualDifficulty(const Beatmap& map, const Settings& s);
  bool step();
  DifficultyAttributes attributes() const;
  std::size_t remaining() const { return objects_.size() - pos_; }
  // Each step sums over the strains of every object so far.
  static double gradual_work(const Beatmap& map, const Settings&) {
    double n = static_cast<double>(map.hit_objects.size());
    return n * n;
  }

 private:
  void process(const DiffObject& cur);

  Settings settings_;
  double rate_ = 1;
  float scale_ = 1;
  double great_ = 0, ok_ = 0, meh_ = 0, ar_ = 0, hp_ = 0;
  std::vector<OsuObject> objects_;
  std::vector<DiffObject> diffs_;
  std::size_t pos_ = 0;
  std::uint32_t n_circles_ = 0, n_sliders_ = 0, n_spinners_ = 0, n_large_ticks_ = 0, max_combo_ = 0;
  StrainPeaks aim_, aim_no_sliders_, speed_, flashlight_;
  double aim_strain_ = 0, aim_ns_strain_ = 0, speed_strain_ = 0, speed_rhythm_ = 0, fl_strain_ = 0;
  std::vector<double> slider_strains_;
  std::vector<double> rhythm_ratios_;  // per object, with the one before it
};

}  // namespace pp::osu

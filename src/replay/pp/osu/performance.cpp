/*
 * Turns difficulty attributes and a play's hit counts into performance points. The calculator
 * first limits the counts to what the attributes allow, then estimates effective misses and the
 * timing deviation, and only then computes the aim, speed, accuracy and flashlight parts, which
 * read those two results. The parts are merged into one total with the mod multipliers. The same
 * entry point serves the full calculation and each gradual step.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "pp/model/gradual_steps.hpp"
#include "pp/model/math.hpp"
#include "pp/osu/gradual_difficulty.hpp"
#include "pp/osu/osu.hpp"

namespace pp::osu {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Needs a and b to differ; 24.5 between 22 and 27 gives 0.5.
double reverse_lerp(double x, double a, double b) { return std::clamp((x - a) / (b - a), 0.0, 1.0); }
// Ratings up to 0.0675 share the floor of 0.00001; a rating of 2.7 gives (5 * 40 - 4)^3 / 100000,
// about 75.3.
double performance_of(double rating) { return std::pow(5.0 * std::max(1.0, rating / 0.0675) - 4.0, 3.0) / 100000.0; }

// Holds references to the attributes and settings, so it must not outlive them.
struct Calc {
  const DifficultyAttributes& a;
  const Settings& s;
  double n300, n100, n50, misses, combo;
  double total, successful, imperfect;
  double accuracy = 0;
  bool classic;
  double slider_ends_dropped = 0, tick_misses = 0;
  double effective_misses = 0;
  double great, ok, meh, od, ar;
  std::optional<double> deviation;

  Calc(const DifficultyAttributes& attrs, const ScoreState& st, const Settings& set) : a(attrs), s(set) {
    double objects = a.n_circles + a.n_sliders + a.n_spinners;
    // Worst results are kept first and any excess comes off the better ones: with 100 objects, 5
    // misses, 10 fifties and 20 hundreds, a claimed 90 greats become 65.
    misses = std::min<double>(st.misses, objects);
    n50 = std::min<double>(st.n50, objects - misses);
    n100 = std::min<double>(st.n100, objects - misses - n50);
    n300 = std::min<double>(st.n300, objects - misses - n50 - n100);
    combo = std::min<double>(st.max_combo, a.max_combo);
    total = n300 + n100 + n50 + misses;
    successful = n300 + n100 + n50;
    imperfect = n100 + n50 + misses;
    classic = !s.lazer;
    double large_ticks = std::min<double>(st.large_tick_hits, a.n_large_ticks);
    double slider_ends = std::min<double>(st.slider_end_hits, a.n_sliders);
    if (total > 0) {
      // Classic scores judge objects alone: 90 greats and 10 hundreds give 560 / 600 = 0.933.
      double num = 6 * n300 + 2 * n100 + n50, den = 6 * total;
      if (!classic) {
        num += 3 * slider_ends + 0.6 * large_ticks;
        den += 3 * a.n_sliders + 0.6 * a.n_large_ticks;
      }
      accuracy = num / den;
    }
    if (!classic) {
      slider_ends_dropped = a.n_sliders - slider_ends;
      tick_misses = a.n_large_ticks - large_ticks;
    }
    great = a.great_hit_window;
    ok = a.ok_hit_window;
    meh = a.meh_hit_window;
    // Recovers the overall difficulty from the great window: 32 ms gives 8. Windows over 80 ms
    // make it negative, hence the max(0, od) further down.
    od = (80 - great) / 6;
    ar = a.ar;
  }

  // Even a tiny miss count costs 4%, so callers apply it only above zero. Five misses against 100
  // difficult strains give about 0.74. The strain count must exceed 1 for the logarithm to be
  // positive.
  double miss_penalty(double m, double strains) const {
    return 0.96 / ((m / (4 * std::pow(std::log(strains), 0.94))) + 1);
  }

  // 1.15 at 1000 hits and 1.35 at 2000, then 0.5 more for each tenfold increase.
  double length_bonus() const {
    return 0.95 + 0.4 * std::min(1.0, total / 2000.0) + (total > 2000 ? std::log10(total / 2000.0) * 0.5 : 0.0);
  }

  double aim_value() const {
    if (s.has(mods::AP)) return 0;
    double diff = a.aim;
    if (a.n_sliders > 0 && a.aim_difficult_slider_count > 0) {
      double improper;
      if (classic) {
        // Classic scores do not record dropped slider ends, so they are estimated as the lost
        // combo, limited by the number of imperfect hits.
        double max_dropped = imperfect;
        improper = std::clamp(std::min(max_dropped, a.max_combo - combo), 0.0, a.aim_difficult_slider_count);
      } else {
        improper = std::clamp(slider_ends_dropped + tick_misses, 0.0, a.aim_difficult_slider_count);
      }
      // Falls from 1 with nothing dropped to slider_factor with everything dropped: a factor of
      // 0.9 and half the difficult sliders dropped give 0.1 * 0.125 + 0.9 = 0.9125.
      double nerf = (1 - a.slider_factor) * std::pow(1 - improper / a.aim_difficult_slider_count, 3) + a.slider_factor;
      diff *= nerf;
    }
    double v = performance_of(diff);
    double lb = length_bonus();
    v *= lb;
    if (effective_misses > 0) v *= miss_penalty(effective_misses, a.aim_difficult_strain_count);
    double ar_factor = 0;
    if (ar > 10.33) ar_factor = 0.3 * (ar - 10.33);
    else if (ar < 8.0) ar_factor = 0.05 * (8.0 - ar);
    if (s.has(mods::RX)) ar_factor = 0;
    v *= 1.0 + ar_factor * lb;
    if (s.has(mods::HD)) v *= 1.0 + 0.04 * (12.0 - ar);
    v *= accuracy;
    v *= 0.98 + std::pow(std::max(0.0, od), 2) / 2500;
    return v;
  }

  // Estimates the spread of hit errors in milliseconds from the judgement counts. Misses cancel
  // out of `n` and carry no weight in the result.
  std::optional<double> calc_deviation(double c300, double c100, double c50, double cmiss) const {
    if (c300 + c100 + c50 <= 0) return std::nullopt;
    double objects = c300 + c100 + c50 + cmiss;
    double n = std::max(1.0, objects - cmiss - c50);
    constexpr double z = 2.32634787404;
    double p = c300 / n;
    // The lower bound of the Wilson score interval keeps short or perfect plays from implying zero
    // spread: 100 greats out of 100 count as about 0.949.
    double lower = (n * p + z * z / 2) / (n + z * z) - z / (n + z * z) * std::sqrt(n * p * (1 - p) + z * z / 4);
    // For normally distributed errors, erf(great / (sqrt(2) * dev)) is the chance of a great; this
    // solves it for dev.
    double dev = great / (std::sqrt(2.0) * erf_inv(lower));
    // Hits beyond the ok window are not in this group, so the variance is reduced to that of a
    // normal distribution cut off there.
    double random = std::sqrt(2 / kPi) * ok * std::exp(-0.5 * std::pow(ok / dev, 2)) /
                    (dev * std::erf(ok / (std::sqrt(2.0) * dev)));
    dev *= std::sqrt(1 - random);
    // The spread of hits landing evenly across the ok window, used as the ceiling and wherever the
    // estimate breaks down.
    double limit = ok / std::sqrt(3.0);
    if (lower == 0 || random >= 1 || dev > limit || !std::isfinite(dev)) dev = limit;
    // Mean squared error of hits spread evenly between the ok and meh windows.
    double meh_var = (meh * meh + ok * meh + ok * ok) / 3;
    return std::sqrt(((c300 + c100) * std::pow(dev, 2) + c50 * meh_var) / (c300 + c100 + c50));
  }

  std::optional<double> speed_deviation() const {
    if (successful == 0) return std::nullopt;
    // Speed notes plus a tenth of the others: 200 speed notes out of 500 hits give 230. Misses,
    // fifties and hundreds are charged to them first, and greats fill what is left.
    double notes = a.speed_note_count + (total - a.speed_note_count) * 0.1;
    double rmiss = std::min(misses, notes);
    double rmeh = std::min(n50, notes - rmiss);
    double rok = std::min(n100, notes - rmiss - rmeh);
    double rgreat = std::max(0.0, notes - rmiss - rmeh - rok);
    return calc_deviation(rgreat, rok, rmeh, rmiss);
  }

  double high_deviation_nerf() const {
    if (!deviation) return 0;
    double speed_value = performance_of(a.speed);
    // The cutoff falls as the deviation grows: 320 at 22 ms, about 158 at 27.
    double cutoff = 100 + 220 * std::pow(22 / *deviation, 6.5);
    if (speed_value <= cutoff) return 1.0;
    constexpr double scale = 50;
    // Growth above the cutoff is logarithmic and joins without a jump. At a deviation of 27, a
    // speed value of 500 becomes about 261; below 22 the blend leaves it unchanged.
    double adjusted = scale * (std::log((speed_value - cutoff) / scale + 1) + cutoff / scale);
    double lerp = 1 - reverse_lerp(*deviation, 22.0, 27.0);
    adjusted = adjusted + (speed_value - adjusted) * lerp;
    return adjusted / speed_value;
  }

  double speed_value() const {
    if (s.has(mods::RX) || !deviation) return 0;
    double v = performance_of(a.speed);
    double lb = length_bonus();
    v *= lb;
    if (effective_misses > 0) v *= miss_penalty(effective_misses, a.speed_difficult_strain_count);
    double ar_factor = ar > 10.33 ? 0.3 * (ar - 10.33) : 0;
    if (s.has(mods::AP)) ar_factor = 0;
    v *= 1.0 + ar_factor * lb;
    if (s.has(mods::HD)) v *= 1.0 + 0.04 * (12.0 - ar);
    v *= high_deviation_nerf();
    // Assumes the best hits fell on the notes that do not count for speed. With 500 hits, 200 of
    // them speed notes, 450 greats leave 450 - 300 = 150 for speed.
    double rel_total = std::max(0.0, total - a.speed_note_count);
    double r300 = std::max(0.0, n300 - rel_total);
    double r100 = std::max(0.0, n100 - std::max(0.0, rel_total - n300));
    double r50 = std::max(0.0, n50 - std::max(0.0, rel_total - n300 - n100));
    double rel_acc = a.speed_note_count == 0 ? 0 : (r300 * 6.0 + r100 * 2.0 + r50) / (a.speed_note_count * 6.0);
    v *= (0.95 + std::pow(std::max(0.0, od), 2) / 750) * std::pow((accuracy + rel_acc) / 2.0, (14.5 - od) / 2);
    return v;
  }

  double acc_value() const {
    if (s.has(mods::RX)) return 0;
    double with_acc = a.n_circles;
    if (!classic) with_acc += a.n_sliders;
    double better = 0;
    // Objects without timing accuracy are taken as greats and removed: 500 hits, 300 of them
    // counting, with 480 greats and 20 hundreds give (280 * 6 + 40) / 1800, about 0.956.
    if (with_acc > 0) better = ((n300 - std::max(total - with_acc, 0.0)) * 6 + n100 * 2 + n50) / (with_acc * 6);
    if (better < 0) better = 0;
    double v = std::pow(1.52163, od) * std::pow(better, 24) * 2.83;
    v *= std::min(1.15, std::pow(with_acc / 1000.0, 0.3));
    if (s.has(mods::HD)) v *= 1.08;
    if (s.has(mods::FL)) v *= 1.02;
    return v;
  }

  double flashlight_value() const {
    if (!s.has(mods::FL)) return 0;
    double v = 25 * std::pow(a.flashlight, 2);
    // effective_misses is at most `total` by now, which keeps the inner base from going negative.
    if (effective_misses > 0)
      v *= 0.97 * std::pow(1 - std::pow(effective_misses / total, 0.775), std::pow(effective_misses, 0.875));
    v *= a.max_combo <= 0 ? 1.0 : std::min(std::pow(combo, 0.8) / std::pow(a.max_combo, 0.8), 1.0);
    v *= 0.7 + 0.1 * std::min(1.0, total / 200.0) + (total > 200 ? 0.2 * std::min(1.0, (total - 200) / 200.0) : 0.0);
    v *= 0.5 + accuracy / 2.0;
    v *= 0.98 + std::pow(std::max(0.0, od), 2) / 2500;
    return v;
  }

  PerformanceAttributes run() {
    effective_misses = misses;
    if (a.n_sliders > 0) {
      if (classic) {
        double threshold = a.max_combo - 0.1 * a.n_sliders;
        // Estimates misses from the lost combo: 1000 maximum combo and 200 sliders put the
        // threshold at 980, so a combo of 490 counts as 2. The limit below stops it exceeding the
        // imperfect hits.
        if (combo < threshold) effective_misses = threshold / std::max(1.0, combo);
        effective_misses = std::min(effective_misses, imperfect);
      } else {
        double threshold = a.max_combo - slider_ends_dropped;
        if (combo < threshold) effective_misses = threshold / std::max(1.0, combo);
        effective_misses = std::min(effective_misses, tick_misses + misses);
      }
    }
    // Never below the real misses nor above the hits made.
    effective_misses = std::max(misses, effective_misses);
    effective_misses = std::min(total, effective_misses);
    double multiplier = 1.15;
    // The floor of 0.90 is reached at five misses.
    if (s.has(mods::NF)) multiplier *= std::max(0.90, 1.0 - 0.02 * effective_misses);
    if (s.has(mods::SO) && total > 0) multiplier *= 1.0 - std::pow(a.n_spinners / total, 0.85);
    if (s.has(mods::RX)) {
      double okm = std::max(0.0, od > 0.0 ? 1 - std::pow(od / 13.33, 1.8) : 1.0);
      double mehm = std::max(0.0, od > 0.0 ? 1 - std::pow(od / 13.33, 5) : 1.0);
      // Comes after the NF factor, which therefore uses the count without these additions. At od 8
      // a hundred adds about 0.6 of a miss and a fifty about 0.92.
      effective_misses = std::min(effective_misses + n100 * okm + n50 * mehm, total);
    }
    deviation = speed_deviation();
    PerformanceAttributes r;
    r.difficulty = a;
    r.pp_aim = aim_value();
    r.pp_speed = speed_value();
    r.pp_acc = acc_value();
    r.pp_flashlight = flashlight_value();
    // The exponent of 1.1 makes the total a little less than the plain sum: two parts of 100 give
    // about 188.
    r.pp = std::pow(std::pow(r.pp_aim, 1.1) + std::pow(r.pp_speed, 1.1) + std::pow(r.pp_acc, 1.1) +
                        std::pow(r.pp_flashlight, 1.1),
                    1.0 / 1.1) *
           multiplier;
    r.effective_miss_count = effective_misses;
    r.speed_deviation = deviation;
    // Clears only the total; the separate parts keep their values.
    if (!std::isfinite(r.pp)) r.pp = 0;
    return r;
  }
};

}  // namespace

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s) { return full_difficulty<GradualDifficulty>(map, s); }

// StepGradual::next finds this through the namespace of its arguments, so the parameter order must
// match that call.
PerformanceAttributes performance(const DifficultyAttributes& attrs, const ScoreState& state, const Settings& s) {
  return Calc(attrs, state, s).run();
}

}  // namespace pp::osu

// Stands outside pp::osu because an explicit instantiation must appear in a namespace that
// encloses the template.
template class pp::StepGradual<pp::osu::GradualDifficulty, pp::osu::PerformanceAttributes>;

// The aim, speed and flashlight skills and the star rating they make together.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "pp/model/strain.hpp"
#include "pp/osu/gradual_difficulty.hpp"

namespace pp::osu {

namespace {

constexpr double kPi = 3.14159265358979323846;
double deg(double d) { return d * kPi / 180.0; }
// The edges may come in either order. With a above b the curve falls instead of rising, which is
// how acute_bonus gets 1 below 40 degrees and 0 above 140. Equal edges would divide by zero.
double smoothstep(double x, double a, double b) {
  x = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return x * x * (3 - 2 * x);
}
double smootherstep(double x, double a, double b) {
  x = std::clamp((x - a) / (b - a), 0.0, 1.0);
  return x * x * x * (x * (6 * x - 15) + 10);
}
double reverse_lerp(double x, double a, double b) { return std::clamp((x - a) / (b - a), 0.0, 1.0); }
// The delimiter is the number of intervals in one beat: 75 ms at the default 4 is 60000 / 300 =
// 200 BPM, and bpm_to_ms(200) gives the 75 ms back. Both directions must use the same delimiter.
double ms_to_bpm(double ms, int delimiter = 4) { return 60000.0 / (ms * delimiter); }
double bpm_to_ms(double bpm, int delimiter = 4) { return 60000.0 / bpm / delimiter; }
double logistic(double x, double midpoint, double multiplier, double max = 1) {
  return max / (1 + std::exp(multiplier * (midpoint - x)));
}
float flen(Pos a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// Counts back from 0, so back = 0 is the direct neighbour. A step before the start gives null, and
// callers either test for that or rule it out by the index first. The index of an object must be
// its position in v.
const DiffObject* prev(const std::vector<DiffObject>& v, int index, int back) {
  int i = index - (back + 1);
  return i >= 0 ? &v[static_cast<std::size_t>(i)] : nullptr;
}
const DiffObject* next(const std::vector<DiffObject>& v, int index, int ahead) {
  std::size_t i = static_cast<std::size_t>(index + ahead + 1);
  return i < v.size() ? &v[i] : nullptr;
}

// Nears 1 when this gap is tiny beside the hit window and the next gap is far longer, so both
// notes can be hit as one. With gaps of 10 and 200 ms and a window of 40, speed_ratio is 10 / 190,
// window_ratio is 0.0625 and the result is about 0.94. A next gap of up to twice this one, or a
// gap as long as the window, gives 0.
double doubletapness(const DiffObject& cur, const DiffObject* nxt) {
  if (!nxt) return 0;
  double cur_delta = std::max(1.0, cur.delta_time);
  double next_delta = std::max(1.0, nxt->delta_time);
  double diff = std::abs(next_delta - cur_delta);
  double speed_ratio = cur_delta / std::max(cur_delta, diff);
  double window_ratio = std::pow(std::min(1.0, cur_delta / cur.hit_window_great), 2);
  return 1.0 - std::pow(speed_ratio, 1 - window_ratio);
}

double wide_bonus(double a) { return smoothstep(a, deg(40), deg(140)); }
double acute_bonus(double a) { return smoothstep(a, deg(140), deg(40)); }

double aim_eval(const std::vector<DiffObject>& v, const DiffObject& cur, bool with_sliders) {
  // Two earlier objects are read below without a null test, so index 0 and 1 must leave here.
  if (cur.is_spinner() || cur.index <= 1) return 0;
  const DiffObject& last = *prev(v, cur.index, 0);
  if (last.is_spinner()) return 0;
  const DiffObject& last_last = *prev(v, cur.index, 1);
  constexpr double radius = 50, diameter = 100;
  constexpr double wide_mult = 1.5, acute_mult = 2.55, slider_mult = 1.35, vel_change_mult = 0.75,
                   wiggle_mult = 1.02;

  double curr_vel = cur.lazy_jump_distance / cur.strain_time;
  // After a slider the cursor also has to follow its path, so travel and exit speed are added. The
  // larger of that and the plain jump speed wins, so a slider cannot lower the velocity.
  if (last.is_slider() && with_sliders) {
    double travel = last.travel_distance / last.travel_time;
    double movement = cur.min_jump_distance / cur.min_jump_time;
    curr_vel = std::max(curr_vel, movement + travel);
  }
  double prev_vel = last.lazy_jump_distance / last.strain_time;
  if (last_last.is_slider() && with_sliders) {
    double travel = last_last.travel_distance / last_last.travel_time;
    double movement = last.min_jump_distance / last.min_jump_time;
    prev_vel = std::max(prev_vel, movement + travel);
  }
  double wide = 0, acute = 0, slider = 0, vel_change = 0, wiggle = 0;
  double strain = curr_vel;
  // Angles count only while the rhythm is nearly even. Strain times of 100 and 120 pass because
  // 120 is below 125, while 100 and 130 get no angle bonus at all.
  if (std::max(cur.strain_time, last.strain_time) < 1.25 * std::min(cur.strain_time, last.strain_time)) {
    if (cur.angle && last.angle) {
      double ca = *cur.angle, la = *last.angle;
      // The slower of the two movements caps the angle bonuses, so one fast jump next to a slow
      // one earns little.
      double angle_bonus = std::min(curr_vel, prev_vel);
      wide = wide_bonus(ca);
      acute = acute_bonus(ca);
      // Repeating the same kind of angle pays less. Two angles of 140 degrees or more in a row
      // give 1 - 1 = 0 for wide, while a repeated acute angle keeps at least 8 percent of its
      // value.
      wide *= 1 - std::min(wide, std::pow(wide_bonus(la), 3));
      acute *= 0.08 + 0.92 * (1 - std::min(acute, std::pow(acute_bonus(la), 3)));
      wide *= angle_bonus * smootherstep(cur.lazy_jump_distance, 0, diameter);
      // With a delimiter of 2 the range of 300 to 400 BPM means strain times from 100 down to 75
      // ms. Slower objects get no acute bonus, nor do jumps of 100 units or less.
      acute *= angle_bonus * smootherstep(ms_to_bpm(cur.strain_time, 2), 300, 400) *
               smootherstep(cur.lazy_jump_distance, diameter, diameter * 2);
      // Each factor can bring the product to zero, so both jumps must lie between 50 and 300 units
      // and both angles below 110 degrees. The peak is at 100 units with angles of 60 degrees or
      // less.
      wiggle = angle_bonus * smootherstep(cur.lazy_jump_distance, radius, diameter) *
               std::pow(reverse_lerp(cur.lazy_jump_distance, diameter * 3, diameter), 1.8) *
               smootherstep(ca, deg(110), deg(60)) * smootherstep(last.lazy_jump_distance, radius, diameter) *
               std::pow(reverse_lerp(last.lazy_jump_distance, diameter * 3, diameter), 1.8) *
               smootherstep(la, deg(110), deg(60));
    }
  }
  if (std::max(prev_vel, curr_vel) != 0) {
    // Both velocities are taken again as averages over the whole movement. Slider travel counts
    // here even when with_sliders is false.
    prev_vel = (last.lazy_jump_distance + last_last.travel_distance) / last.strain_time;
    curr_vel = (cur.lazy_jump_distance + last.travel_distance) / cur.strain_time;
    // The squared sine turns the relative change into 0 to 1: equal velocities give 0, velocities
    // of 1 and 2 give 0.5, and a full stop gives 1.
    double dist_ratio = std::pow(std::sin(kPi / 2 * std::abs(prev_vel - curr_vel) / std::max(prev_vel, curr_vel)), 2);
    double overlap = std::min(diameter * 1.25 / std::min(cur.strain_time, last.strain_time), std::abs(prev_vel - curr_vel));
    vel_change = overlap * dist_ratio;
    // A change of velocity that comes with a change of rhythm is worth less: strain times of 100
    // and 200 leave a quarter of it.
    vel_change *= std::pow(std::min(cur.strain_time, last.strain_time) / std::max(cur.strain_time, last.strain_time), 2);
  }
  if (last.is_slider()) slider = last.travel_distance / last.travel_time;
  strain += wiggle * wiggle_mult;
  // The acute bonus competes with the wide and velocity bonuses together. Only the larger side is
  // added, so one movement is not paid for twice.
  strain += std::max(acute * acute_mult, wide * wide_mult + vel_change * vel_change_mult);
  if (with_sliders) strain += slider * slider_mult;
  return strain;
}

double speed_eval(const std::vector<DiffObject>& v, const DiffObject& cur, bool autopilot) {
  if (cur.is_spinner()) return 0;
  constexpr double single_spacing = 100 * 1.25, min_speed_bonus = 200, balancing = 40, distance_mult = 0.9;
  const DiffObject* p = cur.index > 0 ? prev(v, cur.index, 0) : nullptr;
  double strain_time = cur.strain_time;
  double dt = 1.0 - doubletapness(cur, next(v, cur.index, 0));
  // Gaps that are short beside the hit window are stretched a little, since early and late hits
  // ease them. With 30 ms and a window of 40 the divisor stops at 0.92 and the time becomes about
  // 32.6 ms.
  strain_time /= std::clamp((strain_time / cur.hit_window_great) / 0.93, 0.92, 1.0);
  double speed_bonus = 0;
  // The bonus starts below 75 ms, which is 200 BPM, and grows with the square of the shortfall: 35
  // ms gives 0.75 * (40 / 40)^2 = 0.75.
  if (ms_to_bpm(strain_time) > min_speed_bonus)
    speed_bonus = 0.75 * std::pow((bpm_to_ms(min_speed_bonus) - strain_time) / balancing, 2);
  double travel = p ? p->travel_distance : 0;
  // Spacing is capped at 125 units, so the distance bonus stops at 0.9. The steep power keeps
  // small spacing cheap: half the cap adds only about 0.06.
  double distance = std::min(travel + cur.min_jump_distance, single_spacing);
  double distance_bonus = std::pow(distance / single_spacing, 3.95) * distance_mult;
  if (autopilot) distance_bonus = 0;
  double difficulty = (1 + speed_bonus + distance_bonus) * 1000 / strain_time;
  return difficulty * dt;
}

// A run of objects with nearly the same strain time. The largest int as delta marks an island that
// has no time yet. Real times are raised to at least 25 ms, so the two cannot be confused.
struct Island {
  double eps;
  int delta = std::numeric_limits<int>::max();
  int count = 0;
  explicit Island(double e) : eps(e) {}
  Island(int d, double e) : eps(e), delta(std::max(d, 25)), count(1) {}
  void add(int d) {
    if (delta == std::numeric_limits<int>::max()) delta = std::max(d, 25);
    count++;
  }
  bool similar_polarity(const Island& o) const { return count % 2 == o.count % 2; }
  // The tolerance comes from the left operand. rhythm_eval gives all its islands the same eps, so
  // there the order of the operands makes no difference.
  bool operator==(const Island& o) const { return std::abs(delta - o.delta) < eps && count == o.count; }
};

// How far apart in rhythm two neighbours' strain times are. The rhythm of each object reads the
// term of every pair in its history, the same pair again for up to 32 objects, so the skill works
// it out once per object (`rhythm_ratios`) and the history reads it from there.
double rhythm_ratio(double pd, double cd) {
  constexpr double ratio_mult = 12.0;
  // Simple ratios come out cheap. Equal times and 1:2 put the sine at zero and give 1, while 2:3
  // gives a squared sine of 1, cut to 0.5, and so the maximum of 1 + 12 * 0.5 = 7.
  double ddr = std::min(pd, cd) / std::max(pd, cd);
  return 1.0 + ratio_mult * std::min(0.5, std::pow(std::sin(kPi / ddr), 2));
}

// Entry j compares object j with the one before it. Entry 0 has no pair and stays 0. rhythm_eval
// reads from index 2 upwards.
std::vector<double> rhythm_ratios(const std::vector<DiffObject>& v) {
  std::vector<double> out(v.size(), 0.0);
  for (std::size_t j = 1; j < v.size(); ++j) out[j] = rhythm_ratio(v[j - 1].strain_time, v[j].strain_time);
  return out;
}

// Walks the recent history from oldest to newest, cuts it into islands of steady rhythm and adds a
// term at each change between them. The result is a multiplier: a sum of 0 gives sqrt(4) / 2 = 1,
// and variety raises it from there.
double rhythm_eval(const std::vector<DiffObject>& v, const std::vector<double>& ratios, const DiffObject& cur) {
  if (cur.is_spinner()) return 0;
  constexpr int history_time_max = 5000, history_objects_max = 32;
  constexpr double overall_mult = 0.95;
  double sum = 0;
  double eps = cur.hit_window_great * 0.3;
  Island island(eps), previous(eps);
  std::vector<std::pair<Island, int>> counts;
  double start_ratio = 0;
  bool first_switch = false;
  int historical = std::min(cur.index, history_objects_max);
  int rhythm_start = 0;
  // Stopping two short of the history length keeps both starting objects below in range. The time
  // test keeps the walked objects inside the 5 seconds, so time_decay stays above zero.
  while (rhythm_start < historical - 2 && cur.start_time - prev(v, cur.index, rhythm_start)->start_time < history_time_max)
    rhythm_start++;
  const DiffObject* prev_obj = prev(v, cur.index, rhythm_start);
  const DiffObject* last_obj = prev(v, cur.index, rhythm_start + 1);
  if (!prev_obj || !last_obj) return std::sqrt(4.0) / 2.0;
  for (int i = rhythm_start; i > 0; --i) {
    const DiffObject* c = prev(v, cur.index, i - 1);
    double time_decay = (history_time_max - (cur.start_time - c->start_time)) / history_time_max;
    double note_decay = static_cast<double>(historical - i) / historical;
    // The stricter decay counts. With a full history of 32, the object at i = 30 weighs at most 2
    // / 32, while the one at i = 1 may weigh up to 31 / 32.
    double decay = std::min(note_decay, time_decay);
    double cd = c->strain_time, pd = prev_obj->strain_time, ld = last_obj->strain_time;
    double ratio = ratios[static_cast<std::size_t>(c->index)];
    double fraction = std::max(pd / cd, cd / pd);
    // Gap ratios up to 8 count in full, and from 16 on they count for nothing, so a long pause is
    // not taken for a hard rhythm.
    double fraction_mult = std::clamp(2.0 - fraction / 8.0, 0.0, 1.0);
    // Differences within eps are noise and give 0. The penalty lifts in a straight line and is
    // gone at twice eps.
    double window_penalty = std::min(1.0, std::max(0.0, std::abs(pd - cd) - eps) / eps);
    double effective = window_penalty * ratio * fraction_mult;
    if (first_switch) {
      if (std::abs(pd - cd) < eps) {
        island.add(static_cast<int>(cd));
      } else {
        if (c->is_slider()) effective *= 0.125;
        if (prev_obj->is_slider()) effective *= 0.3;
        if (island.similar_polarity(previous)) effective *= 0.5;
        if (ld > pd + eps && pd > cd + eps) effective *= 0.125;
        if (previous.count == island.count) effective *= 0.5;
        // Looks for an island of the same length and speed met before. The count goes up only when
        // it also directly follows its twin, and a count of 1 takes nothing off. At 2, with a
        // delta of 100 ms, the power is about 2.75 and the term drops to about 0.15.
        auto it = std::find_if(counts.begin(), counts.end(), [&](auto& p) { return p.first == island; });
        if (it != counts.end()) {
          if (previous == island) it->second++;
          double power = logistic(island.delta, 58.33, 0.24, 2.75);
          effective *= std::min(3.0 / it->second, std::pow(1.0 / it->second, power));
        } else {
          counts.emplace_back(island, 1);
        }
        double dtn = doubletapness(*prev_obj, c);
        effective *= 1 - dtn * 0.75;
        // The change that opened the island and the one that closes it are joined as a geometric
        // mean, so a zero on either side cancels the term.
        sum += std::sqrt(effective * start_ratio) * decay;
        start_ratio = effective;
        previous = island;
        // After a slowdown counting stops until the rhythm speeds up again, which the branch below
        // detects.
        if (pd + eps < cd) first_switch = false;
        island = Island(static_cast<int>(cd), eps);
      }
    } else if (pd > cd + eps) {
      first_switch = true;
      if (c->is_slider()) effective *= 0.6;
      if (prev_obj->is_slider()) effective *= 0.6;
      start_ratio = effective;
      island = Island(static_cast<int>(cd), eps);
    }
    last_obj = prev_obj;
    prev_obj = c;
  }
  return std::sqrt(4 + sum * overall_mult) / 2.0;
}

double flashlight_eval(const std::vector<DiffObject>& v, const DiffObject& cur, bool hidden, float scale) {
  if (cur.is_spinner()) return 0;
  constexpr double max_opacity_bonus = 0.4, hidden_bonus = 0.2, min_velocity = 0.5, slider_mult = 1.3,
                   min_angle_mult = 0.2;
  const OsuObject& o = *cur.obj;
  double radius = o.radius(scale);
  double scaling = 52.0 / radius;
  double small_dist_nerf = 1.0, cumulative = 0, result = 0, angle_repeat = 0;
  const DiffObject* last = &cur;
  Pos cur_stacked = o.stacked_pos(scale);
  // Gives how visible the current object is at an earlier moment. With hidden the fade out starts
  // as soon as the fade in ends, and the lower of the two ramps applies.
  auto opacity_at = [&](double time) {
    if (time > o.start_time) return 0.0;
    double fade_in_start = o.start_time - o.preempt;
    double fade_in = o.fade_in;
    if (hidden) {
      double fade_out_start = o.start_time - o.preempt + o.fade_in;
      double fade_out = o.preempt * 0.3;
      return std::min(std::clamp((time - fade_in_start) / fade_in, 0.0, 1.0),
                      1.0 - std::clamp((time - fade_out_start) / fade_out, 0.0, 1.0));
    }
    return std::clamp((time - fade_in_start) / fade_in, 0.0, 1.0);
  };
  for (int i = 0; i < std::min(cur.index, 10); ++i) {
    const DiffObject& c = *prev(v, cur.index, i);
    // The time is added before the spinner test, so a skipped spinner still makes the objects
    // behind it count as further back.
    cumulative += last->strain_time;
    if (!c.is_spinner()) {
      Pos end = c.obj->stacked_end_pos(scale);
      double jump = flen(Pos{cur_stacked.x - end.x, cur_stacked.y - end.y});
      if (i == 0) small_dist_nerf = std::min(1.0, jump / 75.0);
      double stack_nerf = std::min(1.0, (c.lazy_jump_distance / scaling) / 25.0);
      double opacity_bonus = 1.0 + max_opacity_bonus * (1.0 - opacity_at(c.obj->start_time));
      result += stack_nerf * opacity_bonus * scaling * jump / cumulative;
      // Equal angles, within 0.02 radians, make the path easier to remember, and recent ones weigh
      // more. A total of 1 turns the later multiplier into 0.2 + 0.8 / 2 = 0.6, and it stays above
      // 0.2.
      if (c.angle && cur.angle && std::abs(*c.angle - *cur.angle) < 0.02)
        angle_repeat += std::max(1.0 - 0.1 * i, 0.0);
    }
    last = &c;
  }
  result = std::pow(small_dist_nerf * result, 2.0);
  if (hidden) result *= 1.0 + hidden_bonus;
  result *= min_angle_mult + (1.0 - min_angle_mult) / (angle_repeat + 1.0);
  double slider_bonus = 0;
  if (cur.is_slider()) {
    double pixel_travel = o.lazy_travel_dist / scaling;
    // Only speed above the minimum counts, and the floor at zero keeps the root real for slow
    // sliders.
    slider_bonus = std::pow(std::max(0.0, pixel_travel / cur.travel_time - min_velocity), 0.5);
    slider_bonus *= pixel_travel;
    if (o.repeats > 0) slider_bonus /= (o.repeats + 1);
  }
  result += slider_bonus * slider_mult;
  return result;
}

// base is the share left after one second: with 0.15, a gap of 500 ms leaves about 0.39.
double decay(double base, double ms) { return std::pow(base, ms / 1000); }

// The highest sections weigh less at first, so one spike does not make the whole map.
double reduced_difficulty(const StrainPeaks& peaks, int reduced_count) {
  std::vector<double> p = peaks.top_peaks();
  for (int i = 0; i < std::min(static_cast<int>(p.size()), reduced_count); ++i) {
    // With a count of 10 the top peak keeps 0.75 of its value and the sixth about 0.935. The
    // scaled peaks can change places, so they are sorted again before weighting.
    double frac = std::clamp(static_cast<double>(static_cast<float>(i) / static_cast<float>(reduced_count)), 0.0, 1.0);
    double scale = std::log10(1 + (10 - 1) * frac);
    p[static_cast<std::size_t>(i)] *= 0.75 + (1.0 - 0.75) * scale;
  }
  std::sort(p.begin(), p.end(), std::greater<>());
  double sum = 0, w = 1;
  for (double v : p) {
    sum += v * w;
    w *= 0.9;
  }
  return sum;
}

double performance_of(double rating) { return std::pow(5.0 * std::max(1.0, rating / 0.0675) - 4.0, 3.0) / 100000.0; }

}  // namespace

GradualDifficulty::GradualDifficulty(const Beatmap& map, const Settings& s)
    : settings_(s),
      aim_(400),
      aim_no_sliders_(400),
      speed_(400),
      flashlight_(400) {
  AdjustedDifficulty d = adjust(map, s);
  rate_ = s.rate();
  scale_ = circle_scale(d.cs);
  great_ = difficulty_range(d.od, 80, 50, 20);
  ok_ = difficulty_range(d.od, 140, 100, 60);
  meh_ = difficulty_range(d.od, 200, 150, 100);
  // Dividing by the rate gives the time the player sees, and the approach rate is worked back from
  // that. At rate 1.5, 600 ms becomes 400 ms and gives 800 / 150 + 5 = 10.33.
  double preempt = difficulty_range(d.ar, 1800, 1200, 450) / rate_;
  ar_ = preempt > 1200 ? (1800 - preempt) / 120 : (1200 - preempt) / 150 + 5;
  hp_ = d.hp;
  objects_ = build_objects(map, s, d);
  diffs_ = diff_objects(objects_, rate_, scale_, great_);
  rhythm_ratios_ = rhythm_ratios(diffs_);
}

// Takes in one map object for each call. The difficulty list has no entry for the first object, so
// object pos_ pairs with diffs_[pos_ - 1]. Once the map is used up it returns false and changes
// nothing.
bool GradualDifficulty::step() {
  if (pos_ >= objects_.size()) return false;
  const OsuObject& o = objects_[pos_];
  switch (o.kind) {
    case HitObject::Kind::Slider: {
      n_sliders_++;
      std::uint32_t ticks = 0;
      // The tail is left out here because the 2 in the combo already covers head and tail.
      for (auto& n : o.nested)
        if (n.kind != Nested::Kind::Tail) ticks++;
      n_large_ticks_ += ticks;
      max_combo_ += 2 + ticks;
      break;
    }
    case HitObject::Kind::Spinner: n_spinners_++; max_combo_++; break;
    default: n_circles_++; max_combo_++; break;
  }
  if (pos_ > 0) process(diffs_[pos_ - 1]);
  pos_++;
  return true;
}

void GradualDifficulty::process(const DiffObject& cur) {
  bool fl = settings_.has(mods::FL);
  // Reads the entry before cur, so it must not run for index 0.
  auto prev_start = [&]() { return diffs_[static_cast<std::size_t>(cur.index - 1)].start_time; };
  // Aim with and without sliders and flashlight decay alike over the same time.
  const double decay_since_last = decay(0.15, cur.delta_time);
  aim_.process(cur.index, cur.start_time,
               [&](double t) { return aim_strain_ * decay(0.15, t - prev_start()); },
               [&]() {
                 aim_strain_ *= decay_since_last;
                 aim_strain_ += aim_eval(diffs_, cur, true) * kAimMultiplier;
                 if (cur.is_slider()) slider_strains_.push_back(aim_strain_);
                 return aim_strain_;
               });
  aim_no_sliders_.process(cur.index, cur.start_time,
                          [&](double t) { return aim_ns_strain_ * decay(0.15, t - prev_start()); },
                          [&]() {
                            aim_ns_strain_ *= decay_since_last;
                            aim_ns_strain_ += aim_eval(diffs_, cur, false) * kAimMultiplier;
                            return aim_ns_strain_;
                          });
  speed_.process(cur.index, cur.start_time,
                 [&](double t) { return speed_strain_ * speed_rhythm_ * decay(0.3, t - prev_start()); },
                 [&]() {
                   // The carried speed strain leaves the rhythm out. Rhythm multiplies only the
                   // returned value, otherwise it would compound from object to object.
                   speed_strain_ *= decay(0.3, cur.strain_time);
                   speed_strain_ += speed_eval(diffs_, cur, settings_.has(mods::AP)) * kSpeedMultiplier;
                   speed_rhythm_ = rhythm_eval(diffs_, rhythm_ratios_, cur);
                   return speed_strain_ * speed_rhythm_;
                 });
  if (fl) {
    flashlight_.process(cur.index, cur.start_time,
                        [&](double t) { return fl_strain_ * decay(0.15, t - prev_start()); },
                        [&]() {
                          fl_strain_ *= decay_since_last;
                          fl_strain_ += flashlight_eval(diffs_, cur, settings_.has(mods::HD), scale_) * 0.05512;
                          return fl_strain_;
                        });
  }
}

// Reads the peaks without changing them, so it can be called between steps to get the values for
// the part of the map played so far.
DifficultyAttributes GradualDifficulty::attributes() const {
  DifficultyAttributes a;
  a.n_circles = n_circles_;
  a.n_sliders = n_sliders_;
  a.n_spinners = n_spinners_;
  a.n_large_ticks = n_large_ticks_;
  a.max_combo = max_combo_;
  a.great_hit_window = great_ / rate_;
  a.ok_hit_window = ok_ / rate_;
  a.meh_hit_window = meh_ / rate_;
  a.ar = ar_;
  a.hp = hp_;

  double aim_value = reduced_difficulty(aim_, 10);
  double aim_ns_value = reduced_difficulty(aim_no_sliders_, 10);
  double speed_value = reduced_difficulty(speed_, 5);
  double aim = std::sqrt(aim_value) * 0.0675;
  double aim_ns = std::sqrt(aim_ns_value) * 0.0675;
  double speed = std::sqrt(speed_value) * 0.0675;
  double fl = 0;
  bool has_fl = settings_.has(mods::FL);
  if (has_fl) {
    fl = std::sqrt(flashlight_.sum()) * 0.0675;
  }
  // Relevant note count: how many objects are close to the hardest one.
  const auto& ss = speed_.object_strains();
  // Each strain is compared with the hardest: an equal one counts about 0.998, half of it 0.5 and
  // zero about 0.002. The test for mx keeps a map of zero strains from dividing by zero.
  if (!ss.empty()) {
    double mx = *std::max_element(ss.begin(), ss.end());
    if (mx > 0)
      for (double s : ss) a.speed_note_count += 1.0 / (1.0 + std::exp(-(s / mx * 12.0 - 6.0)));
  }
  if (!slider_strains_.empty()) {
    double mx = *std::max_element(slider_strains_.begin(), slider_strains_.end());
    if (mx > 0)
      for (double s : slider_strains_) a.aim_difficult_slider_count += 1.0 / (1.0 + std::exp(-(s / mx * 12.0 - 6.0)));
  }
  // Taken before the mod changes below, since those would scale or clear aim but not aim_ns.
  a.slider_factor = aim > 0 ? aim_ns / aim : 1;
  a.aim_difficult_strain_count = aim_.count_top_weighted(aim_value);
  a.speed_difficult_strain_count = speed_.count_top_weighted(speed_value);
  if (settings_.has(mods::TD)) {
    aim = std::pow(aim, 0.8);
    fl = std::pow(fl, 0.8);
  }
  if (settings_.has(mods::RX)) {
    aim *= 0.9;
    speed = 0;
    fl *= 0.7;
  } else if (settings_.has(mods::AP)) {
    speed *= 0.5;
    aim = 0;
    fl *= 0.4;
  }
  double base_aim = performance_of(aim);
  double base_speed = performance_of(speed);
  double base_fl = has_fl ? 25 * std::pow(fl, 2) : 0;
  // Equal aim and speed without flashlight combine to 2^(1/1.1) times one of them. The divisor in
  // the star formula takes that factor out again.
  double base = std::pow(std::pow(base_aim, 1.1) + std::pow(base_speed, 1.1) + std::pow(base_fl, 1.1), 1.0 / 1.1);
  a.stars = base > 0.00001 ? std::cbrt(1.15) * 0.027 * (std::cbrt(100000 / std::pow(2, 1 / 1.1) * base) + 4) : 0;
  a.aim = aim;
  a.speed = speed;
  a.flashlight = fl;
  if (!std::isfinite(a.stars) || !std::isfinite(aim) || !std::isfinite(speed) || !std::isfinite(fl)) {
    a.stars = a.aim = a.speed = a.flashlight = 0;
  }
  return a;
}

}  // namespace pp::osu

/*
 * Rates taiko maps object by object and turns a rating plus a score into performance points. The
 * constructor prepares the whole map first: it builds the difficulty objects, then links them into
 * colour streaks and rhythm groups. Each step feeds objects in map order to the skills, whose
 * running strains decay, grow and leave section peaks behind. The attributes can be read after any
 * step and cover the objects seen so far. Scoring works from those attributes alone and keeps no
 * state.
 */
#include "pp/taiko/taiko.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "pp/model/gradual_steps.hpp"
#include "pp/model/math.hpp"
#include "pp/model/strain.hpp"

namespace pp::taiko {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kE = 2.71828182845904523536;
constexpr double kDifficultyMultiplier = 0.084375;
constexpr double kRhythmMultiplier = 0.65 * kDifficultyMultiplier;
constexpr double kReadingMultiplier = 0.100 * kDifficultyMultiplier;
constexpr double kColourMultiplier = 0.375 * kDifficultyMultiplier;
constexpr double kStaminaMultiplier = 0.445 * kDifficultyMultiplier;

double logistic(double x, double midpoint, double multiplier, double max = 1) {
  return max / (1 + std::exp(multiplier * (midpoint - x)));
}
// Falls as the exponent grows, reaching half of max at 0. The colour terms pass kE * n - 2 * kE,
// which gives about 0.996 for n = 0, 0.5 for n = 2 and 0.004 for n = 4.
double logistic_exp(double exponent, double max = 1) { return max / (1 + std::exp(exponent)); }
// Peaks at 1 on the mean. One width away it has already dropped to e^-e, about 0.066.
double bell(double x, double mean, double width) {
  return std::exp(kE * -(std::pow(x - mean, 2) / std::pow(width, 2)));
}

enum class HitType : std::uint8_t { Centre, Rim };

struct MonoStreak;
struct AltPattern;
struct RepPattern;
struct RhythmGroup;
struct PatternGroup;

// One difficulty object. The pointers do not own their targets and stay null until colour() and
// rhythm() link them. For anything but a hit, note_index and mono_index remain -1 and type has no
// meaning.
struct TObj {
  int index = 0;
  double start = 0, delta = 0;
  bool hit = false;
  HitType type = HitType::Centre;
  int mono_index = -1, note_index = -1;
  double ratio = 1;
  double effective_bpm = 0;
  MonoStreak* mono = nullptr;
  AltPattern* alt = nullptr;
  RepPattern* rep = nullptr;
  RhythmGroup* rgroup = nullptr;
  PatternGroup* pgroup = nullptr;
};

struct MonoStreak {
  std::vector<TObj*> objects;
  AltPattern* parent = nullptr;
  int index = 0;
  // A streak is named by its first object, and -1 marks one that starts with something other than
  // a hit. The list must not be empty.
  int type() const { return objects[0]->hit ? static_cast<int>(objects[0]->type) : -1; }
  std::size_t run() const { return objects.size(); }
};

// Neighbouring streaks of equal length. Because all of them share that length, comparing the first
// streak of each pattern is enough.
struct AltPattern {
  std::vector<MonoStreak*> streaks;
  RepPattern* parent = nullptr;
  int index = 0;
  bool identical_len(const AltPattern& o) const { return o.streaks[0]->run() == streaks[0]->run(); }
  bool repetition_of(const AltPattern& o) const {
    return identical_len(o) && o.streaks.size() == streaks.size() && o.streaks[0]->type() == streaks[0]->type();
  }
  TObj* first() const { return streaks[0]->objects[0]; }
};

struct RepPattern {
  std::vector<AltPattern*> patterns;
  RepPattern* previous = nullptr;
  // 17 stands for no repetition found nearby, and the colour terms then pay nearly in full.
  int interval = 17;
  bool repetition_of(const RepPattern& o) const {
    if (patterns.size() != o.patterns.size()) return false;
    // Only the lengths of the first two patterns are compared. A repetition alternates between two
    // patterns, so the later ones follow from these.
    for (std::size_t i = 0; i < std::min<std::size_t>(patterns.size(), 2); ++i)
      if (!patterns[i]->identical_len(*o.patterns[i])) return false;
    return true;
  }
  // Walks back through up to 15 earlier patterns and stores the distance to the nearest match. A
  // repeat of the direct neighbour gives 1. Earlier entries must already hold their patterns, so
  // colour() calls this after all are built.
  void find_interval() {
    if (!previous) {
      interval = 17;
      return;
    }
    const RepPattern* other = previous;
    int n = 1;
    while (n < 16) {
      if (repetition_of(*other)) {
        interval = std::min(n, 16);
        return;
      }
      other = other->previous;
      if (!other) break;
      ++n;
    }
    interval = 17;
  }
  TObj* first() const { return patterns[0]->first(); }
};

struct RhythmGroup {
  std::vector<TObj*> objects;
  RhythmGroup* previous = nullptr;
  // Empty for a group with a single note, which has no gap to measure.
  std::optional<double> hit_interval;
  double interval_ratio = 1;
  // Time from the start of the previous group to the start of this one. The first group has none
  // and keeps infinity.
  double interval = std::numeric_limits<double>::infinity();
  double start() const { return objects[0]->start; }
  double duration() const { return objects.back()->start - objects[0]->start; }
};

struct PatternGroup {
  std::vector<RhythmGroup*> groups;
  PatternGroup* previous = nullptr;
  // The second group measures the spacing inside this pattern, while the first one measures the
  // gap that leads into it. With a single group, that leading gap is all there is.
  double group_interval() const { return groups.size() > 1 ? groups[1]->interval : groups[0]->interval; }
  double interval_ratio() const { return previous ? group_interval() / previous->group_interval() : 1.0; }
};

// Splits a sequence where the interval changes, the way the game groups rhythms.
template <typename T, typename Interval>
std::vector<std::vector<T*>> group_by_interval(const std::vector<T*>& objs, Interval interval) {
  constexpr double margin = 5;
  std::vector<std::vector<T*>> groups;
  std::size_t i = 0;
  while (i < objs.size()) {
    std::vector<T*> g{objs[i]};
    i++;
    bool done = false;
    for (; i + 1 < objs.size(); i++) {
      if (std::abs(interval(objs[i]) - interval(objs[i + 1])) > margin) {
        if (interval(objs[i + 1]) > interval(objs[i]) + margin) {
          g.push_back(objs[i]);
          i++;
        }
        done = true;
        break;
      }
      g.push_back(objs[i]);
    }
    // The loop needs a next object to compare with, so it stops before the last one. That one
    // joins here if its gap matches the gap before it, or else opens its own group in the next
    // round.
    if (!done && objs.size() > 2 && i < objs.size() &&
        std::abs(interval(objs.back()) - interval(objs[objs.size() - 2])) <= margin) {
      g.push_back(objs[i]);
      i++;
    }
    groups.push_back(std::move(g));
  }
  return groups;
}

double ratio_difficulty(double ratio, int terms = 8) {
  double d = 0;
  // The first rhythm group has an infinite interval, so a ratio can be infinite or zero. Such
  // values become 0, where the cosine terms sum to -8 and the next line adds 8, leaving almost no
  // difficulty.
  ratio = std::isnormal(ratio) ? ratio : 0;
  for (int i = 1; i <= terms; ++i) d += -std::pow(std::cos(i * kPi * ratio), 4);
  d += terms / (1 + ratio);
  d += bell(ratio, 1, 0.5);
  d -= bell(ratio, 1, 0.3);
  // Even rhythm lands below zero and is cut off here: at ratio 1 the sum is -8 + 4 + 1 - 1 = -4. A
  // ratio of 0.5 survives with about 1.4, which the last line scales to about 0.49.
  d = std::max(d, 0.0);
  return d / std::sqrt(8.0);
}

double same_interval(const RhythmGroup* start, int count) {
  std::vector<double> intervals;
  const RhythmGroup* cur = start;
  for (int i = 0; i < count && cur; ++i) {
    if (cur->hit_interval) intervals.push_back(*cur->hit_interval);
    cur = cur->previous;
  }
  // A single note among the groups, or too few groups before this one, leaves the list short, and
  // no penalty applies.
  if (static_cast<int>(intervals.size()) < count) return 1.0;
  for (std::size_t i = 0; i < intervals.size(); ++i)
    for (std::size_t j = i + 1; j < intervals.size(); ++j)
      if (std::abs(1 - intervals[i] / intervals[j]) <= 0.1) return 0.80;
  return 1.0;
}

double repeated_interval_penalty(const RhythmGroup* g, double hit_window) {
  double long_penalty = same_interval(g, 3);
  double short_penalty = g->objects.size() < 6 ? same_interval(g, 4) : 1.0;
  // A single note has no duration and keeps 1. The factor falls to its floor of 0.5 once the group
  // lasts a quarter of the hit window.
  double duration_penalty = std::max(1 - g->duration() * 2 / hit_window, 0.5);
  return std::min(long_penalty, short_penalty) * duration_penalty;
}

double rhythm_group_difficulty(const RhythmGroup* g, double hit_window) {
  double d = ratio_difficulty(g->interval_ratio);
  std::optional<double> prev_interval = g->previous ? g->previous->hit_interval : std::nullopt;
  d *= repeated_interval_penalty(g, hit_window);
  if (prev_interval && g->objects.size() > 1) {
    double expected = *prev_interval * static_cast<double>(g->objects.size());
    double diff = g->duration() - expected;
    // A group that lasts longer than the previous interval predicts is scaled down. The factor is
    // about 0.33 for a tiny excess and climbs towards 1 as the difference becomes clear.
    if (diff > 0) d *= logistic(diff / hit_window, 0.7, 1.0);
  }
  d *= logistic(g->duration() / hit_window, 0.6, 1.0);
  return std::pow(d, 0.75);
}

}  // namespace

// The groups are held by unique_ptr so their addresses stay put while the lists grow. Objects are
// held by value, and the groups point into objs, so objs must not grow or be reordered after the
// constructor.
struct GradualDifficulty {
  Settings settings;
  double rate = 1;
  double great = 0, ok = 0;
  std::vector<bool> is_hit;  // per map object
  std::vector<TObj> objs;    // difficulty objects, from the map's third object on
  // Views into objs that hold hits only: all of them, then split by type. note_index and
  // mono_index are positions in these lists.
  std::vector<TObj*> notes, centres, rims;
  std::vector<std::unique_ptr<MonoStreak>> monos;
  std::vector<std::unique_ptr<AltPattern>> alts;
  std::vector<std::unique_ptr<RepPattern>> reps;
  std::vector<std::unique_ptr<RhythmGroup>> rgroups;
  std::vector<std::unique_ptr<PatternGroup>> pgroups;
  std::size_t map_pos = 0, map_count = 0;

  StrainPeaks rhythm_peaks{400}, reading_peaks{400}, colour_peaks{400}, stamina_peaks{400}, mono_peaks{400};
  // Running strains, carried from one object to the next. They make sense only when process() sees
  // the objects in order and once each.
  double rhythm_strain = 0, reading_strain = 0, colour_strain = 0, stamina_strain = 0;
  std::uint32_t combo = 0;

  GradualDifficulty(const Beatmap& map, const Settings& s) : settings(s) {
    AdjustedDifficulty d = adjust(map, s);
    rate = s.rate();
    great = difficulty_range(d.od, 50, 35, 20);
    ok = difficulty_range(d.od, 120, 80, 50);
    map_count = map.hit_objects.size();
    // Hard rock and easy change how fast the notes scroll, which the reading skill sees.
    double sv_mult = s.has(mods::HR) ? 1.4 * 4 / 3 : s.has(mods::EZ) ? 0.8 : 1.0;
    for (const HitObject& h : map.hit_objects) is_hit.push_back(h.kind == HitObject::Kind::Circle);
    // The test comes first because the sizes are unsigned, and a map with one object would wrap
    // around on the subtraction.
    if (map.hit_objects.size() > 2) objs.reserve(map.hit_objects.size() - 2);
    for (std::size_t i = 2; i < map.hit_objects.size(); ++i) {
      const HitObject& h = map.hit_objects[i];
      const HitObject& last = map.hit_objects[i - 1];
      TObj o;
      o.index = static_cast<int>(objs.size());
      o.start = h.start_time / rate;
      o.delta = (h.start_time - last.start_time) / rate;
      o.hit = h.kind == HitObject::Kind::Circle;
      o.type = (h.sound & (2 | 8)) ? HitType::Rim : HitType::Centre;
      const TimingPoint* tp = map.timing_point_at(h.start_time);
      // Without a timing point the tempo falls back to 60 BPM, so no null is read.
      double bpm = tp ? 60000.0 / tp->beat_len : 60.0;
      double sv = map.slider_multiplier * sv_mult * map.scroll_speed_at(h.start_time) * rate;
      o.effective_bpm = bpm * sv;
      objs.push_back(o);
    }
    // The pointers are collected only after objs is complete, because a push that moved the vector
    // would leave them dangling.
    for (auto& o : objs) {
      if (!o.hit) continue;
      auto& mono = o.type == HitType::Centre ? centres : rims;
      o.mono_index = static_cast<int>(mono.size());
      mono.push_back(&o);
      o.note_index = static_cast<int>(notes.size());
      notes.push_back(&o);
    }
    for (std::size_t i = 0; i < objs.size(); ++i) {
      if (i == 0) continue;
      double actual = objs[i].delta / objs[i - 1].delta;
      static const double common[] = {1.0, 2.0, 0.5, 3.0, 1.0 / 3, 1.5, 2.0 / 3, 1.25, 0.8};
      // The raw ratio snaps to the nearest common one, so 0.7 becomes 2 / 3. If the previous delta
      // is zero the ratio is infinite or not a number, no comparison succeeds, and 1 remains.
      double best = common[0];
      for (double r : common)
        if (std::abs(r - actual) < std::abs(best - actual)) best = r;
      objs[i].ratio = best;
    }
    colour();
    rhythm();
  }

  // Steps over anything that is not a hit, unlike prev(), which counts all objects. n = 0 is the
  // nearest hit. Asking from a non-hit gives null.
  TObj* prev_note(const TObj& o, int n) const {
    if (o.note_index < 0) return nullptr;
    int i = o.note_index - (n + 1);
    return i >= 0 ? notes[static_cast<std::size_t>(i)] : nullptr;
  }
  TObj* next_note(const TObj& o, int n) const {
    if (o.note_index < 0) return nullptr;
    std::size_t i = static_cast<std::size_t>(o.note_index + n + 1);
    return i < notes.size() ? notes[i] : nullptr;
  }
  TObj* prev_mono(const TObj& o, int n) const {
    if (o.mono_index < 0) return nullptr;
    const auto& mono = o.type == HitType::Centre ? centres : rims;
    int i = o.mono_index - (n + 1);
    return i >= 0 ? mono[static_cast<std::size_t>(i)] : nullptr;
  }
  TObj* prev(const TObj& o, int n) {
    int i = o.index - (n + 1);
    return i >= 0 ? &objs[static_cast<std::size_t>(i)] : nullptr;
  }

  // Builds three levels from the bottom up: streaks of one colour, patterns of equally long
  // streaks, and repetitions of alternating patterns. Links from each object to its three levels
  // are set last, when the structure is final.
  void colour() {
    MonoStreak* cur = nullptr;
    std::vector<MonoStreak*> streaks;
    for (auto& o : objs) {
      // A non-hit finds no previous note and so opens a new streak. A hit after it is compared
      // with the last real hit, and joins that streak if the colour is the same.
      TObj* p = prev_note(o, 0);
      int mine = o.hit ? static_cast<int>(o.type) : -1;
      int theirs = p && p->hit ? static_cast<int>(p->type) : -1;
      if (!cur || !p || mine != theirs) {
        monos.push_back(std::make_unique<MonoStreak>());
        cur = monos.back().get();
        streaks.push_back(cur);
      }
      cur->objects.push_back(&o);
    }
    std::vector<AltPattern*> patterns;
    alts.push_back(std::make_unique<AltPattern>());
    AltPattern* ap = alts.back().get();
    for (std::size_t i = 0; i < streaks.size(); ++i) {
      ap->streaks.push_back(streaks[i]);
      // A pattern ends where the next streak has another length: runs of 1, 1, 1, 4, 4 give two
      // patterns, with three and two streaks.
      if (i + 1 == streaks.size() || streaks[i]->run() != streaks[i + 1]->run()) {
        patterns.push_back(ap);
        alts.push_back(std::make_unique<AltPattern>());
        ap = alts.back().get();
      }
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      reps.push_back(std::make_unique<RepPattern>());
      RepPattern* rp = reps.back().get();
      rp->previous = reps.size() > 1 ? reps[reps.size() - 2].get() : nullptr;
      // A pattern is compared with the one two places on, which detects alternation. For A B A B
      // C, the first two compare equal and are added in the loop, the remaining A and B are added
      // after it, and C then starts a new repetition.
      bool coupled = i + 2 < patterns.size() && patterns[i]->repetition_of(*patterns[i + 2]);
      if (!coupled) {
        rp->patterns.push_back(patterns[i]);
      } else {
        while (coupled) {
          rp->patterns.push_back(patterns[i]);
          i++;
          coupled = i + 2 < patterns.size() && patterns[i]->repetition_of(*patterns[i + 2]);
        }
        rp->patterns.push_back(patterns[i]);
        if (i + 1 < patterns.size()) rp->patterns.push_back(patterns[i + 1]);
        i++;
      }
    }
    for (auto& rp : reps) rp->find_interval();
    for (auto& rp : reps) {
      for (std::size_t i = 0; i < rp->patterns.size(); ++i) {
        AltPattern* a = rp->patterns[i];
        a->parent = rp.get();
        a->index = static_cast<int>(i);
        for (std::size_t j = 0; j < a->streaks.size(); ++j) {
          MonoStreak* m = a->streaks[j];
          m->parent = a;
          m->index = static_cast<int>(j);
          for (TObj* o : m->objects) {
            o->rep = rp.get();
            o->alt = a;
            o->mono = m;
          }
        }
      }
    }
  }

  // Groups hits by even spacing, then groups those groups by how evenly they start. It needs the
  // notes list, so the constructor fills that first.
  void rhythm() {
    auto groups = group_by_interval(notes, [](TObj* o) { return o->delta; });
    std::vector<RhythmGroup*> rg;
    for (auto& g : groups) {
      rgroups.push_back(std::make_unique<RhythmGroup>());
      RhythmGroup* r = rgroups.back().get();
      r->previous = rg.empty() ? nullptr : rg.back();
      r->objects = g;
      // The mean gap evens out small timing differences: five notes over 400 ms give 400 / 4 =
      // 100.
      if (r->objects.size() >= 2) r->hit_interval = r->duration() / static_cast<double>(r->objects.size() - 1);
      r->interval_ratio =
          r->previous && r->previous->hit_interval && r->hit_interval ? *r->hit_interval / *r->previous->hit_interval : 1;
      r->interval = r->previous ? r->start() - r->previous->start() : std::numeric_limits<double>::infinity();
      for (TObj* o : r->objects) o->rgroup = r;
      rg.push_back(r);
    }
    auto patterns = group_by_interval(rg, [](RhythmGroup* g) { return g->interval; });
    for (auto& p : patterns) {
      pgroups.push_back(std::make_unique<PatternGroup>());
      PatternGroup* pg = pgroups.back().get();
      pg->previous = pgroups.size() > 1 ? pgroups[pgroups.size() - 2].get() : nullptr;
      pg->groups = p;
      for (RhythmGroup* g : p)
        for (TObj* o : g->objects) o->pgroup = pg;
    }
  }

  double stamina_eval(TObj& o) {
    if (!o.hit) return 0;
    // A colour change less than 300 ms away at either end of the streak leaves 2 fingers for this
    // colour. Otherwise the player can spread the streak over 8.
    auto fingers = [&]() {
      TObj* prev_change = o.mono ? prev_note(*o.mono->objects[0], 0) : nullptr;
      TObj* next_change = o.mono ? next_note(*o.mono->objects.back(), 0) : nullptr;
      if (prev_change && o.start - prev_change->start < 300) return 2;
      if (next_change && next_change->start - o.start < 300) return 2;
      return 8;
    };
    auto speed_bonus = [](double interval) { return 20 / std::max(interval, 1.0); };
    TObj* p = prev(o, 1);
    // Finds the last note the same finger would have hit. With 2 fingers that is two notes of this
    // colour back, with 8 it is eight. Fewer earlier notes than that leave the base strain of 0.5.
    TObj* pm = prev_mono(o, fingers() - 1);
    double strain = 0.5;
    if (!p) return strain;
    // The finger's own gap counts in full, the gap to two objects back by half. Alternating
    // colours at 100 ms give 0.5 + 20 / 400 + 0.5 * 20 / 200 = 0.6.
    if (pm) strain += speed_bonus(o.start - pm->start) + 0.5 * speed_bonus(o.start - p->start);
    return strain;
  }

  double consistency_penalty(TObj& o) {
    int consistent = 0;
    double total = 0;
    TObj* cur = &o;
    for (int i = 0; i < 64; ++i) {
      if (cur->index <= 1) break;
      TObj* p = prev(*cur, 1);
      // Compares ratios two objects apart and stops at the first match. A matching ratio of 1
      // gives 1 - 1 / 2 * 0.8 = 0.6, a ratio of 3 gives -0.2, and no match gives 1.
      if (std::abs(1 - cur->ratio / p->ratio) <= 0.01) {
        consistent++;
        total += cur->ratio;
        break;
      }
      cur = p;
    }
    return 1 - total / (consistent + 1) * 0.80;
  }

  // Pays only where something new starts. The first object of a streak, pattern or repetition
  // earns that level's term, and one object can earn all three. Late positions inside the parent
  // and recent repetitions lower the value: an interval of 1 leaves about 6 percent.
  double colour_eval(TObj& o) {
    double d = 0;
    if (o.mono && o.mono->objects[0] == &o) {
      MonoStreak* m = o.mono;
      AltPattern* a = m->parent;
      double alt = logistic_exp(kE * a->index - 2 * kE) * 2 * (1 - logistic_exp(kE * a->parent->interval - 2 * kE));
      d += logistic_exp(kE * m->index - 2 * kE) * alt * 0.5;
    }
    if (o.alt && o.alt->first() == &o) {
      AltPattern* a = o.alt;
      d += logistic_exp(kE * a->index - 2 * kE) * 2 * (1 - logistic_exp(kE * a->parent->interval - 2 * kE));
    }
    if (o.rep && o.rep->first() == &o) d += 2 * (1 - logistic_exp(kE * o.rep->interval - 2 * kE));
    return d * consistency_penalty(o);
  }

  double rhythm_eval(TObj& o) {
    double same_rhythm = 0, same_pattern = 0, penalty = 0;
    if (o.rgroup && o.rgroup->objects[0] == &o) {
      same_rhythm += 10.0 * rhythm_group_difficulty(o.rgroup, great / rate);
      // The penalty stays 0 for a note that does not open a rhythm group, so the product below is
      // 0 for it. A pattern group also opens on such a note, so its term is not lost.
      penalty = repeated_interval_penalty(o.rgroup, great / rate);
    }
    if (o.pgroup && o.pgroup->groups[0]->objects[0] == &o) same_pattern += 1.15 * ratio_difficulty(o.pgroup->interval_ratio());
    double d = std::max(same_rhythm, same_pattern) * penalty;
    double stamina = stamina_eval(o) - 0.5;
    // Rhythm counts little when the notes are slow. With no stamina above the base of 0.5 the
    // factor is about 0.03, and 0.1 above it gives about 0.84.
    return d * logistic(stamina, 1 / 15.0, 50.0);
  }

  double reading_eval(TObj& o) {
    double bpm = std::max(1.0, o.effective_bpm);
    double mid = 0.5 * logistic(bpm, 420, 1.0 / (120.0 / 10));
    // At 210 BPM the expected gap is 100 ms. Notes closer than expected raise the density, and
    // with it a penalty that takes up to a third off the high speed part and moves its midpoint
    // up.
    double expected = 21000.0 / bpm;
    double density = expected / std::max(1.0, o.delta);
    double penalty = logistic(density, 0.925, 15);
    double high = (1.0 - 0.33 * penalty) * logistic(bpm, 560 + 8 * penalty, (1.0 + 0.5 * penalty) / (160.0 / 10));
    return mid + high;
  }

  void process(TObj& o) {
    auto prev_start = [&]() { return objs[static_cast<std::size_t>(o.index - 1)].start; };
    // The place of the object within its streak, starting at 0. The reading, stamina and
    // single-colour values below all depend on it.
    std::size_t mono_pos = 0;
    if (o.mono) mono_pos = static_cast<std::size_t>(std::find(o.mono->objects.begin(), o.mono->objects.end(), &o) - o.mono->objects.begin());
    double idx = static_cast<double>(mono_pos);
    rhythm_peaks.process(o.index, o.start, [&](double t) { return rhythm_strain * std::pow(0.4, (t - prev_start()) / 1000); },
                         [&]() {
                           rhythm_strain *= std::pow(0.4, o.delta / 1000);
                           rhythm_strain += rhythm_eval(o);
                           return rhythm_strain;
                         });
    reading_peaks.process(o.index, o.start, [&](double t) { return reading_strain * std::pow(0.4, (t - prev_start()) / 1000); },
                          [&]() {
                            reading_strain *= std::pow(0.4, o.delta / 1000);
                            double v = 0;
                            if (o.hit) {
                              // The negative multiplier makes this fall along the streak, from
                              // about 0.77 at the start towards 0.5. This inner strain fades per
                              // hit, while reading_strain around it fades with time.
                              reading_inner *= logistic(idx, 4, -1 / 25.0, 0.5) + 0.5;
                              reading_inner *= 0.4;
                              reading_inner += reading_eval(o);
                              v = reading_inner;
                            }
                            reading_strain += v;
                            return reading_strain;
                          });
    colour_peaks.process(o.index, o.start, [&](double t) { return colour_strain * std::pow(0.8, (t - prev_start()) / 1000); },
                         [&]() {
                           colour_strain *= std::pow(0.8, o.delta / 1000);
                           colour_strain += colour_eval(o) * 0.12;
                           return colour_strain;
                         });
    // Both stamina skills build one strain. The long-streak bonus scales only the value the
    // stamina skill records for this object: the strain carried on to the next object or
    // section, and the single-colour stamina, go without it.
    double mono_bonus = 1 + std::min(std::max((idx - 5) / 50.0, 0.0), 0.30);
    stamina_peaks.process(o.index, o.start, [&](double t) { return stamina_strain * std::pow(0.4, (t - prev_start()) / 1000); },
                          [&]() {
                            stamina_strain *= std::pow(0.4, o.delta / 1000);
                            stamina_strain += stamina_eval(o) * 1.1;
                            return stamina_strain * mono_bonus;
                          });
    // Must run after the stamina peaks, since it reads the strain they have just updated. Position
    // 10 passes on half of it and position 20 about 99 percent. Nothing is carried into a new
    // section.
    mono_peaks.process(o.index, o.start, [&](double) { return 0.0; },
                       [&]() { return logistic_exp(-(idx - 10) / 2.0, stamina_strain); });
  }
  double reading_inner = 0;

  // Each step combines every section of the four skills so far.
  static double gradual_work(const Beatmap& map, const Settings& s) {
    if (map.hit_objects.empty()) return 0;
    double span = map.hit_objects.back().start_time - map.hit_objects.front().start_time;
    // Multiplies the number of 400 ms sections by the number of objects. A map of 60 seconds with
    // 300 objects at rate 1 gives 151 * 300 = 45300.
    return (span / s.rate() / 400 + 1) * static_cast<double>(map.hit_objects.size());
  }

  // Counts hits, not objects, because each successful step consumes exactly one hit.
  std::size_t remaining() const {
    std::size_t n = 0;
    for (std::size_t i = map_pos; i < map_count; ++i) n += is_hit[i] ? 1 : 0;
    return n;
  }

  bool step() {
    bool stepped = false;
    // Runs up to and including the next hit and processes other objects on the way. The first two
    // map objects have no difficulty object, which explains the offset of 2. Without a further hit
    // the result is false, though the remaining objects are still consumed.
    while (map_pos < map_count) {
      bool hit = is_hit[map_pos];
      if (map_pos >= 2) process(objs[map_pos - 2]);
      map_pos++;
      if (hit) {
        combo++;
        stepped = true;
        break;
      }
    }
    // Drumrolls and swells after the last hit still count toward the difficulty.
    if (stepped) {
      bool more_hits = false;
      for (std::size_t i = map_pos; i < map_count && !more_hits; ++i) more_hits = is_hit[i];
      while (!more_hits && map_pos < map_count) {
        if (map_pos >= 2) process(objs[map_pos - 2]);
        map_pos++;
      }
    }
    return stepped;
  }

  DifficultyAttributes attributes() const {
    DifficultyAttributes a;
    a.max_combo = combo;
    a.great_hit_window = great / rate;
    a.ok_hit_window = ok / rate;
    bool relax = settings.has(mods::RX);
    double stamina_value = stamina_peaks.weighted_sum(0.9);
    a.rhythm = rhythm_peaks.weighted_sum(0.9) * kRhythmMultiplier;
    a.reading = reading_peaks.weighted_sum(0.9) * kReadingMultiplier;
    a.colour = colour_peaks.weighted_sum(0.9) * kColourMultiplier;
    a.stamina = stamina_value * kStaminaMultiplier;
    double mono = mono_peaks.weighted_sum(0.9) * kStaminaMultiplier;
    // Shows how much of the stamina comes from single-colour streaks. The fifth power keeps it low
    // unless they dominate: a share of 0.8 gives about 0.33.
    a.mono_stamina_factor = a.stamina == 0 ? 1 : std::pow(mono / a.stamina, 5);
    double difficult_strains = stamina_peaks.count_top_weighted(stamina_value);
    double pattern_mult = std::pow(a.stamina * a.colour, 0.10);
    // Adds at most 0.15 for many hard strains, starting at 1000, and at most 0.05 for stamina
    // above 7, so the factor stays between 1 and 1.2.
    double length_bonus = 1 + std::min(std::max((difficult_strains - 1000) / 3700, 0.0), 0.15) +
                          std::min(std::max((a.stamina - 7.0) / 1.0, 0.0), 0.05);
    auto rp = rhythm_peaks.peaks(), rdp = reading_peaks.peaks(), cp = colour_peaks.peaks(), sp = stamina_peaks.peaks();
    std::vector<double> peaks;
    // All four skills receive the same objects with the same section length, so one index means
    // the same section in each list.
    for (std::size_t i = 0; i < cp.size(); ++i) {
      double r = rp[i] * kRhythmMultiplier * pattern_mult;
      double rd = rdp[i] * kReadingMultiplier;
      // The ratio penalty can drive a section's colour strain below zero; such a section then
      // adds no colour to its combined peak but still counts with its other skills.
      double c = relax ? 0 : std::max(cp[i] * kColourMultiplier, 0.0);
      double st = sp[i] * kStaminaMultiplier * length_bonus;
      if (relax) st /= 1.5;
      // Colour and stamina are merged first with a power of 1.5, which rewards having both more
      // than the square root of squares used next for rhythm and reading.
      double cs = std::pow(std::pow(c, 1.5) + std::pow(st, 1.5), 1 / 1.5);
      double peak = std::sqrt(cs * cs + r * r + rd * rd);
      if (peak > 0) peaks.push_back(peak);
    }
    std::sort(peaks.begin(), peaks.end(), std::greater<>());
    double combined = 0, w = 1;
    for (double p : peaks) {
      combined += p * w;
      w *= 0.9;
    }
    double sr = combined * 1.4;
    a.stars = sr < 0 ? sr : 10.43 * std::log(sr / 8 + 1);
    if (!std::isfinite(a.stars)) a.stars = 0;
    return a;
  }
};

PerformanceAttributes performance(const DifficultyAttributes& a, const ScoreState& st, const Settings& s) {
  double objects = a.max_combo;
  // Counts are limited in order of weight: misses first, then 100s, then 300s with what is left.
  // For 100 hits, a state of 5 misses, 10 and 200 is read as 5, 10 and 85.
  double misses = std::min<double>(st.misses, objects);
  double n100 = std::min<double>(st.n100, objects - misses);
  double n300 = std::min<double>(st.n300, objects - misses - n100);
  double total = n300 + n100 + misses;
  double successful = n300 + n100;
  PerformanceAttributes r;
  r.difficulty = a;
  double great = a.great_hit_window;
  if (n300 > 0 && great > 0) {
    constexpr double z = 2.32634787404;
    double n = total, p = n300 / n;
    // Lower Wilson bound for the share of 300s, so short scores are trusted less. 100 out of 100
    // gives about 0.949 rather than 1, which keeps the inverse error function finite for a perfect
    // score.
    double lower = (n * p + z * z / 2) / (n + z * z) - z / (n + z * z) * std::sqrt(n * p * (1 - p) + z * z / 4);
    r.estimated_unstable_rate = great / (std::sqrt(2.0) * erf_inv(lower)) * 10;
  }
  // Misses weigh more on short maps: with 500 successful hits each one counts as two. From 1000 on
  // they count once.
  r.effective_miss_count = successful > 0 ? std::max(1.0, 1000.0 / successful) * misses : 0;
  double multiplier = 1.13;
  if (s.has(mods::HD)) multiplier *= 1.075;
  if (s.has(mods::EZ)) multiplier *= 0.950;
  double base = 5 * std::max(1.0, a.stars / 0.110) - 4.0;
  double dv = std::min(std::pow(base, 3) / 69052.51, std::pow(base, 2.25) / 1250.0);
  dv *= 1 + 0.10 * std::max(0.0, a.stars - 10);
  double lb = 1 + 0.1 * std::min(1.0, total / 1500.0);
  dv *= lb;
  dv *= std::pow(0.986, r.effective_miss_count);
  if (s.has(mods::EZ)) dv *= 0.90;
  if (s.has(mods::HD)) dv *= 1.025;
  if (s.has(mods::FL)) dv *= std::max(1.0, 1.050 - std::min(a.mono_stamina_factor / 50, 1.0) * lb);
  // Without a single 300 there is no estimate, and both the difficulty and the accuracy part are
  // zero.
  if (!r.estimated_unstable_rate) {
    dv = 0;
  } else {
    double exponent = 2 + a.mono_stamina_factor;
    // Single-colour maps ask for steadier timing. The factor moves the shift from 500 at 0 down to
    // 200 at 1, while the exponent rises from 2 to 3, so the same unstable rate costs more.
    double shift = 500 - 100 * (a.mono_stamina_factor * 3);
    dv *= std::pow(std::erf(shift / (std::sqrt(2.0) * *r.estimated_unstable_rate)), exponent);
  }
  double av = 0;
  if (great > 0 && r.estimated_unstable_rate) {
    av = std::pow(70 / *r.estimated_unstable_rate, 1.1) * std::pow(a.stars, 0.4) * 100.0;
    // Equals 1 at 1500 hits and stops growing at 1.15, which takes about 2390 hits. It matters
    // only with flashlight and hidden together.
    double alb = std::min(1.15, std::pow(total / 1500.0, 0.3));
    if (s.has(mods::FL) && s.has(mods::HD)) av *= std::max(1.0, 1.05 * alb);
  }
  r.pp_difficulty = dv;
  r.pp_acc = av;
  r.pp = std::pow(std::pow(dv, 1.1) + std::pow(av, 1.1), 1.0 / 1.1) * multiplier;
  if (!std::isfinite(r.pp)) r.pp = 0;
  return r;
}

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s) { return full_difficulty<GradualDifficulty>(map, s); }

}  // namespace pp::taiko

// Creates all member functions of the template for taiko in this place, so it has to follow the
// full definition of GradualDifficulty.
template class pp::StepGradual<pp::taiko::GradualDifficulty, pp::taiko::PerformanceAttributes>;

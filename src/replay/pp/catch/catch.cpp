/*
 * Rates a map by the moves its catcher has to make and scores a play against that rating. The
 * build step lays the hit objects out as one list, shifts them with a seeded generator in map
 * order, keeps the fruits and droplets, and marks the hyper dashes. The gradual calculator then
 * compares each kept object with the one before it, feeds the strain peaks and reads the stars
 * from them. Steps depend on each other, because the strain and the catcher's last position carry
 * over. The performance works from the finished attributes, the hit results and the settings.
 */
#include "pp/catch/catch.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pp/model/curve.hpp"
#include "pp/model/gradual_steps.hpp"
#include "pp/model/slider_events.hpp"
#include "pp/model/strain.hpp"

namespace pp::catch_mode {

namespace {

constexpr float kPlayfieldWidth = 512;

// osu!stable's xorshift generator; the offsets depend on its exact sequence.
class LegacyRandom {
 public:
  explicit LegacyRandom(int seed) : x_(static_cast<std::uint32_t>(seed)) {}
  std::uint32_t next_uint() {
    std::uint32_t t = x_ ^ (x_ << 11);
    x_ = y_;
    y_ = z_;
    z_ = w_;
    return w_ = w_ ^ (w_ >> 19) ^ t ^ (t >> 8);
  }
  // The mask drops the sign bit, so the result runs from 0 to 2147483647 and next_double stays
  // below 1.
  int next() { return static_cast<int>(0x7FFFFFFFu & next_uint()); }
  double next_double() { return (1.0 / (2147483647.0 + 1.0)) * next(); }
  // The cast cuts toward zero: from -20 to 20 the largest result is 19, and anything between -1
  // and 1 becomes 0.
  int next(int lo, int hi) { return static_cast<int>(lo + next_double() * (hi - lo)); }
  int next(double lo, double hi) { return static_cast<int>(lo + next_double() * (hi - lo)); }
  bool next_bool() {
    // One drawn word serves 32 calls, lowest bit first. Starting at 32 makes the first call draw,
    // and calls to next in between leave the buffered bits alone.
    if (bit_index_ == 32) {
      bit_buffer_ = next_uint();
      bit_index_ = 1;
      return (bit_buffer_ & 1) == 1;
    }
    bit_index_++;
    return ((bit_buffer_ >>= 1) & 1) == 1;
  }

 private:
  std::uint32_t x_, y_ = 842502087u, z_ = 3579807591u, w_ = 273326509u;
  std::uint32_t bit_buffer_ = 0;
  int bit_index_ = 32;
};

enum class Kind : std::uint8_t { Fruit, Droplet, TinyDroplet, Banana };

struct Palpable {
  Kind kind;
  double time;
  float x;  // with its offset
  // The room left before the move to the next object would need a hyper dash; it stays 0 on a
  // hyper dash and on the last object.
  float distance_to_hyper = 0;
  bool hyper_dash = false;
  std::uint32_t tiny_before = 0;  // tiny droplets up to this object
};

struct Source {
  enum class Type : std::uint8_t { Fruit, Stream, Bananas } type;
  // Indexes rather than pointers, because the list still grows while the sources are recorded.
  std::size_t first, count;  // range in the palpable list
  float original_x;
  float last_cp_x;
  double start;
};

// The side is asked for before the distance, and the distance is drawn even when it can only be 0,
// which keeps the generator in step. A shift that would leave the playfield goes the other way: at
// 505, 10 to the right would be 515, so the fruit lands on 495.
void random_offset(float& pos, double max_offset, LegacyRandom& rng) {
  bool right = rng.next_bool();
  float r = std::min(20.0f, static_cast<float>(rng.next(0.0, std::max(0.0, max_offset))));
  if (right) {
    if (pos + r <= kPlayfieldWidth) pos += r;
    else pos -= r;
  } else {
    if (pos - r >= 0) pos -= r;
    else pos += r;
  }
}

// A shift that would reach or pass the edge is dropped, not mirrored: at 500 an amount of 20
// leaves the fruit at 500.
void fixed_offset(float& pos, float amount) {
  if (amount > 0) {
    if (pos + amount < kPlayfieldWidth) pos += amount;
  } else if (pos + amount > 0) {
    pos += amount;
  }
}

// The width shrinks as cs grows: about 145.2 at 0, where the scale is 1.7, and 85.4 at 5, where it
// is 1.
float catch_width(float cs) {
  // The scale is worked out in double and rounded once: whether two moves are exact mirrors
  // (a back-and-forth that counts only once) hangs on the last bit of the width.
  float scale = static_cast<float>(1.0 - 0.7f * (static_cast<double>(cs) - 5) / 5);
  return 106.75f * std::abs(scale) * 0.8f;
}

struct Built {
  std::vector<Palpable> objects;  // fruits and droplets in the map's order, bananas and tiny droplets left out
  std::uint32_t tiny = 0;
};

Built build(const Beatmap& map, const Settings& s, float cs) {
  std::vector<Palpable> all;
  std::vector<Source> sources;
  // One allowance for the whole map, not one per object; tiny droplets and bananas draw on it
  // alike, and running out throws.
  std::size_t budget = kMaxNestedObjects;
  std::vector<SliderEvent> events;
  for (const HitObject& h : map.hit_objects) {
    Source src{};
    src.original_x = h.pos.x;
    src.start = h.start_time;
    src.first = all.size();
    if (h.kind == HitObject::Kind::Slider) {
      const Slider& sl = map.sliders[static_cast<std::size_t>(h.slider)];
      SliderPath path(sl.control_points, sl.expected_len);
      SliderTiming t = slider_timing(map, h.start_time, path.distance());
      int spans = sl.repeats + 1;
      events.clear();
      slider_events(h.start_time, t.span_duration, t.velocity, t.tick_distance, path.distance(), spans, 36, events,
                    budget);
      const SliderEvent* last = nullptr;
      for (const SliderEvent& e : events) {
        if (last) {
          // Both times are cut to whole milliseconds before subtracting, so 100.9 to 200.1 counts
          // as 100.
          double since = static_cast<double>(static_cast<int>(e.time) - static_cast<int>(last->time));
          // The gap is halved until it is at most 100, and a droplet goes on each multiple short
          // of the far end. A gap of 250 comes down to 62.5 and gives droplets at 62.5, 125 and
          // 187.5; a gap of 90 is not halved and gives none.
          if (since > 80) {
            double between = since;
            while (between > 100) between /= 2;
            for (double tt = between; tt < since; tt += between) {
              if (budget == 0) throw std::length_error("the map makes too many droplets");
              --budget;
              // The progress is interpolated rather than the x, so tiny droplets follow the curve
              // between the two events.
              float x = h.pos.x + path.position_at(last->progress + (tt / since) * (e.progress - last->progress)).x;
              all.push_back({Kind::TinyDroplet, tt + last->time, x});
            }
          }
        }
        // Events that make no object still end one gap and begin the next, so this comes before
        // the switch.
        last = &e;
        float x = h.pos.x + path.position_at(e.progress).x;
        switch (e.kind) {
          case SliderEvent::Kind::Tick: all.push_back({Kind::Droplet, e.time, x}); break;
          case SliderEvent::Kind::Head:
          case SliderEvent::Kind::Repeat:
          case SliderEvent::Kind::Tail: all.push_back({Kind::Fruit, e.time, x}); break;
          default: break;
        }
      }
      src.type = Source::Type::Stream;
      src.last_cp_x = sl.control_points.empty() ? 0 : sl.control_points.back().pos.x;
    } else if (h.kind == HitObject::Kind::Spinner || h.kind == HitObject::Kind::Hold) {
      // A banana every so often through the shower, halving the spacing until it is short enough.
      double duration = h.end_time - h.start_time;
      double spacing = duration;
      while (spacing > 100) spacing /= 2;
      // A shower without length gets no bananas; with a spacing of 0 the loop would never advance.
      // One of 1000 is spaced at 62.5 and gets 17, both ends included. Their x is filled in by the
      // offset pass.
      if (spacing > 0) {
        for (double tt = h.start_time; tt <= h.end_time; tt += spacing) {
          if (budget == 0) throw std::length_error("the map makes too many bananas");
          --budget;
          all.push_back({Kind::Banana, tt, 0});
        }
      }
      src.type = Source::Type::Bananas;
    } else {
      all.push_back({Kind::Fruit, h.start_time, h.pos.x});
      src.type = Source::Type::Fruit;
    }
    src.count = all.size() - src.first;
    sources.push_back(src);
  }

  // The position offsets, in the order and with the generator calls osu!stable made.
  LegacyRandom rng(1337);
  bool hr = s.has(mods::HR);
  std::optional<float> last_pos;
  double last_start = 0;
  for (const Source& src : sources) {
    switch (src.type) {
      case Source::Type::Fruit:
        // Without HR a fruit neither moves nor draws from the generator, and last_pos is left
        // alone.
        if (hr) {
          Palpable& f = all[src.first];
          float offset_pos = f.x;
          double start = f.time;
          // A last position of exactly 0 counts as none, so this fruit stays put and becomes the
          // one to measure from.
          if (!last_pos || *last_pos == 0) {
            last_pos = offset_pos;
            last_start = start;
            break;
          }
          float diff = offset_pos - *last_pos;
          int time_diff = static_cast<int>(start - last_start);
          if (time_diff > 1000) {
            last_pos = offset_pos;
            last_start = start;
            break;
          }
          // The fruit shifts by at most a quarter of the gap, and by no more than 20. last_pos and
          // last_start stay as they were, so further fruits of a stack are still measured from the
          // first one and their time gap keeps growing.
          if (diff == 0) {
            random_offset(offset_pos, time_diff / 4.0, rng);
            f.x = offset_pos;
            break;
          }
          // The division is on whole numbers: a gap of 200 gives 66, so a fruit 50 to the right
          // moves another 50 if the edge allows, while one 70 away stays. The shifted position is
          // what the next fruit is measured from.
          if (std::abs(diff) < static_cast<float>(time_diff / 3)) fixed_offset(offset_pos, diff);
          f.x = offset_pos;
          last_pos = offset_pos;
          last_start = start;
        }
        break;
      case Source::Type::Bananas:
        for (std::size_t i = 0; i < src.count; ++i) {
          // A banana takes four draws though the first alone places it. Bananas are dropped later,
          // but leaving out any draw would change every offset after it.
          all[src.first + i].x = static_cast<float>(rng.next() % 512);
          rng.next();
          rng.next();
          rng.next();
        }
        break;
      case Source::Type::Stream:
        // The next fruit is measured from the slider's last control point and start time, not from
        // where and when the stream ends.
        last_pos = src.original_x + src.last_cp_x;
        last_start = src.start;
        for (std::size_t i = 0; i < src.count; ++i) {
          Palpable& p = all[src.first + i];
          // A tiny droplet moves by up to 20, held within the playfield. A droplet draws a number
          // and discards it to keep the sequence, and fruits in a stream draw none.
          if (p.kind == Kind::TinyDroplet)
            p.x += static_cast<float>(std::clamp(rng.next(-20, 20), static_cast<int>(-p.x), static_cast<int>(kPlayfieldWidth - p.x)));
          else if (p.kind == Kind::Droplet)
            rng.next();
        }
        break;
    }
  }

  Built b;
  for (Palpable& p : all) {
    // The catcher only ever stands on the playfield: a juice stream running off its edge, or a
    // fruit placed past it, is caught at the edge.
    p.x = std::clamp(p.x, 0.0f, kPlayfieldWidth);
    if (p.kind == Kind::TinyDroplet) b.tiny++;
    if (p.kind == Kind::Fruit || p.kind == Kind::Droplet) {
      b.objects.push_back(p);
      // The running count is stored here so that a step can report tiny droplets without having
      // them in the list.
      b.objects.back().tiny_before = b.tiny;
    }
  }
  // Hyper dashes, over the full catcher as osu!stable worked them out.
  float half = catch_width(cs) / 2 / 0.8f;
  int last_dir = 0;
  double last_excess = half;
  for (std::size_t i = 0; i + 1 < b.objects.size(); ++i) {
    Palpable& cur = b.objects[i];
    Palpable& nxt = b.objects[i + 1];
    cur.hyper_dash = false;
    cur.distance_to_hyper = 0;
    // An unchanged x counts as a move to the left.
    int dir = nxt.x > cur.x ? 1 : -1;
    // A quarter of a frame at 60 per second, about 4.17 ms, is taken off the time available.
    double time_to_next = static_cast<int>(nxt.time) - static_cast<int>(cur.time) - 1000.0f / 60.0f / 4;
    // Room left over from the last move helps only when this one goes the same way; a turn starts
    // again from half the full catcher, 53.375 at a cs of 5.
    double dist_to_next = std::abs(nxt.x - cur.x) - (last_dir == dir ? last_excess : half);
    float to_hyper = static_cast<float>(time_to_next * 1.0 - dist_to_next);
    // Time and distance are compared one to one. From 100 to 300 in 150 ms, after a turn at a cs
    // of 5, there is 145.83 of time against 146.63 of distance, so the catcher must dash.
    if (to_hyper < 0) {
      cur.hyper_dash = true;
      last_excess = half;
    } else {
      cur.distance_to_hyper = to_hyper;
      last_excess = std::clamp(to_hyper, 0.0f, half);
    }
    last_dir = dir;
  }
  return b;
}

}  // namespace

// The state of one walk through the objects. Stored times and positions stay in the map's own
// units; the rate and the catcher's width are applied when a step reads them.
struct GradualDifficulty {
  Settings settings;
  Built built;
  std::size_t pos = 0;
  double rate = 1;
  float half_width = 0;
  StrainPeaks peaks{750};
  double strain = 0;
  std::optional<float> last_player;
  float last_moved = 0;
  float last_exact_moved = 0;
  bool in_buzz = false;
  double last_strain_time = 0;
  DifficultyAttributes attrs;

  GradualDifficulty(const Beatmap& map, const Settings& s) : settings(s) {
    AdjustedDifficulty d = adjust(map, s);
    rate = s.rate();
    built = build(map, s, d.cs);
    half_width = catch_width(d.cs) * 0.5f;
    // Above a cs of 5.5 the reach shrinks further: 7.5 takes off another 12.5 percent.
    half_width *= 1 - (std::max(0.0f, d.cs - 5.5f) * 0.0625f);
    double preempt = difficulty_range(d.ar, 1800, 1200, 450) / rate;
    // Converts the preempt time back to an ar that includes the clock rate, so it can pass 10: an
    // ar of 9 means 600, a rate of 1.5 makes that 400, and 400 reads as 10.33.
    attrs.ar = preempt > 1200.0 ? -(preempt - 1800.0) / 120.0 : -(preempt - 1200.0) / 150.0 + 5.0;
  }

  // Positions are scaled so that half the catcher measures 41 whatever the cs. The catcher moves
  // just enough to be within 25 of the fruit: standing at 100, it goes to 125 for a fruit at 150
  // and stays for one at 120. The call updates the last_ fields, so it must run once per object,
  // in order.
  double strain_of(const Palpable& cur, const Palpable& last, double strain_time) {
    constexpr float radius = 41.0f, error = 16.0f;
    float scaling = radius / half_width;
    float pos = cur.x * scaling;
    float last_pos = last.x * scaling;
    if (!last_player) last_player = last_pos;
    float player = std::clamp(*last_player, pos - (radius - error), pos + (radius - error));
    float moved = player - *last_player;
    // Where the catcher would go were it to stand exactly under the fruit.
    float exact_moved = pos - *last_player;
    double weighted = strain_time + 13 + (3 / rate);
    double addition = std::pow(std::abs(moved), 1.3) / 510;
    double sqrt_strain = std::sqrt(weighted);
    double edge = 0;
    if (std::abs(moved) > 0.1) {
      // A turn earns more the longer both moves are, up to 50 for this one and 70 for the last,
      // and the bonus fades to nothing once weighted reaches 1000.
      if (std::abs(last_moved) > 0.1 && (moved > 0) != (last_moved > 0)) {
        double bonus = std::min(50.0f, std::abs(moved)) / 50;
        double antiflow = std::max(std::min(70.0f, std::abs(last_moved)) / 70, 0.38f);
        addition += 21.0 / std::sqrt(last_strain_time + 16) * bonus * antiflow *
                    std::max(1 - std::pow(weighted / 1000, 3), 0.0);
      }
      addition += 12.5 * std::min(std::abs(moved), radius * 2) / (radius * 6) / sqrt_strain;
    }
    // A move that nearly needed a hyper dash counts for more: a distance of 10 with 265 ms or
    // longer between the objects multiplies the addition by 3.85. After a hyper dash edge stays 0,
    // so the factor is 1, and the catcher is put exactly under the fruit.
    if (last.distance_to_hyper <= 20.0f) {
      if (!last.hyper_dash) edge += 5.7;
      else player = pos;
      addition *= 1.0 + edge * ((20 - last.distance_to_hyper) / 20) *
                            std::pow((std::min(strain_time * rate, 265.0) / 265), 1.5);
    }
    // Back-and-forth within the catcher's reach at a steady beat (a buzz slider, or fruits
    // placed so): the first return counts, every further one is free.
    if (std::abs(exact_moved) <= half_width * 2 && exact_moved == -last_exact_moved && strain_time == last_strain_time) {
      if (in_buzz) addition = 0;
      else in_buzz = true;
    } else {
      in_buzz = false;
    }
    last_player = player;
    last_moved = moved;
    last_exact_moved = exact_moved;
    last_strain_time = strain_time;
    return addition / weighted;
  }

  const DifficultyAttributes& attributes() const { return attrs; }
  std::size_t remaining() const { return built.objects.size() - pos; }

  bool step() {
    if (pos >= built.objects.size()) return false;
    const Palpable& cur = built.objects[pos];
    if (cur.kind == Kind::Fruit) attrs.n_fruits++;
    else attrs.n_droplets++;
    // The last step takes the full count, so tiny droplets behind the final object are included.
    attrs.n_tiny_droplets = pos + 1 == built.objects.size() ? built.tiny : cur.tiny_before;
    if (pos > 0) {
      const Palpable& last = built.objects[pos - 1];
      int index = static_cast<int>(pos) - 1;
      double start = cur.time / rate;
      double delta = (cur.time - last.time) / rate;
      // The floor of 40 applies to the movement formula alone; the decay below uses the real gap.
      double strain_time = std::max(40.0, delta);
      double prev_start = last.time / rate;
      // The first function reads the strain as decayed to a given moment and changes nothing. The
      // second moves the stored strain on to this object, so it must not run twice for one step.
      peaks.process(
          index, start, [&](double t) { return strain * std::pow(0.2, (t - prev_start) / 1000); },
          [&]() {
            strain *= std::pow(0.2, delta / 1000);
            strain += strain_of(cur, last, strain_time);
            return strain;
          });
    }
    pos++;
    attrs.stars = std::sqrt(peaks.weighted_sum(0.94)) * 4.59;
    // A map whose objects run backwards in time (a fruit placed inside a juice stream, say) can
    // drive a strain to infinity; such a map gets no rating rather than a non-finite one.
    if (!std::isfinite(attrs.stars)) attrs.stars = 0;
    return true;
  }
};

PerformanceAttributes performance(const DifficultyAttributes& a, const ScoreState& st, const Settings& s) {
  // Hit results the state leaves out count as caught, as the reference reads a partial state.
  double misses = std::min<double>(st.misses, a.n_fruits + a.n_droplets);
  double fruits = std::min<double>(st.n300, a.n_fruits);
  double droplets = std::min<double>(st.n100, a.n_droplets);
  double missing = a.n_fruits + a.n_droplets - misses - fruits - droplets;
  // Fruits are filled up first. With 100 fruits and 20 droplets, a state of 90, 10 and 5 misses
  // lacks 15: 10 complete the fruits and 5 bring the droplets to 15.
  if (missing > 0) {
    double f = std::min(missing, a.n_fruits - fruits);
    fruits += f;
    droplets += std::min(missing - f, a.n_droplets - droplets);
  }
  double tiny = std::min<double>(st.n50, a.n_tiny_droplets);
  // Missed tiny droplets come in n_katu; they lower accuracy but are not among the misses.
  double tiny_miss = std::min<double>(st.n_katu, a.n_tiny_droplets - tiny);
  tiny += a.n_tiny_droplets - tiny - tiny_miss;
  double v = std::pow(5.0 * std::max(1.0, a.stars / 0.0049) - 4.0, 2.0) / 100000.0;
  double combo_hits = fruits + droplets + misses;
  double lb = 0.95 + 0.3 * std::min(1.0, combo_hits / 2500.0) +
              (combo_hits > 2500 ? std::log10(combo_hits / 2500.0) * 0.475 : 0.0);
  v *= lb;
  v *= std::pow(0.97, misses);
  if (a.max_combo() > 0) v *= std::min(std::pow(st.max_combo, 0.8) / std::pow(a.max_combo(), 0.8), 1.0);
  double ar = a.ar;
  double ar_factor = 1.0;
  // The terms add up: an ar of 10.5 gives 1.15 here and 1.2 after the next line. The bonus for a
  // low ar hangs on the second test.
  if (ar > 9.0) ar_factor += 0.1 * (ar - 9.0);
  if (ar > 10.0) ar_factor += 0.1 * (ar - 10.0);
  else if (ar < 8.0) ar_factor += 0.025 * (8.0 - ar);
  v *= ar_factor;
  if (s.has(mods::HD)) {
    if (ar <= 10.0) v *= 1.05 + 0.075 * (10.0 - ar);
    else v *= 1.01 + 0.04 * (11.0 - std::min(11.0, ar));
  }
  if (s.has(mods::FL)) v *= 1.35 * lb;
  double total = tiny + droplets + fruits + misses + tiny_miss;
  double acc = total == 0 ? 0 : std::clamp((tiny + droplets + fruits) / total, 0.0, 1.0);
  // Accuracy weighs heavily: 0.98 leaves about 89 percent of the value.
  v *= std::pow(acc, 5.5);
  // The penalty stops growing at 5 misses, where the factor reaches 0.90.
  if (s.has(mods::NF)) v *= std::max(0.90, 1.0 - 0.02 * misses);
  PerformanceAttributes r;
  r.difficulty = a;
  r.pp = std::isfinite(v) ? v : 0;
  return r;
}

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s) { return full_difficulty<GradualDifficulty>(map, s); }

}  // namespace pp::catch_mode

// Instantiated here because GradualDifficulty is a complete type in this place, while the header
// just declares it.
template class pp::StepGradual<pp::catch_mode::GradualDifficulty, pp::catch_mode::PerformanceAttributes>;

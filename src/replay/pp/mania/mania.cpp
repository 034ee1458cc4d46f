/*
 * Rates a map by how hard its notes press on single columns and on the hands as a whole, and
 * scores a play from that rating. The constructor gives each note a column, puts its times on the
 * play's clock and sorts the notes in the game's own order. Each step then takes the next note,
 * updates the strains and the column times, and reads the stars from the peaks so far. As every
 * strain builds on the one before, both the sort order and the step order shape the result.
 */
#include "pp/mania/mania.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pp/model/gradual_steps.hpp"
#include "pp/model/strain.hpp"

namespace pp::mania {

namespace {

struct Note {
  double start, end;  // in the play's time, the clock rate applied
  int column;
  bool hold;
  std::uint32_t combo;
};

double apply_decay(double v, double dt, double base) { return v * std::pow(base, dt / 1000); }

// The game orders the notes with an old unstable quicksort, so notes of one moment come out in
// the order its partitioning leaves them. That order matters: the map's first note only starts
// the clock, and the values after each note of a chord depend on which came first.
int compare(const Note& a, const Note& b) { return a.start < b.start ? -1 : a.start > b.start ? 1 : 0; }

void swap_if_greater(std::vector<Note>& v, std::ptrdiff_t a, std::ptrdiff_t b) {
  if (a != b && compare(v[a], v[b]) > 0) std::swap(v[a], v[b]);
}

// Positions i and n count from 1, so the children of i are 2i and 2i + 1, and a note lies at lo +
// i - 1.
void down_heap(std::vector<Note>& v, std::ptrdiff_t i, std::ptrdiff_t n, std::ptrdiff_t lo) {
  Note d = v[lo + i - 1];
  while (i <= n / 2) {
    std::ptrdiff_t child = 2 * i;
    if (child < n && compare(v[lo + child - 1], v[lo + child]) < 0) child++;
    if (!(compare(d, v[lo + child - 1]) < 0)) break;
    v[lo + i - 1] = v[lo + child - 1];
    i = child;
  }
  v[lo + i - 1] = d;
}

void heap_sort(std::vector<Note>& v, std::ptrdiff_t lo, std::ptrdiff_t hi) {
  std::ptrdiff_t n = hi - lo + 1;
  for (std::ptrdiff_t i = n / 2; i >= 1; --i) down_heap(v, i, n, lo);
  for (std::ptrdiff_t i = n; i > 1; --i) {
    std::swap(v[lo], v[lo + i - 1]);
    down_heap(v, 1, i - 1, lo);
  }
}

// Recurses into the smaller part and loops on the larger, which keeps the stack shallow. Each
// partition uses up one depth, and at 0 the rest is heap sorted, so an unlucky order cannot make
// the work quadratic.
void quick_sort(std::vector<Note>& v, std::ptrdiff_t left, std::ptrdiff_t right, int depth) {
  do {
    if (depth == 0) {
      heap_sort(v, left, right);
      return;
    }
    std::ptrdiff_t i = left, j = right;
    std::ptrdiff_t middle = i + ((j - i) >> 1);
    // Ordering the first, middle and last note makes the pivot their median and gives both scans a
    // note to stop at.
    swap_if_greater(v, i, middle);
    swap_if_greater(v, i, j);
    swap_if_greater(v, middle, j);
    Note x = v[middle];
    do {
      while (compare(v[i], x) < 0) i++;
      while (compare(x, v[j]) < 0) j--;
      if (i > j) break;
      // Notes equal to the pivot stop both scans and are swapped as well, which is what reorders a
      // chord. A stable sort or a skipped swap would change the values.
      if (i < j) std::swap(v[i], v[j]);
      i++;
      j--;
    } while (i <= j);
    depth--;
    if (j - left <= right - i) {
      if (left < j) quick_sort(v, left, j, depth);
      left = i;
    } else {
      if (i < right) quick_sort(v, i, right, depth);
      right = j;
    }
  } while (left < right);
}

void legacy_sort(std::vector<Note>& v) {
  if (v.size() > 1) quick_sort(v, 0, static_cast<std::ptrdiff_t>(v.size()) - 1, 32);
}

}  // namespace

struct GradualDifficulty {
  Settings settings;
  std::vector<Note> notes;
  std::size_t pos = 0;
  int columns = 1;
  StrainPeaks peaks{400};
  std::vector<double> start_times, end_times, individual_strains;
  double individual = 0, overall = 1;
  DifficultyAttributes attrs;

  GradualDifficulty(const Beatmap& map, const Settings& s) : settings(s) {
    // The map's own cs is used, untouched by overrides and mods. In the default rounding mode a
    // half goes to the even number, so 4.5 gives 4 columns.
    columns = std::max(1, static_cast<int>(std::nearbyint(map.cs)));
    double rate = s.rate();
    notes.reserve(map.hit_objects.size());
    float divisor = 512.0f / static_cast<float>(columns);
    for (const HitObject& h : map.hit_objects) {
      // With 4 columns the divisor is 128, so an x of 300 falls in column 2, and 512 would give 4
      // and is held at 3.
      int col = std::clamp(static_cast<int>(std::floor(h.pos.x / divisor)), 0, columns - 1);
      bool hold = h.kind == HitObject::Kind::Hold;
      double end = hold ? h.end_time : h.start_time;
      std::uint32_t combo = 1;
      if (hold) {
        double ticks = (h.end_time - h.start_time) / 100.0;
        // A hold of 350 gives 1 + 3 = 4. Map time is used, so the clock rate does not change the
        // combo, and the cap keeps huge lengths within the integer's range.
        combo += ticks < 1e6 ? static_cast<std::uint32_t>(ticks) : 1000000u;
      }
      notes.push_back({h.start_time / rate, end / rate, col, hold, combo});
    }
    legacy_sort(notes);
    start_times.assign(static_cast<std::size_t>(columns), 0);
    end_times.assign(static_cast<std::size_t>(columns), 0);
    individual_strains.assign(static_cast<std::size_t>(columns), 0);
  }

  double strain_of(const Note& cur, double delta) {
    double start = cur.start, end = cur.end;
    std::size_t col = static_cast<std::size_t>(cur.column);
    bool overlapping = false;
    double closest_end = std::abs(end - start);
    double hold_factor = 1.0, hold_addition = 0;
    for (std::size_t i = 0; i < end_times.size(); ++i) {
      // True when an earlier note is still held at this one's start and is let go before this one
      // ends, with a margin of 1 ms on each comparison.
      overlapping |= end_times[i] - start > 1 && end - end_times[i] > 1 && start - start_times[i] > 1;
      // An earlier hold that outlasts this note makes it harder, whichever column it is in.
      if (end_times[i] - end > 1 && start - start_times[i] > 1) hold_factor = 1.25;
      closest_end = std::min(closest_end, std::abs(end - end_times[i]));
    }
    // Releases close together earn almost nothing: the addition is 0.5 when the nearest one is 30
    // away and nears 1 beyond that.
    if (overlapping) hold_addition = 1 / (1 + std::exp(0.27 * (30 - closest_end)));
    individual_strains[col] = apply_decay(individual_strains[col], start - start_times[col], 0.125);
    individual_strains[col] += 2.0 * hold_factor;
    // Notes within 1 ms count as a chord and keep the highest column strain among them, so an
    // easier column coming later does not lower it.
    individual = delta <= 1 ? std::max(individual, individual_strains[col]) : individual_strains[col];
    overall = apply_decay(overall, delta, 0.30);
    overall += (1 + hold_addition) * hold_factor;
    // The column's times are replaced last, because the loop and the decay above need those of its
    // previous note.
    start_times[col] = start;
    end_times[col] = end;
    return individual + overall;
  }

  const DifficultyAttributes& attributes() const { return attrs; }
  std::size_t remaining() const { return notes.size() - pos; }

  bool step() {
    if (pos >= notes.size()) return false;
    const Note& n = notes[pos];
    attrs.n_objects++;
    if (n.hold) attrs.n_hold_notes++;
    // Saturates rather than wraps on maps of absurd hold lengths.
    attrs.max_combo = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{attrs.max_combo} + n.combo, 0xFFFFFFFFu));
    if (pos > 0) {
      int index = static_cast<int>(pos) - 1;
      double prev_start = notes[pos - 1].start;
      double delta = n.start - prev_start;
      peaks.process(
          index, n.start,
          [&](double t) {
            // Both strains are read as they have faded since the previous note's start, each at
            // its own rate, and neither is changed.
            return apply_decay(individual, t - prev_start_of(index), 0.125) +
                   apply_decay(overall, t - prev_start_of(index), 0.3);
          },
          [&]() { return strain_of(n, delta); });
    }
    pos++;
    attrs.stars = peaks.weighted_sum(0.9) * 0.018;
    if (!std::isfinite(attrs.stars)) attrs.stars = 0;
    return true;
  }

  // The start of the difficulty object before the one at `index` (object index + 1).
  double prev_start_of(int index) const { return notes[static_cast<std::size_t>(index)].start; }
};

PerformanceAttributes performance(const DifficultyAttributes& a, const ScoreState& st, const Settings& s) {
  // osu!lazer judges a hold note's head and tail apart; judgements the state leaves out count
  // as the best result, as the reference does.
  double objects = a.n_objects + (s.lazer ? a.n_hold_notes : 0);
  // Each result takes at most what the ones before it left over, so a state with too many hits is
  // cut to the number of judgements. With 100 notes, 40 of them holds, that number is 140 under
  // lazer rules and 100 otherwise.
  double misses = std::min<double>(st.misses, objects);
  double left = objects - misses;
  double n320 = std::min<double>(st.n_geki, left);
  double n300 = std::min<double>(st.n300, left - n320);
  double n200 = std::min<double>(st.n_katu, left - n320 - n300);
  double n100 = std::min<double>(st.n100, left - n320 - n300 - n200);
  double n50 = std::min<double>(st.n50, left - n320 - n300 - n200 - n100);
  n320 += std::max(0.0, objects - (n320 + n300 + n200 + n100 + n50 + misses));
  double total = n320 + n300 + n200 + n100 + n50 + misses;
  double acc = 0;
  if (total > 0) acc = (n320 * 320.0 + n300 * 300.0 + n200 * 200.0 + n100 * 100.0 + n50 * 50.0) / (total * 320);
  double multiplier = 1.0;
  if (s.has(mods::NF)) multiplier *= 0.75;
  if (s.has(mods::EZ)) multiplier *= 0.5;
  PerformanceAttributes r;
  r.difficulty = a;
  // An accuracy of 0.8 or less gives nothing, and 0.95 gives three quarters of the full value.
  // Stars below 0.2 count as 0.2, and the length bonus tops out at 10 percent from 1500
  // judgements.
  r.pp_difficulty = 8.0 * std::pow(std::max(a.stars - 0.15, 0.05), 2.2) * std::max(0.0, 5 * acc - 4) *
                    (1 + 0.1 * std::min(1.0, total / 1500));
  r.pp = r.pp_difficulty * multiplier;
  if (!std::isfinite(r.pp)) r.pp = 0;
  return r;
}

DifficultyAttributes difficulty(const Beatmap& map, const Settings& s) { return full_difficulty<GradualDifficulty>(map, s); }

}  // namespace pp::mania

// The template's code is produced here, where the calculator it wraps is fully defined.
template class pp::StepGradual<pp::mania::GradualDifficulty, pp::mania::PerformanceAttributes>;

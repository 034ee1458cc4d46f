// The pp line of a replay: one rounded value per object, the clamped rate, the failures.
#include <gtest/gtest.h>

#include <string>

#include "oracle.hpp"
#include "pp/any/any.hpp"
#include "replay_pp.hpp"

namespace {

using mireloquin::replay::PpOverrides;
using mireloquin::replay::PpState;
using mireloquin::replay::replay_pp_compute;
using mireloquin::replay::round_pp;

// Feeds replay_pp_compute a map's text, mods, a clock rate, the score kind, overrides and a list
// of running score states, and checks the pp values that come back. The result holds either a list
// of values or an error text; values() unwraps the list and turns an error into a test failure
// with an empty list. Most expectations compare two runs with each other, so they need no stored
// pp numbers; the overrides test also recomputes its last value through the calculator itself.
std::vector<double> values(const mireloquin::replay::PpResult& r) {
  if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << "failed: " << *e;
  auto* v = std::get_if<std::vector<double>>(&r);
  return v ? *v : std::vector<double>{};
}

// Every object hit for 300 with full combo so far.
std::vector<PpState> perfect_states(std::size_t n) {
  // States are running totals, not single hits: state i describes the play after i objects, so its
  // combo and its count of 300s are both i.
  std::vector<PpState> out;
  for (std::uint32_t i = 1; i <= n; ++i) out.push_back({i, 0, 0, 0, i, 0, 0});
  return out;
}

// Positions follow from the index alone, so the text is the same on each run. The remainders keep
// x within 64 to 447 and y within 48 to 335, inside the 512 by 384 playfield: circle 4 has 4 * 97
// = 388, which wraps to 4 and gives x = 68.
std::string circles_map(int count) {
  std::string m = "osu file format v14\n\n[Difficulty]\nOverallDifficulty:8\nApproachRate:9\nCircleSize:4\n"
                  "[TimingPoints]\n0,300,4,2,0,100,1,0\n\n[HitObjects]\n";
  for (int i = 0; i < count; ++i) {
    int x = 64 + (i * 97) % 384, y = 48 + (i * 53) % 288;
    m += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(1000 + i * 150) + ",1,0\n";
  }
  return m;
}

TEST(ReplayPp, RateIsClampedToTheCalculatorRange) {
  std::string map = pptest::read_file(pptest::fixture("maps/2785319.osu"));
  auto states = perfect_states(40);
  struct Case {
    // A rate outside the range must give exactly the values of the nearest bound, 0.25 or 3; a
    // negative rate goes to the lower one.
    double rate, same_as;
  } cases[] = {{5.0, 3.0}, {0.1, 0.25}, {-2.0, 0.25}};
  for (auto c : cases) {
    auto a = values(replay_pp_compute(map, 0, c.rate, false, {}, states));
    auto b = values(replay_pp_compute(map, 0, c.same_as, false, {}, states));
    EXPECT_EQ(a, b) << "rate " << c.rate;
  }
  // Without this the cases above would also pass if the rate had no effect.
  auto unchanged = values(replay_pp_compute(map, 0, 1.0, false, {}, states));
  auto fast = values(replay_pp_compute(map, 0, 3.0, false, {}, states));
  EXPECT_NE(unchanged, fast);
}

TEST(ReplayPp, ExtraStatesAreDroppedOneValuePerObject) {
  std::string map = circles_map(500);
  auto r = values(replay_pp_compute(map, 0, 1.0, false, {}, perfect_states(520)));
  EXPECT_EQ(r.size(), 500u);
  // A value depends on the play up to its own object, so a shorter list of states gives the same
  // first 20 values.
  auto fewer = values(replay_pp_compute(map, 0, 1.0, false, {}, perfect_states(20)));
  ASSERT_EQ(fewer.size(), 20u);
  EXPECT_EQ(std::vector<double>(r.begin(), r.begin() + 20), fewer);
}

TEST(ReplayPp, EmptyStatesStillReadTheMap) {
  // No states is a success with an empty list, not an error; the bad maps below show that the text
  // is decoded all the same.
  auto ok = replay_pp_compute(circles_map(3), 0, 1.0, false, {}, {});
  ASSERT_TRUE(std::holds_alternative<std::vector<double>>(ok));
  EXPECT_TRUE(std::get<std::vector<double>>(ok).empty());

  struct Case {
    const char* name;
    std::string text;
  } bad[] = {
      {"unknown mode", "osu file format v14\n[General]\nMode: 9\n[HitObjects]\n1,1,1,1,0\n"},
      {"repeats past any real slider", "osu file format v14\n[HitObjects]\n0,0,0,2,0,L|100:0,100000,50\n"},
  };
  for (auto& c : bad) {
    auto r = replay_pp_compute(c.text, 0, 1.0, false, {}, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.name;
    EXPECT_EQ(std::get<std::string>(r).rfind("the map could not be read: ", 0), 0u) << std::get<std::string>(r);
  }
}

TEST(ReplayPp, RoundsToTwoDecimalsWithHalvesAwayFromZero) {
  struct Case {
    // 100.125 is exact in binary and so a true half: rounding halves to even would give 100.12
    // instead of 100.13.
    double in, out;
  } cases[] = {{100.125, 100.13}, {99.994, 99.99}, {0.005, 0.01}, {0.0, 0.0}, {254.968, 254.97}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(round_pp(c.in), c.out) << c.in;
}

TEST(ReplayPp, LazerScoresCountSliderTicksAndEnds) {
  std::string map = pptest::read_file(pptest::fixture("maps/sample-beatmap-osu.osu"));
  // Every object hit; the lazer play drops all ticks and ends, which only osu!lazer rules see.
  std::vector<PpState> all, dropped;
  for (std::uint32_t i = 1; i <= 12; ++i) {
    all.push_back({i, 0, 0, 0, i, i, i});
    dropped.push_back({i, 0, 0, 0, i, 0, 0});
  }
  auto stable_all = values(replay_pp_compute(map, 0, 1.0, false, {}, all));
  auto stable_dropped = values(replay_pp_compute(map, 0, 1.0, false, {}, dropped));
  auto lazer_all = values(replay_pp_compute(map, 0, 1.0, true, {}, all));
  auto lazer_dropped = values(replay_pp_compute(map, 0, 1.0, true, {}, dropped));
  // Under osu!stable rules the tick and end counts must not change a value.
  EXPECT_EQ(stable_all, stable_dropped);
  EXPECT_NE(lazer_all, lazer_dropped);
  EXPECT_GT(lazer_all.back(), lazer_dropped.back());
}

TEST(ReplayPp, EveryModeGivesOneValuePerStep) {
  const char* maps[] = {"maps/1028484.osu", "maps/2118524.osu", "maps/1638954.osu", "maps/2785319.osu"};
  for (const char* m : maps) {
    std::string text = pptest::read_file(pptest::fixture(m));
    auto decoded = pp::decode(text);
    ASSERT_TRUE(decoded.map);
    // Five states more than the calculator has steps, so the size check below also shows that the
    // surplus is dropped.
    std::size_t steps = pp::Gradual(*decoded.map, pp::Settings{}).remaining();
    auto r = values(replay_pp_compute(text, 0, 1.0, true, {}, perfect_states(steps + 5)));
    EXPECT_EQ(r.size(), steps) << m;
    EXPECT_GT(r.back(), 0) << m;
  }
}

TEST(ReplayPp, OverridesAreStillAdjustedByTheMods) {
  std::string map = pptest::read_file(pptest::fixture("maps/2785319.osu"));
  auto states = perfect_states(601);
  // The override goes in before the mods: HR still acts on the given 4, so the four runs below
  // differ where compared.
  PpOverrides cs4;
  cs4.cs = 4.0f;
  auto plain = values(replay_pp_compute(map, 0, 1.0, false, {}, states));
  auto own_hr = values(replay_pp_compute(map, pp::mods::HR, 1.0, false, {}, states));
  auto cs4_nm = values(replay_pp_compute(map, 0, 1.0, false, cs4, states));
  auto cs4_hr = values(replay_pp_compute(map, pp::mods::HR, 1.0, false, cs4, states));
  EXPECT_NE(plain, cs4_nm);
  EXPECT_NE(cs4_nm, cs4_hr);
  EXPECT_NE(own_hr, cs4_hr);
  // The last value is the full calculation of that play with cs 4 under HR.
  pp::Settings s;
  s.mods = pp::mods::HR;
  s.lazer = false;
  s.cs = 4.0f;
  // Matches the rate of 1.0 passed to replay_pp_compute above.
  s.clock_rate = 1.0;
  auto decoded = pp::decode(map);
  auto diff = pp::difficulty(*decoded.map, s);
  pp::ScoreState last;
  last.n300 = last.max_combo = 601;
  auto perf = pp::performance(diff, last, s);
  // The replay values are already rounded, so the direct result is rounded the same way first.
  EXPECT_DOUBLE_EQ(cs4_hr.back(), round_pp(perf.pp()));
}

}  // namespace

// The beatmap decoder and the object model: the forms real files take, and damaged ones.
#include <gtest/gtest.h>

#include <cmath>

#include "oracle.hpp"
#include "pp/any/any.hpp"
#include "pp/model/curve.hpp"
#include "pp/osu/osu_internal.hpp"

namespace {

// Turns short beatmap texts into maps and checks the fields, slider paths, stack heights and star
// ratings that come out. must_decode is the way in for texts that have to be accepted: on a
// refusal it records a failure with the decoder's error and returns a default Beatmap, so the
// caller keeps running. That is why the tests assert how many objects they have before indexing
// into them. Texts that have to be refused go to pp::decode directly.
pp::Beatmap must_decode(const std::string& text) {
  auto r = pp::decode(text);
  EXPECT_TRUE(r.map) << r.error;
  return r.map ? *r.map : pp::Beatmap{};
}

// Has no version line, so each test puts its own header in front, and no ApproachRate, which the
// version test needs in order to see the fallback to OverallDifficulty.
const char* kBody =
    "[General]\nMode: 0\n\n[Difficulty]\nOverallDifficulty:7\nCircleSize:4\n\n"
    "[TimingPoints]\n100,400,4,2,0,100,1,0\n\n[HitObjects]\n100,100,1000,1,0\n200,100,1500,2,0,L|300:100,1,100\n";

TEST(Decode, ByteOrderMarkAndCrlfReadLikePlainText) {
  std::string plain = std::string("osu file format v14\n\n") + kBody;
  std::string windows = "\xEF\xBB\xBF";
  for (char c : plain) {
    if (c == '\n') windows += '\r';
    windows += c;
  }
  auto a = must_decode(plain), b = must_decode(windows);
  ASSERT_EQ(a.hit_objects.size(), 2u);
  ASSERT_EQ(b.hit_objects.size(), 2u);
  EXPECT_EQ(a.version, b.version);
  EXPECT_EQ(a.od, b.od);
  EXPECT_EQ(a.hit_objects[1].start_time, b.hit_objects[1].start_time);
  EXPECT_EQ(pp::difficulty(a, {}).stars(), pp::difficulty(b, {}).stars());
}

TEST(Decode, VersionsAndMissingValues) {
  struct Case {
    std::string header;
    int version;
    double first_time;
  } cases[] = {
      {"osu file format v14\n", 14, 1000},
      {"osu file format v3\n", 3, 1000},  // early files' times are read as written, unshifted
      {"osu file format v5\n", 5, 1000},
      {"", 14, 1000},                      // no header line at all
      {"garbage osu file format v9\n", 9, 1000},
  };
  for (auto& c : cases) {
    auto m = must_decode(c.header + kBody);
    EXPECT_EQ(m.version, c.version) << c.header;
    ASSERT_FALSE(m.hit_objects.empty());
    EXPECT_EQ(m.hit_objects[0].start_time, c.first_time) << c.header;
    EXPECT_FLOAT_EQ(m.ar, 7.0f) << "approach rate missing equals overall difficulty";
  }
}

TEST(Decode, BadNumbersSkipTheirLineAndNeverReachTheResult) {
  // 1e400 overflows a double, so it reads as a bad number just as NaN and inf do. The damage is
  // spread over difficulty values, beat lengths, object positions, object times, curve points, a
  // negative slider length and a spinner end.
  std::string text =
      "osu file format v14\n[Difficulty]\nOverallDifficulty:NaN\nCircleSize:1e400\nApproachRate:99\n"
      "[TimingPoints]\n0,NaN,4,2,0,100,1,0\n0,0,4,2,0,100,1,0\n50,-1e308,4,2,0,100,0,1\n60,inf,4,2,0,100,1,0\n"
      "[HitObjects]\nNaN,1,1,1,0\n1,1,1e400,1,0\n5,5,100,1,0\n5,5,200,2,0,B|6:6|nan:4,2,40\n"
      "5,5,300,2,0,L|100:5,1,-5\n5,5,400,12,0,inf\n";
  auto m = must_decode(text);
  // 99 is a finite number, so its line is not skipped: the value is brought down to 10 instead.
  EXPECT_FLOAT_EQ(m.ar, 10.0f);
  // These loops also pass on an empty list. They ask that whatever is kept be finite, not how many
  // lines are kept.
  for (auto& t : m.timing_points) {
    EXPECT_TRUE(std::isfinite(t.beat_len));
    EXPECT_GE(t.beat_len, 6.0);
  }
  for (auto& d : m.difficulty_points) EXPECT_TRUE(std::isfinite(d.slider_velocity));
  for (const auto& h : m.hit_objects) EXPECT_TRUE(std::isfinite(h.start_time));
  for (std::uint32_t mods : {0u, pp::mods::HR | pp::mods::DT, pp::mods::FL}) {
    pp::Settings s;
    s.mods = mods;
    auto d = pp::difficulty(m, s);
    auto p = pp::performance(d, pp::perfect_play(d), s);
    EXPECT_TRUE(std::isfinite(d.stars()));
    EXPECT_TRUE(std::isfinite(p.pp()));
  }
}

TEST(Decode, LimitsRefuseMapsNoGameWouldMake) {
  std::string many = "osu file format v14\n[HitObjects]\n";
  // The <= makes kMaxHitObjects + 1 circles, one more than the limit.
  for (std::size_t i = 0; i <= pp::kMaxHitObjects; ++i) many += "1,1," + std::to_string(i) + ",1,0\n";
  // The slider multiplier of 0.4 gives 40 pixels a beat and the -1000 line slows that to a tenth,
  // 4 pixels. At 8 ticks a beat there is one every 0.5 pixels: 262144 on each pass of 131072
  // pixels, times 9000 passes. The repeat count of 9000 still decodes, while 9001 below is
  // refused.
  std::string ticks =
      "osu file format v14\n[Difficulty]\nSliderTickRate:8\nSliderMultiplier:0.4\n[TimingPoints]\n0,60000,4,2,0,100,1,0\n"
      "0,-1000,4,2,0,100,0,0\n[HitObjects]\n0,0,0,2,0,L|131072:0,9000,131072\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"too many objects", many},
      {"repeat count", "osu file format v14\n[HitObjects]\n0,0,0,2,0,L|10:0,9001,10\n"},
  };
  for (auto& c : cases) {
    auto r = pp::decode(c.text);
    EXPECT_FALSE(r.map) << c.name;
    EXPECT_FALSE(r.error.empty()) << c.name;
  }
  // Legal on its face but would make billions of ticks: decoding works, the calculation refuses.
  auto m = must_decode(ticks);
  EXPECT_THROW(pp::difficulty(m, {}), std::length_error);
}

TEST(SliderPath, IsCutOrExtendedToTheStatedLength) {
  using pp::PathControlPoint;
  using pp::PathType;
  std::vector<PathControlPoint> line{{{0, 0}, PathType::Linear}, {{100, 0}, std::nullopt}};
  struct Case {
    std::optional<double> len;
    double distance, end_x;
  } cases[] = {{std::nullopt, 100, 100}, {50, 50, 50}, {150, 150, 150}};
  // With no stated length the path keeps its own 100. A length of 50 stops it halfway, and 150
  // carries it 50 past the last control point in the same direction.
  for (auto c : cases) {
    pp::SliderPath p(line, c.len);
    EXPECT_DOUBLE_EQ(p.distance(), c.distance);
    EXPECT_NEAR(p.position_at(1).x, c.end_x, 1e-3);
  }
  // A half circle through (100,100): its length is pi times the radius.
  std::vector<PathControlPoint> arc{{{0, 0}, PathType::Perfect}, {{100, 100}, std::nullopt}, {{200, 0}, std::nullopt}};
  EXPECT_NEAR(pp::SliderPath(arc, std::nullopt).distance(), M_PI * 100, 0.5);
  // Three points on a line are not a circle: the path falls back and still ends at the last one.
  std::vector<PathControlPoint> flat{{{0, 0}, PathType::Perfect}, {{50, 0}, std::nullopt}, {{100, 0}, std::nullopt}};
  EXPECT_NEAR(pp::SliderPath(flat, std::nullopt).position_at(1).x, 100, 1e-3);
}

TEST(Stacking, CirclesOnOnePointStackUpAndUnderASliderEndStackDown) {
  // Three circles share one point, 100 ms apart. The slider then runs from (300,300) to (400,300),
  // and the last circle lies on its end.
  std::string text =
      "osu file format v14\n[General]\nStackLeniency: 0.7\n[TimingPoints]\n0,500,4,2,0,100,1,0\n[HitObjects]\n"
      "100,100,1000,1,0\n100,100,1100,1,0\n100,100,1200,1,0\n"
      "300,300,3000,2,0,L|400:300,1,100\n400,300,3400,1,0\n";
  auto m = must_decode(text);
  pp::Settings s;
  auto objs = pp::osu::build_objects(m, s, pp::adjust(m, s));
  ASSERT_EQ(objs.size(), 5u);
  // An earlier circle is raised once for each later one on its point, so the three read 2, 1, 0.
  // The circle under the slider's end goes the other way, to -1, and the slider itself stays at 0.
  EXPECT_EQ(objs[0].stack_height, 2);
  EXPECT_EQ(objs[1].stack_height, 1);
  EXPECT_EQ(objs[2].stack_height, 0);
  EXPECT_EQ(objs[3].stack_height, 0);
  EXPECT_EQ(objs[4].stack_height, -1);
}

TEST(Mania, KeyCountComesFromCircleSizeRoundedToEven) {
  // 4.5 keys round to 4 as the game rounds; 5.5 to 6. A note at x=300 is then in column 2 or 3.
  auto stars = [](const char* cs) {
    std::string t = std::string("osu file format v14\n[General]\nMode: 3\n[Difficulty]\nCircleSize:") + cs +
                    "\n[HitObjects]\n";
    // 131 and 512 share no factor, so the 60 notes get 60 different x values (0, 131, 262, 393,
    // 12, ...) and spread over all columns.
    for (int i = 0; i < 60; ++i) t += std::to_string((i * 131) % 512) + ",192," + std::to_string(1000 + i * 90) + ",1,0\n";
    return pp::difficulty(must_decode(t), {}).stars();
  };
  EXPECT_DOUBLE_EQ(stars("4.5"), stars("4"));
  EXPECT_DOUBLE_EQ(stars("5.5"), stars("6"));
  // Without this check, a rating that ignored the key count would pass both equalities above.
  EXPECT_NE(stars("4"), stars("6"));
}

}  // namespace

// Our calculator against the reference (rosu-pp-js) on every fixture map: stars and pp under
// many mod sets, both score kinds and several possible plays; and the gradual values step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "oracle.hpp"
#include "pp/any/any.hpp"

namespace {

using nlohmann::json;

const char* kMaps[] = {"1028484.osu",          "1638954.osu",
                       "2118524.osu",          "2785319.osu",
                       "beatmap-version-4.osu", "corrupted-header.osu",
                       "hitobject-combo-offset.osu", "multi-segment-slider.osu",
                       "nan-control-points.osu", "out-of-range-difficulties.osu",
                       "sample-beatmap-catch.osu", "sample-beatmap-mania.osu",
                       "sample-beatmap-osu.osu", "sample-beatmap-taiko.osu",
                       "storyboard_no_video.osu"};

using namespace pp::mods;
const std::uint32_t kModSets[] = {0,  HD, HR, DT, HT, EZ, FL, HD | DT | HR, NF, TD, SO, RX, AP};

pp::Settings settings_of(const json& s) {
  pp::Settings out;
  out.mods = s.value("mods", 0u);
  out.lazer = s.value("lazer", true);
  if (s.contains("cs")) out.cs = s["cs"].get<float>();
  if (s.contains("ar")) out.ar = s["ar"].get<float>();
  if (s.contains("od")) out.od = s["od"].get<float>();
  if (s.contains("hp")) out.hp = s["hp"].get<float>();
  return out;
}

pp::ScoreState state_of(const json& s) {
  pp::ScoreState st;
  st.max_combo = s.value("maxCombo", 0u);
  st.large_tick_hits = s.value("largeTickHits", 0u);
  st.small_tick_hits = s.value("smallTickHits", 0u);
  st.slider_end_hits = s.value("sliderEndHits", 0u);
  st.n_geki = s.value("nGeki", 0u);
  st.n_katu = s.value("nKatu", 0u);
  st.n300 = s.value("n300", 0u);
  st.n100 = s.value("n100", 0u);
  st.n50 = s.value("n50", 0u);
  st.misses = s.value("misses", 0u);
  return st;
}

// Every row of a reference table against our full calculation of the same map and settings.
void expect_rows_match(const std::string& name, const pp::Beatmap& map, const json& rows) {
  ASSERT_TRUE(rows.is_array()) << "the reference script did not answer";
  int failures = 0;
  for (const json& row : rows) {
    pp::Settings s = settings_of(row.at("settings"));
    auto diff = pp::difficulty(map, s);
    auto perf = pp::performance(diff, state_of(row.at("state")), s);
    double ref_stars = row.at("stars"), ref_pp = row.at("pp");
    bool ok = pptest::close(diff.stars(), ref_stars) && pptest::close(perf.pp(), ref_pp) &&
              diff.max_combo() == row.at("maxCombo").get<std::uint32_t>();
    if (!ok && ++failures <= 12)
      ADD_FAILURE() << name << " " << row["settings"].dump() << " " << row["state"]["name"] << ": stars "
                    << diff.stars() << " vs " << ref_stars << ", pp " << perf.pp() << " vs " << ref_pp << ", combo "
                    << diff.max_combo() << " vs " << row["maxCombo"] << "; reference detail " << row["detail"].dump();
  }
  EXPECT_EQ(failures, 0) << name << ": of " << rows.size() << " rows";
}

class Reference : public testing::TestWithParam<const char*> {};

TEST_P(Reference, StarsAndPpMatchUnderEveryModSetAndPlay) {
  std::string path = pptest::fixture(std::string("maps/") + GetParam());
  json mods = json::array();
  for (auto m : kModSets) mods.push_back(m);
  json request = {{"table", {{"maps", {path}}, {"mods", mods}, {"overrides", {{{"mods", HR}, {"cs", 4}, {"lazer", true}}}}}}};
  json rows = pptest::oracle(request);
  auto decoded = pp::decode(pptest::read_file(path));
  ASSERT_TRUE(decoded.map) << decoded.error;
  expect_rows_match(GetParam(), *decoded.map, rows);
}

// Small taiko maps, each built around one pattern the fixture maps barely reach.
TEST(TaikoPatterns, MatchTheReference) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> hits;  // time in ms and hit sound (0 centre, 8 rim)
  };
  std::vector<Case> cases;
  // Forty centre hits in a row: the long-streak stamina bonus grows with the streak and caps.
  Case mono{"single-colour-stream", {}};
  for (int i = 0; i < 40; ++i) mono.hits.push_back({i * 100, 0});
  cases.push_back(mono);
  // Sparse hits with gaps swinging between 0.1 and 2 s: the rhythm-ratio penalty turns some
  // sections' colour strain negative.
  cases.push_back({"sparse-colour-swings",
                   {{900, 8}, {1000, 8}, {1100, 8}, {3100, 0}, {3200, 8}, {4100, 0}, {6100, 0}, {7000, 0},
                    {9000, 0}, {9300, 8}, {9400, 8}, {9700, 8}, {11700, 0}}});
  // Colour changes closer and further than 300 ms: how many fingers share each colour.
  Case fingers{"doubles-and-bursts", {}};
  int t = 0;
  for (int bar = 0; bar < 8; ++bar) {
    for (int k = 0; k < 4; ++k) fingers.hits.push_back({t += 90, (k / 2) % 2 ? 8 : 0});
    for (int k = 0; k < 6; ++k) fingers.hits.push_back({t += 70, 8});
    fingers.hits.push_back({t += 400, 0});
  }
  cases.push_back(fingers);

  std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / ("pp-taiko-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    std::string text =
        "osu file format v14\n\n[General]\nMode: 1\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:5\n"
        "OverallDifficulty:6.5\nApproachRate:5\nSliderMultiplier:1.4\nSliderTickRate:1\n\n"
        "[TimingPoints]\n0,500,4,1,1,100,1,0\n\n[HitObjects]\n";
    for (auto [time, sound] : c.hits) text += "256,192," + std::to_string(time) + ",1," + std::to_string(sound) + ",0:0:0:0:\n";
    std::string path = (dir / (std::string(c.name) + ".osu")).string();
    std::ofstream(path, std::ios::binary) << text;
    json request = {{"table", {{"maps", {path}}, {"mods", {0u, DT, HT, HR | HD}}}}};
    auto decoded = pp::decode(text);
    ASSERT_TRUE(decoded.map) << decoded.error;
    expect_rows_match(c.name, *decoded.map, pptest::oracle(request));
  }
  std::filesystem::remove_all(dir);
}

TEST_P(Reference, GradualMatchesStepByStepAndEndsAtTheFullCalculation) {
  std::string path = pptest::fixture(std::string("maps/") + GetParam());
  json request = {{"gradual", {{"maps", {path}}, {"mods", {0u, HD | DT, HR, EZ | HT}}}}};
  json runs = pptest::oracle(request);
  ASSERT_TRUE(runs.is_array()) << "the reference script did not answer";
  auto decoded = pp::decode(pptest::read_file(path));
  ASSERT_TRUE(decoded.map) << decoded.error;
  for (const json& run : runs) {
    pp::Settings s;
    s.mods = run.at("mods");
    s.lazer = run.at("lazer");
    pp::Gradual g(*decoded.map, s);
    const json& steps = run.at("steps");
    EXPECT_EQ(g.remaining(), steps.size()) << GetParam() << " mods " << s.mods;
    int failures = 0;
    std::optional<pp::PerformanceAttributes> last;
    pp::ScoreState last_state;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      last_state = state_of(steps[i].at("state"));
      auto r = g.next(last_state);
      ASSERT_TRUE(r) << GetParam() << " ended after " << i << " of " << steps.size() << " steps";
      double ref = steps[i].at("pp");
      // A taiko map that ends on drumrolls or swells: our last step takes them in, so that it is
      // the full calculation; the reference's last step leaves them out.
      bool trailing = decoded.map->mode == pp::GameMode::Taiko && i + 1 == steps.size() &&
                      decoded.map->hit_objects.back().kind != pp::HitObject::Kind::Circle;
      if (!trailing && !pptest::close(r->pp(), ref) && ++failures <= 3)
        ADD_FAILURE() << GetParam() << " mods " << s.mods << " lazer " << s.lazer << " step " << i << ": pp "
                      << r->pp() << " vs " << ref << ", stars " << r->stars() << " vs " << steps[i]["stars"];
      last = r;
    }
    EXPECT_FALSE(g.next(last_state)) << "a step after the last object";
    EXPECT_EQ(failures, 0) << GetParam() << " mods " << s.mods << " lazer " << s.lazer;
    if (last) {
      auto full = pp::performance(pp::difficulty(*decoded.map, s), last_state, s);
      EXPECT_NEAR(last->pp(), full.pp(), 1e-9 * std::max(1.0, std::abs(full.pp())));
      EXPECT_NEAR(last->stars(), full.stars(), 1e-9 * std::max(1.0, std::abs(full.stars())));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FixtureMaps, Reference, testing::ValuesIn(kMaps), [](const auto& info) {
  std::string n = info.param;
  std::string out;
  for (char c : n.substr(0, n.size() - 4)) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return "map_" + out;
});

}  // namespace

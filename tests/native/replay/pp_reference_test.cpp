// Our calculator against the reference (rosu-pp-js) on every fixture map: stars and pp under
// many mod sets, both score kinds and several possible plays; and the gradual values step by step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// Maps a test writes for the reference script to read, removed with the test.
class MapFolder {
 public:
  explicit MapFolder(const std::string& name)
      : dir_(std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~MapFolder() { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& text) {
    std::string path = (dir_ / (name + ".osu")).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

// Every row of a reference table against our full calculation of the same map and settings.
void expect_rows_match(const std::string& name, const pp::Beatmap& map, const json& rows) {
  ASSERT_TRUE(rows.is_array()) << "the reference script did not answer";
  int failures = 0;
  for (const json& row : rows) {
    pp::Settings s = settings_of(row.at("settings"));
    auto diff = pp::difficulty(map, s);
    auto perf = pp::performance(diff, state_of(row.at("state")), s);
    double ref_stars = row.at("stars"), ref_pp = row.at("pp");
    bool ok = pptest::close_stars(diff.stars(), ref_stars) && pptest::close(perf.pp(), ref_pp) &&
              diff.max_combo() == row.at("maxCombo").get<std::uint32_t>();
    if (!ok && ++failures <= 12)
      ADD_FAILURE() << name << " " << row["settings"].dump() << " " << row["state"]["name"] << ": stars "
                    << diff.stars() << " vs " << ref_stars << ", pp " << perf.pp() << " vs " << ref_pp << ", combo "
                    << diff.max_combo() << " vs " << row["maxCombo"] << "; reference detail " << row["detail"].dump();
  }
  EXPECT_EQ(failures, 0) << name << ": of " << rows.size() << " rows";
}

// Maps the test wrote (path and text), all in one request to the reference, each against ours.
void expect_written_maps_match(const std::vector<std::pair<std::string, std::string>>& maps, const json& mods) {
  json paths = json::array();
  for (const auto& m : maps) paths.push_back(m.first);
  json rows = pptest::oracle({{"table", {{"maps", paths}, {"mods", mods}}}});
  ASSERT_TRUE(rows.is_array()) << "the reference script did not answer";
  for (const auto& [path, text] : maps) {
    json mine = json::array();
    for (const json& row : rows)
      if (row.at("map") == path) mine.push_back(row);
    ASSERT_FALSE(mine.empty()) << path;
    auto decoded = pp::decode(text);
    ASSERT_TRUE(decoded.map) << path << ": " << decoded.error;
    expect_rows_match(std::filesystem::path(path).filename().string(), *decoded.map, mine);
  }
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

  MapFolder dir("pp-taiko");
  for (const Case& c : cases) {
    std::string text =
        "osu file format v14\n\n[General]\nMode: 1\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:5\n"
        "OverallDifficulty:6.5\nApproachRate:5\nSliderMultiplier:1.4\nSliderTickRate:1\n\n"
        "[TimingPoints]\n0,500,4,1,1,100,1,0\n\n[HitObjects]\n";
    for (auto [time, sound] : c.hits) text += "256,192," + std::to_string(time) + ",1," + std::to_string(sound) + ",0:0:0:0:\n";
    std::string path = dir.write(c.name, text);
    json request = {{"table", {{"maps", {path}}, {"mods", {0u, DT, HT, HR | HD}}}}};
    auto decoded = pp::decode(text);
    ASSERT_TRUE(decoded.map) << decoded.error;
    expect_rows_match(c.name, *decoded.map, pptest::oracle(request));
  }
}

// The same map under the header of every format version from 3 to 14: each version's own rules
// (stacking before 6, slider ticks before 8) as the reference applies them, and none it does not.
TEST(FileVersions, EveryFixtureMapUnderEveryHeaderMatchesTheReference) {
  MapFolder dir("pp-versions");
  std::vector<std::pair<std::string, std::string>> maps;  // path, text
  for (const char* name : kMaps) {
    std::string text = pptest::read_file(pptest::fixture(std::string("maps/") + name));
    std::size_t body = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) body = 3;
    std::size_t eol = text.find('\n', body);
    if (text.substr(body, eol - body).find("osu file format v") != std::string::npos) body = eol + 1;
    for (int v : {3, 4, 5, 6, 8, 14}) {
      std::string rewritten = "osu file format v" + std::to_string(v) + "\n" + text.substr(body);
      std::string stem = std::string(name).substr(0, std::strlen(name) - 4) + "-v" + std::to_string(v);
      maps.emplace_back(dir.write(stem, rewritten), rewritten);
    }
  }
  expect_written_maps_match(maps, {0u, HR, DT});
}

// osu!catch patterns that lean on the catcher's single-precision width: fruits going back and
// forth within its reach at a steady beat (only the first return counts), the close
// fruits at CircleSize 6, jumps just short of, on and just past the hyper-dash limit, and juice
// streams that run off the playfield's edge.
TEST(CatchPatterns, MatchTheReferenceOverCircleSizesAndSpacings) {
  MapFolder dir("pp-catch");
  struct Fruit {
    int x, time;
  };
  // Alternating fruits `dx` apart every `dt` ms, from `x0`.
  auto run = [](std::vector<Fruit>& out, int& t, int x0, int dx, std::vector<int> dts, int count) {
    for (int i = 0; i < count; ++i) {
      out.push_back({i % 2 ? x0 + dx : x0, t});
      t += dts[static_cast<std::size_t>(i) % dts.size()];
    }
    t += 1500;
  };
  const float sizes[] = {2, 2.75f, 3, 4, 4.2f, 5, 5.5f, 5.9f, 6, 7, 8, 9, 10};
  std::vector<std::pair<std::string, std::string>> maps;
  for (float cs : sizes) {
    std::vector<Fruit> fruits;
    int t = 1000;
    run(fruits, t, 200, 57, {125, 250, 187}, 24);
    run(fruits, t, 200, 58, {125}, 24);
    run(fruits, t, 6, 105, {60}, 12);
    run(fruits, t, 100, 80, {60}, 12);
    // The hyper-dash limit: the catcher's full half width plus the time to the next fruit.
    float width = 106.75f * std::abs(1.0f - 0.7f * (cs - 5) / 5) * 0.8f;
    for (int dt : {60, 125}) {
      int limit = static_cast<int>(std::lround(dt - 1000.0 / 60 / 4 + width / 2 / 0.8));
      for (int dx = limit - 2; dx <= limit + 2; ++dx)
        if (20 + dx <= 512) run(fruits, t, 20, dx, {dt}, 8);
    }
    std::ostringstream text;
    text << "osu file format v14\n\n[General]\nMode: 2\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:" << cs
         << "\nOverallDifficulty:5\nApproachRate:8\nSliderMultiplier:1.4\nSliderTickRate:2\n\n"
            "[TimingPoints]\n0,300,4,1,1,100,1,0\n\n[HitObjects]\n";
    for (const Fruit& f : fruits) text << f.x << ",192," << f.time << ",1,0,0:0:0:0:\n";
    // Juice streams past the right and left edges, and one sliding back and forth.
    text << "478," << t << ",2,0,L|560:199,1,90\n";
    text << "30," << t + 600 << ",2,0,L|-40:192,1,80\n";
    text << "250," << t + 1200 << ",2,0,L|300:192,6,50\n";
    std::ostringstream stem;
    stem << "catch-cs" << cs;
    maps.emplace_back(dir.write(stem.str(), text.str()), text.str());
  }
  expect_written_maps_match(maps, {0u, HR, EZ, DT});
}

TEST_P(Reference, GradualStarsAndPpMatchEveryStepAndEndAtTheFullCalculation) {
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
    const json& ref_stars = run.at("stars");
    ASSERT_EQ(ref_stars.size(), steps.size()) << "the reference's two gradual calculations disagree";
    EXPECT_EQ(g.remaining(), steps.size()) << GetParam() << " mods " << s.mods;
    int failures = 0;
    std::optional<pp::PerformanceAttributes> last;
    pp::ScoreState last_state;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      last_state = state_of(steps[i].at("state"));
      auto r = g.next(last_state);
      ASSERT_TRUE(r) << GetParam() << " ended after " << i << " of " << steps.size() << " steps";
      double ref_pp = steps[i].at("pp"), ref_star = ref_stars[i];
      // A taiko map that ends on drumrolls or swells: our last step takes them in, so that it is
      // the full calculation; the reference's last step leaves them out.
      bool trailing = decoded.map->mode == pp::GameMode::Taiko && i + 1 == steps.size() &&
                      decoded.map->hit_objects.back().kind != pp::HitObject::Kind::Circle;
      bool ok = trailing || (pptest::close(r->pp(), ref_pp) && pptest::close_stars(r->stars(), ref_star));
      if (!ok && ++failures <= 3)
        ADD_FAILURE() << GetParam() << " mods " << s.mods << " lazer " << s.lazer << " step " << i << ": pp "
                      << r->pp() << " vs " << ref_pp << ", stars " << r->stars() << " vs " << ref_star;
      last = r;
    }
    EXPECT_FALSE(g.next(last_state)) << "a step after the last object";
    EXPECT_EQ(failures, 0) << GetParam() << " mods " << s.mods << " lazer " << s.lazer;
    // The last step is the reference's full calculation, not only our own.
    if (last) {
      EXPECT_TRUE(pptest::close_stars(last->stars(), run.at("fullStars")))
          << GetParam() << " mods " << s.mods << ": " << last->stars() << " vs " << run["fullStars"];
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

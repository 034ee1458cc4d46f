// Our calculator over the fixture maps, maps already in memory: full calculations under NM and
// HDDTHR, and one gradual pass per map. Run through tests/bench/pp_bench, which also times the
// reference and prints the ratio.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pp/any/any.hpp"

namespace {

// The lambda runs on the first call alone. The static keeps its result, so later calls return the
// same texts by reference without touching the disk.
const std::vector<std::string>& maps() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    std::vector<std::filesystem::path> paths;
    for (auto& e : std::filesystem::directory_iterator(std::string(MIRELOQUIN_FIXTURES) + "/maps"))
      if (e.path().extension() == ".osu") paths.push_back(e.path());
    // directory_iterator gives no promised order, so sorting makes each run visit the maps in the
    // same sequence.
    std::sort(paths.begin(), paths.end());
    for (auto& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
    return out;
  }();
  return texts;
}

void full(benchmark::State& state, std::uint32_t mods) {
  pp::Settings s;
  s.mods = mods;
  for (auto _ : state) {
    for (const auto& text : maps()) {
      auto decoded = pp::decode(text);
      // The difficulty result feeds both the perfect score and the performance step, so it is
      // worked out once per map. Decoding the text is part of the measured time.
      auto d = pp::difficulty(*decoded.map, s);
      auto p = pp::performance(d, pp::perfect_play(d), s);
      benchmark::DoNotOptimize(p);
    }
  }
  // One item is one map: 10 iterations over 3 maps count as 30, so items per second reads as maps
  // per second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * maps().size()));
}

void BM_full_nm(benchmark::State& state) { full(state, 0); }
void BM_full_hddthr(benchmark::State& state) { full(state, pp::mods::HD | pp::mods::DT | pp::mods::HR); }

void BM_gradual(benchmark::State& state) {
  pp::Settings s;
  for (auto _ : state) {
    for (const auto& text : maps()) {
      auto decoded = pp::decode(text);
      pp::Gradual g(*decoded.map, s);
      // One 300 and a combo of 1, set before the pass and not updated by this loop between steps.
      pp::ScoreState st;
      st.max_combo = 1;
      st.n300 = 1;
      while (auto r = g.next(st)) benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * maps().size()));
}

BENCHMARK(BM_full_nm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_hddthr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gradual)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

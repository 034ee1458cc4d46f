// A fixed-seed mutation loop over the fixture maps: decode, then one gradual pass, under every
// mode's rules. Built with the sanitizers in CI; a crash, a sanitizer report, a non-finite value
// or one input running past its time limit fails the test. Bounded in time overall.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pp/any/any.hpp"

namespace {

std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::directory_iterator(std::string(MIRELOQUIN_FIXTURES) + "/maps")) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  return out;
}

const char* kTokens[] = {"NaN", "-1", "0", "1e400", "inf", "-0", "99999999", "2147483648", "|", ",", ":", "\n",
                         "B|", "P|", "C|", "L|", "[HitObjects]\n", "[TimingPoints]\n", "Mode: 1\n", "Mode: 2\n",
                         "Mode: 3\n", "\xEF\xBB\xBF", "\r\n", "9000", "-100", "osu file format v4\n"};

std::string mutate(std::string s, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    std::size_t at = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0:  // flip a byte
        if (!s.empty()) s[at] = static_cast<char>(rng() & 0xFF);
        break;
      case 1:  // insert a token
        s.insert(at, kTokens[rng() % (sizeof kTokens / sizeof *kTokens)]);
        break;
      case 2:  // delete a run
        if (!s.empty()) s.erase(at, std::min<std::size_t>(s.size() - at, 1 + rng() % 64));
        break;
      case 3: {  // duplicate a run of lines
        std::size_t len = std::min<std::size_t>(s.size() - at, 1 + rng() % 400);
        std::string piece = s.substr(at, len);
        s.insert(at, piece);
        break;
      }
      default:  // replace a digit with another
        if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[at]))) s[at] = static_cast<char>('0' + rng() % 10);
        break;
    }
  }
  return s;
}

void run_one(const std::string& text, std::uint32_t mods, bool lazer) {
  auto decoded = pp::decode(text);
  if (!decoded.map) {
    EXPECT_FALSE(decoded.error.empty());
    return;
  }
  pp::Settings s;
  s.mods = mods;
  s.lazer = lazer;
  try {
    pp::Gradual g(*decoded.map, s);
    pp::ScoreState st;
    std::size_t steps = 0;
    while (auto r = g.next(st)) {
      st.n300++;
      st.max_combo++;
      st.large_tick_hits++;
      st.slider_end_hits++;
      ASSERT_TRUE(std::isfinite(r->pp())) << "step " << steps;
      ASSERT_TRUE(std::isfinite(r->stars())) << "step " << steps;
      ++steps;
    }
  } catch (const std::length_error&) {
    // A limit on what one map may build: a refusal, not a fault.
  }
}

TEST(PpFuzz, MutatedMapsNeverCrashHangOrGiveNonFiniteValues) {
  auto corpus = seeds();
  ASSERT_FALSE(corpus.empty());
  // CI runs the fixed seed for a bounded time; PP_FUZZ_SEED and PP_FUZZ_SECONDS explore further.
  const char* seed_env = std::getenv("PP_FUZZ_SEED");
  const char* secs_env = std::getenv("PP_FUZZ_SECONDS");
  std::mt19937 rng(seed_env ? static_cast<std::uint32_t>(std::strtoul(seed_env, nullptr, 10)) : 20261215u);
  const std::uint32_t mod_sets[] = {0, pp::mods::HR | pp::mods::DT | pp::mods::HD, pp::mods::EZ | pp::mods::FL | pp::mods::HT};
  const auto budget = std::chrono::seconds(secs_env ? std::strtol(secs_env, nullptr, 10) : 25);
  const auto per_input = std::chrono::seconds(10);
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  const int max_runs = secs_env ? 1 << 30 : 20000;
  while (std::chrono::steady_clock::now() - start < budget && runs < max_runs) {
    std::string input = mutate(corpus[rng() % corpus.size()], rng);
    auto t0 = std::chrono::steady_clock::now();
    std::uint32_t mods = mod_sets[rng() % 3];
    bool lazer = rng() % 2 == 0;
    run_one(input, mods, lazer);
    auto took = std::chrono::steady_clock::now() - t0;
    if (took >= per_input) ADD_FAILURE() << "one input ran past its time limit";
    if (HasFailure()) {
      // Kept so that the finding can be replayed and then added to the seeds.
      std::string kept = testing::TempDir() + "pp_fuzz_finding_" + std::to_string(runs) + ".osu";
      std::ofstream(kept, std::ios::binary) << input;
      ADD_FAILURE() << "finding kept in " << kept << " (mods " << mods << ", lazer " << lazer << ")";
      return;
    }
    ++runs;
  }
  EXPECT_GT(runs, 50);
}

}  // namespace

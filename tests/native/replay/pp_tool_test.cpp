// mireloquin-pp, run as a separate program: the values of a perfect play against the reference's
// SS row, mods given as acronyms, and its failures.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "oracle.hpp"
#include "pp/any/settings.hpp"

namespace {

using nlohmann::json;
using namespace pp::mods;

// Starts the pp program through a shell and holds its exit status and printed text against fixed
// expectations. One test takes the JSON line of a perfect play and compares stars, pp and combo
// with the reference's row for the same map, mods and score kind. The other passes a bad map, a
// missing file, bad mods and no arguments, and checks status and opening words. Both go through
// run_tool, which hands back status -1 when the program could not be started or did not exit
// normally.
struct ToolRun {
  int status = -1;
  std::string out;  // standard output and error together
};

ToolRun run_tool(const std::string& args) {
  ToolRun r;
  // The tool's path is quoted here, but args goes to the shell as it stands, so callers quote the
  // paths inside it.
  std::string cmd = std::string("'") + MIRELOQUIN_PP_TOOL + "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The loop above has read to the end of the pipe, so the program is not left blocked on a full
  // one while pclose waits for it.
  int rc = pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

TEST(PpTool, PrintsThePerfectPlayOfTheMapInItsOwnMode) {
  struct Case {
    const char* map;
    const char* args;
    std::uint32_t mods;
    bool lazer;
  };
  const Case cases[] = {
      {"1028484.osu", "--mods HDDT", HD | DT, false},
      {"sample-beatmap-osu.osu", "--mods hdhr --lazer", HD | HR, true},
      {"sample-beatmap-catch.osu", "--mods EZFL", EZ | FL, false},
      {"sample-beatmap-mania.osu", "", 0, false},
  };
  for (const Case& c : cases) {
    std::string path = pptest::fixture(std::string("maps/") + c.map);
    ToolRun r = run_tool("'" + path + "' " + c.args);
    ASSERT_EQ(r.status, 0) << c.map << ": " << r.out;
    ASSERT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    // With exceptions off, text that is not JSON gives a discarded value, which the next check
    // reports along with the output.
    json got = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(got.is_object()) << r.out;

    json rows = pptest::oracle({{"table", {{"maps", {path}}, {"mods", {c.mods}}}}});
    ASSERT_TRUE(rows.is_array()) << "the reference script did not answer";
    // Points into rows, which therefore has to outlive it.
    const json* ss = nullptr;
    for (const json& row : rows)
      if (row["settings"]["lazer"] == c.lazer && row["state"]["name"] == "ss") ss = &row;
    ASSERT_NE(ss, nullptr);
    EXPECT_TRUE(pptest::close_stars(got.at("stars").get<double>(), (*ss)["stars"])) << c.map << ": " << r.out;
    EXPECT_TRUE(pptest::close(got.at("pp").get<double>(), (*ss)["pp"])) << c.map << ": " << r.out << " vs " << (*ss)["pp"];
    EXPECT_EQ(got.at("max_combo"), (*ss)["maxCombo"]) << c.map;
  }
}

TEST(PpTool, FailsWithATextAndItsOwnStatus) {
  auto dir = std::filesystem::path(testing::TempDir()) / ("pp-tool-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string bad = (dir / "mode7.osu").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool starts.
  std::ofstream(bad) << "osu file format v14\n\n[General]\nMode: 7\n\n[HitObjects]\n256,192,1000,1,0\n";
  struct Case {
    std::string args;
    int status;
    const char* starts;
  };
  // Status 1 means the map could not be read, 2 that the arguments were wrong. The third case has
  // both faults and expects 2, so the mods are judged before the map.
  const Case cases[] = {
      {"'" + bad + "'", 1, "the map could not be read: unknown game mode 7"},
      {"'" + (dir / "missing.osu").string() + "'", 1, "the map could not be read: "},
      {"'" + bad + "' --mods HDXY", 2, "unknown mods: HDXY"},
      {"", 2, "usage: mireloquin-pp FILE.osu"},
  };
  for (const Case& c : cases) {
    ToolRun r = run_tool(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.out;
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << c.args << ": " << r.out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

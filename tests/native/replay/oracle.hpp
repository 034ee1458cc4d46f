// Runs the reference script (rosu-pp-js under node) and hands back its JSON answer.
#pragma once

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace pptest {

inline std::string fixture(const std::string& rel) { return std::string(MIRELOQUIN_FIXTURES) + "/" + rel; }

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline nlohmann::json oracle(const nlohmann::json& request) {
  std::string dir = MIRELOQUIN_SOURCE_DIR;
  // One file per call: CTest runs the test cases of this program side by side.
  static int calls = 0;
  std::string req_path = testing::TempDir() + "/pp_oracle_" + std::to_string(getpid()) + "_" +
                         std::to_string(++calls) + ".json";
  {
    std::ofstream out(req_path);
    out << request.dump();
  }
  std::string cmd = "cd '" + dir + "' && node tests/fakes/pp_oracle.mjs < '" + req_path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return nullptr;
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  std::remove(req_path.c_str());
  if (rc != 0 || text.empty()) return nullptr;
  return nlohmann::json::parse(text, nullptr, false);
}

inline bool close(double ours, double ref) {
  return std::abs(ours - ref) <= std::max(0.01, 1e-4 * std::abs(ref));
}

}  // namespace pptest

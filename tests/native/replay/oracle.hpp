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
  // The request is small (paths and numbers): it travels as the script's argument.
  std::string arg = request.dump();
  if (arg.find('\'') != std::string::npos) return nullptr;
  std::string cmd = "cd '" + dir + "' && node tests/fakes/pp_oracle.mjs '" + arg + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return nullptr;
  std::string text;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (rc != 0 || text.empty()) return nullptr;
  return nlohmann::json::parse(text, nullptr, false);
}

// pp: a hundredth of a point, or 1e-4 of the value.
inline bool close(double ours, double ref) {
  return std::abs(ours - ref) <= std::max(0.01, 1e-4 * std::abs(ref));
}

// Stars agree to 1e-5 of the value: a slip in one skill moves them by far more.
inline bool close_stars(double ours, double ref) { return std::abs(ours - ref) <= 1e-5 * std::abs(ref) + 1e-12; }

}  // namespace pptest

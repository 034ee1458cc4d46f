// mireloquin-pp FILE.osu [--mods ACRONYMS] [--lazer]
// Prints the star rating, pp and max combo of a perfect play of the map in its own mode.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "pp/any/any.hpp"

namespace {

// Reads the text two letters at a time and ORs the bits together, so order and repeats make no
// difference: "hddt" is upper-cased to HD, then DT, and out ends as HD | DT. Empty text succeeds
// with no mods.
bool parse_mods(const std::string& text, std::uint32_t& out) {
  static const struct {
    const char* name;
    std::uint32_t bits;
  } table[] = {{"NF", pp::mods::NF}, {"EZ", pp::mods::EZ}, {"TD", pp::mods::TD}, {"HD", pp::mods::HD},
               {"HR", pp::mods::HR}, {"SD", pp::mods::SD}, {"DT", pp::mods::DT}, {"RX", pp::mods::RX},
               {"HT", pp::mods::HT}, {"NC", pp::mods::NC | pp::mods::DT}, {"FL", pp::mods::FL},
               {"AT", pp::mods::AT}, {"SO", pp::mods::SO}, {"AP", pp::mods::AP}, {"PF", pp::mods::PF | pp::mods::SD}};
  // An odd length leaves out untouched; an unknown pair further on returns false with out already
  // partly filled, so use out only after true.
  if (text.size() % 2 != 0) return false;
  out = 0;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::string a = text.substr(i, 2);
    for (char& c : a) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool found = false;
    for (auto& m : table)
      if (a == m.name) {
        // One name can carry two bits: NC also sets DT, and PF also sets SD.
        out |= m.bits;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  pp::Settings settings;
  settings.lazer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lazer") == 0) {
      settings.lazer = true;
    } else if (std::strcmp(argv[i], "--mods") == 0 && i + 1 < argc) {
      // A trailing "--mods" with no value never gets here; it falls through to the usage text. Bad
      // arguments exit with 2, a map that fails with 1.
      if (!parse_mods(argv[++i], settings.mods)) {
        std::fprintf(stderr, "unknown mods: %s\n", argv[i]);
        return 2;
      }
    } else if (!file && argv[i][0] != '-') {
      file = argv[i];
    } else {
      std::fprintf(stderr, "usage: mireloquin-pp FILE.osu [--mods ACRONYMS] [--lazer]\n");
      return 2;
    }
  }
  if (!file) {
    std::fprintf(stderr, "usage: mireloquin-pp FILE.osu [--mods ACRONYMS] [--lazer]\n");
    return 2;
  }
  // Binary mode hands the decoder the file's bytes without newline translation.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "the map could not be read: cannot open %s\n", file);
    return 1;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  auto decoded = pp::decode(text);
  if (!decoded.map) {
    std::fprintf(stderr, "the map could not be read: %s\n", decoded.error.c_str());
    return 1;
  }
  try {
    auto diff = pp::difficulty(*decoded.map, settings);
    auto perf = pp::performance(diff, pp::perfect_play(diff), settings);
    // Seventeen significant digits are enough to read back exactly the same double.
    std::printf("{\"stars\": %.17g, \"pp\": %.17g, \"max_combo\": %u}\n", diff.stars(), perf.pp(), diff.max_combo());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the map could not be read: %s\n", e.what());
    return 1;
  }
  return 0;
}

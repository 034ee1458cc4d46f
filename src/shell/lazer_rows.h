// The rows of osu!lazer's database that more than one area reads: the osu! area's reader gives
// them and the skins area lists, packs and installs from them (through the lazer_skins slot).
// Standard library only, so the readers use them in a build without the shell too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct LazerNamedFile {
    std::string filename;  // the name inside the skin or set, as stored
    std::string hash;      // 64 lower-case hex digits
};

struct LazerSkinRow {
    std::string id;  // UUID text
    std::string name;
    std::string creator;
    std::string hash;
    std::vector<LazerNamedFile> files;
    std::uint64_t missing = 0;  // file usages that did not resolve
    bool is_protected = false;
    bool delete_pending = false;
};

}  // namespace shell

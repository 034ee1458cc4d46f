// One skin of the skin list as the bytes of an .osk: an osu!lazer skin gathered from its file
// store by hash, an osu!stable folder gathered from disk, an .osk file as it is. Only reads.
#pragma once

#include <string>
#include <string_view>

#include "framework/result.h"
#include "skins/skin_list.h"

namespace skins {

struct PackSources {
    SkinFolders folders;
    std::optional<fs::path> lazer_data_dir;
    LazerSkinReader read_lazer;
};

framework::Result<std::string> skin_pack_blocking(std::string_view path,
                                                  const PackSources& sources);
framework::Result<std::string> pack_lazer_skin(const fs::path& data_dir, std::string_view id,
                                               const LazerSkinReader& read_lazer);
framework::Result<std::string> pack_stable_skin(const fs::path& path, const SkinFolders& folders);

}  // namespace skins

// Every osu! skin on the PC in one list: osu!stable's skin folders, osu!lazer's own skins, and
// the .osk files in osu!lazer's exports and the player's Downloads folder. Read-only, and a
// source that fails only adds nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "skins/lazer_skins.h"

namespace skins {

// One entry of the skin list, whichever client it comes from.
struct SkinListItem {
    std::string name;
    std::string path;  // a full path, or "lazer:" and the skin's ID
    std::string kind;  // "stable", "lazer", "export", "download"
    bool current = false;
    std::uint64_t at = 0;  // modification time; osu!lazer gives none: 0
    bool operator==(const SkinListItem&) const = default;
};
nlohmann::ordered_json to_json(const SkinListItem& item);

// An osu!lazer skin as a list entry: the name trimmed of Unicode white space, "lazer:" + id,
// current when the id in use equals the skin's id byte for byte.
SkinListItem lazer_skin_item(const LazerSkinRow& skin,
                             const std::optional<std::string_view>& skin_in_use);

struct SkinFolders {
    std::optional<fs::path> stable_skins;
    std::optional<fs::path> exports;
    std::optional<fs::path> downloads;
};

// Each folder only where it exists as a folder: Skins beside osu!stable's executable, exports
// in osu!lazer's data folder, the Downloads folder given.
SkinFolders skin_folders(const std::optional<fs::path>& stable_exe,
                         const std::optional<fs::path>& lazer_data_dir,
                         const std::optional<fs::path>& downloads);

// The nine characters Windows refuses in names (\ / : * ? " < > |) as "_".
std::string sanitize_skin_name(std::string_view name);
// sanitize_skin_name, trimmed of Unicode white space, in full Unicode lower case: two names are
// the same skin when their keys are equal.
std::string skin_name_key(std::string_view name);

// The osu!stable folders in skin order, then the exports and downloads newest first.
std::vector<SkinListItem> list_skins(const SkinFolders& folders,
                                     const std::optional<std::string>& stable_setting);

// One osu!lazer skin row as a list entry, given the ID osu!lazer uses now.
using LazerItemMaker =
    std::function<SkinListItem(const LazerSkinRow&, const std::optional<std::string>& in_use)>;

// The osu!lazer skins (neither protected, pending deletion nor without files) placed after the
// osu!stable entries; exports of a skin osu!lazer still holds are left out.
std::vector<SkinListItem> merge_skin_list(const std::vector<SkinListItem>& list,
                                          const std::vector<LazerSkinRow>& rows,
                                          const std::optional<std::string>& lazer_setting,
                                          const LazerItemMaker& make_item);

using LazerSkinReader = std::function<framework::Result<LazerSkins>(const fs::path& data_dir)>;

struct SkinListSources {
    SkinFolders folders;
    std::optional<std::string> stable_setting;
    std::optional<fs::path> lazer_data_dir;
    LazerSkinReader read_lazer;
    // Empty: no osu!lazer skins are listed and exports are not filtered.
    LazerItemMaker lazer_item;
};

std::vector<SkinListItem> skin_list_blocking(const SkinListSources& sources);

}  // namespace skins

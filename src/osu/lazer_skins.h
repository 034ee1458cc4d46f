// osu!lazer's skins as entries of the skin list (`skin_list`). The list's builder chooses the
// RealmSkin records to show (realm::realm_skins), passes each through lazer_skin_item in its
// order with the id of the skin in use (lazer_skin_id of game.ini, or none), and merges the
// items with osu!stable's folders and the .osk files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "osu/realm/realm_rows.h"

namespace osu {

// One entry of the skin list, whichever client it comes from (the skins area lists them all).
struct SkinListItem {
    std::string name;
    std::string path;  // a full path, or "lazer:" and the skin's ID
    std::string kind;  // "stable", "lazer", "export", "download"
    bool current = false;
    std::uint64_t at = 0;  // modification time; osu!lazer gives none: 0
    bool operator==(const SkinListItem&) const = default;
};

// The name trimmed of Unicode white space, "lazer:" + id, current when the id in use equals the
// skin's id byte for byte.
SkinListItem lazer_skin_item(const realm::RealmSkin& skin,
                             const std::optional<std::string_view>& skin_in_use);

}  // namespace osu

/*
 * Converts one osu!lazer skin record into a list item whose path is the skin's id behind a
 * "lazer:" prefix, not a file path.
 */
#include "osu/lazer_skins.h"

#include "osu/text.h"

namespace osu {

SkinListItem lazer_skin_item(const realm::RealmSkin& skin,
                             const std::optional<std::string_view>& skin_in_use) {
    SkinListItem item;
    item.name = std::string(trim_unicode_space(skin.name));
    item.path = "lazer:" + skin.id;
    item.kind = "lazer";
    // The comparison is exact, so both ids must use the same letter case; without a skin in use
    // the item is not current.
    item.current = skin_in_use && *skin_in_use == skin.id;
    return item;
}

}  // namespace osu

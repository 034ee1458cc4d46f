/*
 * Builds the skin list in two stages. list_skins reads the folders and puts the osu!stable entries
 * in front; merge_skin_list then relies on that order to slip the osu!lazer skins in behind them
 * and drops exports that match one by name key. skin_list_blocking runs both, and falls back to
 * the first stage's list when osu!lazer's data is absent or cannot be read.
 */
#include "skins/skin_list.h"

#include <algorithm>
#include <unordered_set>

#include "platform/read_file.h"
#include "platform/text.h"
#include "platform/unicode_classes.h"
#include "skins/skin_files.h"

namespace skins {

SkinListItem lazer_skin_item(const LazerSkinRow& skin,
                             const std::optional<std::string_view>& skin_in_use) {
    SkinListItem item;
    item.name = std::string(platform::trim_unicode_space(skin.name));
    item.path = "lazer:" + skin.id;
    item.kind = "lazer";
    item.current = skin_in_use && *skin_in_use == skin.id;
    return item;
}

// ordered_json keeps the keys in the order they are set here, where plain json would sort them by
// name.
nlohmann::ordered_json to_json(const SkinListItem& item) {
    nlohmann::ordered_json j;
    j["name"] = item.name;
    j["path"] = item.path;
    j["kind"] = item.kind;
    j["current"] = item.current;
    j["at"] = item.at;
    return j;
}

namespace {

// A folder that cannot be examined counts as missing, because is_directory gives false on an
// error. Links to folders are accepted.
std::optional<fs::path> existing_folder(const fs::path& p) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return p;
    return std::nullopt;
}

// Current first, then by the lower-case name as bytes; equal keys keep their order.
void sort_skin_order(std::vector<SkinListItem>& items) {
    std::vector<std::pair<std::string, SkinListItem>> keyed;
    keyed.reserve(items.size());
    // The lower-case key is made once per item rather than at each comparison. Reading the name
    // beside std::move is fine: the move takes place inside emplace_back, after the key has been
    // made.
    for (auto& i : items) keyed.emplace_back(platform::unicode_lower(i.name), std::move(i));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.current != b.second.current) return a.second.current;
        return a.first < b.first;
    });
    items.clear();
    for (auto& [k, i] : keyed) items.push_back(std::move(i));
}

void add_archives(const fs::path& folder, std::string_view kind, std::vector<SkinListItem>& out) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    // An error while listing ends the loop but keeps the entries found so far.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!fs::is_regular_file(it->status(e)) || e) continue;
        const std::string file = name_text(it->path().filename());
        const auto dot = file.rfind('.');
        // A name that is nothing but ".osk" is skipped, as it would leave an empty skin name. The
        // last dot counts, so "v1.2.osk" is listed as "v1.2".
        if (dot == std::string::npos || dot == 0) continue;
        if (!platform::ascii_iequal(std::string_view(file).substr(dot + 1), "osk")) continue;
        const std::string path = name_text(it->path());
        out.push_back({file.substr(0, dot), path, std::string(kind), false, modified_ms(it->path())});
    }
}

// The name without a trailing " (digits)" (the digits may be none).
std::string_view numbered_base(std::string_view name) {
    const auto open = name.rfind(" (");
    if (open == std::string_view::npos || name.empty() || name.back() != ')') return name;
    if (open + 2 > name.size() - 1) return name;
    // For "Blue (12)", `open` is 4 and the size 9, so two characters from index 6 are checked and
    // "Blue" is returned. Just the last group goes: "Blue (2) (3)" becomes "Blue (2)".
    const auto inner = name.substr(open + 2, name.size() - 1 - (open + 2));
    for (char c : inner)
        if (c < '0' || c > '9') return name;
    return name.substr(0, open);
}

}  // namespace

SkinFolders skin_folders(const std::optional<fs::path>& stable_exe,
                         const std::optional<fs::path>& lazer_data_dir,
                         const std::optional<fs::path>& downloads) {
    SkinFolders f;
    // A bare file name has no parent, and joining "Skins" to an empty path would look in the
    // working directory instead.
    if (stable_exe && stable_exe->has_parent_path())
        f.stable_skins = existing_folder(stable_exe->parent_path() / "Skins");
    if (lazer_data_dir) f.exports = existing_folder(*lazer_data_dir / "exports");
    if (downloads) f.downloads = existing_folder(*downloads);
    return f;
}

// Working byte by byte cannot damage UTF-8 text, because these nine characters are ASCII and never
// occur inside a longer sequence.
std::string sanitize_skin_name(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        switch (c) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>':
            case '|':
                c = '_';
                break;
            default:
                break;
        }
    }
    return out;
}

// Lets a skin's real name meet its name as a file: "My:Skin " and "my_skin" both give "my_skin".
// `clean` is a named variable because the trimmed view points into it.
std::string skin_name_key(std::string_view name) {
    const std::string clean = sanitize_skin_name(name);
    return platform::unicode_lower(platform::trim_unicode_space(clean));
}

std::vector<SkinListItem> list_skins(const SkinFolders& folders,
                                     const std::optional<std::string>& stable_setting) {
    std::vector<SkinListItem> stable;
    if (folders.stable_skins) {
        std::error_code ec;
        fs::directory_iterator it(*folders.stable_skins, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code e;
            if (!fs::is_directory(it->status(e)) || e) continue;
            SkinListItem item;
            item.name = name_text(it->path().filename());
            item.path = name_text(it->path());
            item.kind = "stable";
            // The setting is compared without regard to ASCII case, so "blue" in the settings
            // marks the folder "Blue" as current.
            item.current = stable_setting && platform::ascii_iequal(item.name, *stable_setting);
            item.at = modified_ms(it->path());
            stable.push_back(std::move(item));
        }
        sort_skin_order(stable);
    }
    std::vector<SkinListItem> archives;
    if (folders.exports) add_archives(*folders.exports, "export", archives);
    if (folders.downloads) add_archives(*folders.downloads, "download", archives);
    // The stable sort leaves exports before downloads where their times are equal, since exports
    // were added first.
    std::stable_sort(archives.begin(), archives.end(),
                     [](const SkinListItem& a, const SkinListItem& b) { return a.at > b.at; });
    for (auto& a : archives) stable.push_back(std::move(a));
    return stable;
}

std::vector<SkinListItem> merge_skin_list(const std::vector<SkinListItem>& list,
                                          const std::vector<LazerSkinRow>& rows,
                                          const std::optional<std::string>& lazer_setting,
                                          const LazerItemMaker& make_item) {
    std::unordered_set<std::string> keys;
    std::vector<SkinListItem> lazer;
    for (const auto& row : rows) {
        // Skipped rows add no keys either, so an export of a skin that osu!lazer is about to
        // delete stays in the list.
        if (row.is_protected || row.delete_pending || row.files.empty()) continue;
        keys.insert(skin_name_key(row.name));
        // An export may be named after the skin alone or with its creator: for "Blue" by "x", both
        // "Blue" and "Blue (x)" are matched.
        keys.insert(skin_name_key(row.name + " (" + row.creator + ")"));
        lazer.push_back(make_item(row, lazer_setting));
    }
    sort_skin_order(lazer);

    // Length of the leading run of osu!stable entries, which is the index where the osu!lazer
    // skins go in.
    std::size_t n = 0;
    while (n < list.size() && list[n].kind == "stable") ++n;
    std::vector<SkinListItem> out;
    out.reserve(list.size() + lazer.size());
    bool placed = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == n) {
            out.insert(out.end(), lazer.begin(), lazer.end());
            placed = true;
        }
        const auto& item = list[i];
        // The full name is tried as well as the one without its number, because a skin may really
        // be called "Blue (2)". Downloads are not filtered, even when osu!lazer has the same skin.
        if (item.kind == "export" && !keys.empty() &&
            (keys.count(skin_name_key(item.name)) ||
             keys.count(skin_name_key(numbered_base(item.name)))))
            continue;
        out.push_back(item);
    }
    // Reached with nothing placed when the list is empty or holds osu!stable entries alone, as the
    // loop then never gets to index n.
    if (!placed) out.insert(out.end(), lazer.begin(), lazer.end());
    return out;
}

std::vector<SkinListItem> skin_list_blocking(const SkinListSources& sources) {
    auto list = list_skins(sources.folders, sources.stable_setting);
    if (!sources.lazer_data_dir || !sources.lazer_item || !sources.read_lazer) return list;
    std::error_code ec;
    if (!fs::is_regular_file(*sources.lazer_data_dir / "client.realm", ec)) return list;
    // Stays empty when game.ini cannot be read; the osu!lazer skins are still listed, with no ID
    // in use passed to the item maker.
    std::optional<std::string> setting;
    if (auto ini = platform::read_file(*sources.lazer_data_dir / "game.ini"))
        setting = lazer_skin_id(*ini);
    auto rows = sources.read_lazer(*sources.lazer_data_dir);
    if (!rows) return list;
    return merge_skin_list(list, *rows.value(), setting, sources.lazer_item);
}

}  // namespace skins

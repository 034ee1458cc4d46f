/*
 * Gathers the collections of both osu! clients into one list and adds beatmap ids to their MD5s.
 * The raw collections are read first, then all their MD5s are looked up together in one table, and
 * only then are the output records built from that table. The JSON step at the end just copies
 * those records in a fixed member order.
 */
#include "osu/collections.h"

#include "framework/paths.h"
#include "osu/installations/settings_files.h"
#include "osu/localmap/md5_wanted.h"
#include "osu/localmap/stable_index.h"
#include "osu/realm/lazer_tables.h"
#include "platform/read_file.h"

namespace osu {

framework::Result<std::vector<StableCollection>> lazer_collections(std::string_view realm_bytes) {
    auto got = realm::realm_collections(realm_bytes);
    if (!got) return framework::fail(got.error());
    std::vector<StableCollection> out;
    out.reserve(got.value().size());
    for (auto& c : got.value()) out.push_back({std::move(c.name), std::move(c.md5s)});
    return out;
}

std::unordered_map<std::string, std::int64_t> map_ids_by_md5(
    const std::unordered_set<std::string>& wanted, const std::optional<std::string>& realm_bytes,
    const std::optional<fs::path>& songs_dir, const fs::path& index_path) {
    std::unordered_map<std::string, std::int64_t> table;
    if (realm_bytes) {
        // The same key set serves both the database read and the table made from its result.
        const Md5Wanted keys(wanted);
        if (auto ids = realm::realm_beatmaps(*realm_bytes, keys))
            table = realm::md5_online_id_map(keys, ids.value());
    }
    // When the database is absent or cannot be read, the table is still empty here and the whole
    // wanted set goes on to the index.
    std::unordered_set<std::string> remaining;
    for (const auto& m : wanted)
        if (!table.contains(m)) remaining.insert(m);
    // emplace does not replace an entry, so an id already found in osu!lazer's database stays.
    if (songs_dir && !remaining.empty())
        for (const auto& [md5, id] : stable_map_entry(*songs_dir, remaining, index_path))
            table.emplace(md5, id);
    return table;
}

framework::Result<std::vector<OsuCollection>> osu_collections_blocking(const CollectionSources& s) {
    std::optional<fs::path> stable_dir;
    // A bare file name has no parent folder, and osu!stable is then left out.
    if (s.stable_exe && s.stable_exe->has_parent_path()) stable_dir = s.stable_exe->parent_path();
    std::optional<std::string> realm_bytes;
    if (s.lazer_data_dir) {
        const fs::path db = *s.lazer_data_dir / "client.realm";
        std::error_code ec;
        if (fs::is_regular_file(db, ec)) realm_bytes = platform::read_file(db);
    }

    std::vector<std::pair<std::string, StableCollection>> collected;
    if (stable_dir) {
        if (const auto bytes = platform::read_file(*stable_dir / "collection.db"))
            if (auto got = read_collection_db(*bytes))
                for (auto& c : got.value()) collected.emplace_back("stable", std::move(c));
    }
    if (realm_bytes)
        if (auto got = lazer_collections(*realm_bytes))
            for (auto& c : got.value()) collected.emplace_back("lazer", std::move(c));
    std::erase_if(collected, [](const auto& c) { return c.second.md5s.empty(); });

    std::unordered_set<std::string> wanted;
    // A set, so a map that sits in several collections is looked up once.
    for (const auto& c : collected) wanted.insert(c.second.md5s.begin(), c.second.md5s.end());
    std::optional<fs::path> songs;
    if (stable_dir)
        songs = stable_songs_dir(stable_user_cfg(*stable_dir).value_or(""), *stable_dir);
    // Checked even when nothing was collected, so the call can fail with no collections at all.
    if (!s.local_data_dir) return framework::fail(std::string(framework::unknown_path_text));
    std::error_code ec;
    fs::create_directories(*s.local_data_dir, ec);
    const auto table =
        map_ids_by_md5(wanted, realm_bytes, songs, *s.local_data_dir / "stable-maps.json");

    std::vector<OsuCollection> out;
    out.reserve(collected.size());
    for (auto& [from, c] : collected) {
        OsuCollection o;
        o.from = from;
        o.maps = c.md5s.size();
        // ids can be shorter than maps: for the MD5s A, B, A where only A is known, maps is 3 and
        // ids holds A's id twice.
        for (const auto& m : c.md5s)
            if (const auto it = table.find(m); it != table.end()) o.ids.push_back(it->second);
        o.name = std::move(c.name);
        out.push_back(std::move(o));
    }
    return out;
}

nlohmann::ordered_json osu_collections_json(const std::vector<OsuCollection>& list) {
    auto out = nlohmann::ordered_json::array();
    for (const auto& c : list) {
        nlohmann::ordered_json j;
        j["from"] = c.from;
        j["ids"] = c.ids;
        j["maps"] = c.maps;
        j["name"] = c.name;
        out.push_back(std::move(j));
    }
    return out;
}

}  // namespace osu

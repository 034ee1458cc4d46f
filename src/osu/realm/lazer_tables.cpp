/*
 * Answers each question about client.realm by opening the bytes as a group, opening the needed
 * tables by name and walking their rows with a reader that fills local variables. Those readers
 * keep references to the table, the wanted keys and the output, so all of these live in the
 * calling function until the walk ends. Steps that depend on each other run in sequence: rows
 * first, then the usage keys they hold, then file names and hashes. The public calls do their work
 * in an inner lambda that yields a RealmResult, which is turned into the framework's result at the
 * end.
 */
#include "osu/realm/lazer_tables.h"

#include "osu/realm/realm_try.h"
#include "osu/text.h"

namespace osu::realm {
namespace {

// A failed RealmResult stores no text, so the message is fetched here from realm_error().
template <class T>
framework::Result<T> to_result(RealmResult<T>&& r) {
    if (!r) return framework::fail(realm_error());
    return std::move(r).value();
}

}  // namespace

// Resolves all lists with one walk of each table: the first maps usage key to file key and name,
// the second maps file key to hash. Passing many lists at once therefore costs no extra walks.
RealmResult<std::vector<NamedFileList>> realm_named_files(
    RealmGroup& group, const std::vector<std::vector<std::int64_t>>& lists) {
    REALM_TRY(const RealmTable usages, realm_open_table(group, "class_RealmNamedFileUsage"));
    REALM_TRY(const RealmTable files, realm_open_table(group, "class_File"));

    WantedKeys wanted_usages;
    for (const auto& list : lists) {
        for (const std::int64_t k : list) wanted_usages.insert(static_cast<std::uint64_t>(k));
    }
    UsageMap usage_map;
    REALM_TRY(RealmOk walked, realm_walk_clusters(group.file, usages.root, 0, 0,
                                                  read_named_file_row(group.file, usages,
                                                                      wanted_usages, usage_map)));
    // Usages that share a file collapse to one wanted key, so its hash is looked up and stored
    // once.
    WantedKeys wanted_files;
    for (const auto& [key, entry] : usage_map) wanted_files.insert(entry.first);
    FileHashMap hashes;
    REALM_TRY(walked, realm_walk_clusters(group.file, files.root, 0, 0,
                                          read_file_row(group.file, files, wanted_files, hashes)));
    (void)walked;

    std::vector<NamedFileList> out;
    out.reserve(lists.size());
    // Gives one result per input list, in the same order, even for an empty list; callers match
    // them by index.
    for (const auto& list : lists) {
        NamedFileList resolved;
        for (const std::int64_t k : list) {
            const auto usage = usage_map.find(static_cast<std::uint64_t>(k));
            // A usage that was not found takes the same end iterator as a hash that was not found,
            // so one test covers both. For keys {5, 9} where only 5 resolves, the result has one
            // file and missing is 1.
            const auto hash =
                usage == usage_map.end() ? hashes.end() : hashes.find(usage->second.first);
            if (hash == hashes.end()) {
                ++resolved.missing;
            } else {
                resolved.files.push_back(NamedFile{usage->second.second, hash->second});
            }
        }
        out.push_back(std::move(resolved));
    }
    return out;
}

framework::Result<Md5OnlineIds> realm_beatmaps(std::string_view bytes, const Md5Wanted& wanted) {
    auto read = [&]() -> RealmResult<Md5OnlineIds> {
        REALM_TRY(RealmGroup group, realm_open_group(bytes));
        REALM_TRY(const RealmTable table, realm_open_table(group, "class_Beatmap"));
        Md5OnlineIds found;
        // The reader writes ids by wanted index, so the vector needs its full size before the
        // walk; 0 marks an entry not found.
        found.ids.assign(wanted.size(), 0);
        REALM_TRY(const RealmOk ok,
                  realm_walk_clusters(group.file, table.root, 0, 0,
                                      read_beatmap_row(group.file, table, wanted, found)));
        (void)ok;
        return found;
    };
    return to_result(read());
}

std::unordered_map<std::string, std::int64_t> md5_online_id_map(const Md5Wanted& wanted,
                                                                const Md5OnlineIds& ids) {
    std::unordered_map<std::string, std::int64_t> out;
    out.reserve(ids.found);
    for (std::size_t i = 0; i < ids.ids.size() && i < wanted.size(); ++i) {
        // Entries still at 0 were not found and are left out, so a lookup that misses means
        // unknown.
        if (ids.ids[i] > 0) out.emplace(wanted.text(i), ids.ids[i]);
    }
    return out;
}

framework::Result<std::vector<RealmCollection>> realm_collections(std::string_view bytes) {
    auto read = [&]() -> RealmResult<std::vector<RealmCollection>> {
        REALM_TRY(RealmGroup group, realm_open_group(bytes));
        auto table = realm_open_table(group, "class_BeatmapCollection");
        // Does not pass the failure on: whenever this table cannot be opened the answer is an
        // empty list, while a failed group or row walk still fails the call.
        if (!table) return std::vector<RealmCollection>{};
        std::vector<RealmCollection> out;
        REALM_TRY(const RealmOk ok,
                  realm_walk_clusters(group.file, table.value().root, 0, 0,
                                      read_collection_row(group.file, table.value(), out)));
        (void)ok;
        return out;
    };
    return to_result(read());
}

framework::Result<std::vector<RealmSkin>> realm_skins(std::string_view bytes) {
    auto read = [&]() -> RealmResult<std::vector<RealmSkin>> {
        REALM_TRY(RealmGroup group, realm_open_group(bytes));
        REALM_TRY(const RealmTable table, realm_open_table(group, "class_Skin"));
        std::vector<RealmSkin> skins;
        // Filled in step with skins: keys[k] holds the usage keys of skins[k]. They are resolved
        // after the walk, all in one call.
        std::vector<std::vector<std::int64_t>> keys;
        REALM_TRY(const RealmOk ok,
                  realm_walk_clusters(group.file, table.root, 0, 0,
                                      read_skin_row(group.file, table, skins, keys)));
        (void)ok;
        REALM_TRY(std::vector<NamedFileList> resolved, realm_named_files(group, keys));
        for (std::size_t k = 0; k < skins.size() && k < resolved.size(); ++k) {
            skins[k].files = std::move(resolved[k].files);
            skins[k].missing = resolved[k].missing;
        }
        return skins;
    };
    return to_result(read());
}

framework::Result<std::optional<RealmMapFiles>> realm_beatmap_sets(std::string_view bytes,
                                                                   std::string_view md5) {
    auto read = [&]() -> RealmResult<std::optional<RealmMapFiles>> {
        REALM_TRY(RealmGroup group, realm_open_group(bytes));
        REALM_TRY(const RealmTable maps, realm_open_table(group, "class_Beatmap"));
        REALM_TRY(const RealmTable sets, realm_open_table(group, "class_BeatmapSet"));
        // The reader holds a reference to this string, so it has to be a local that outlives the
        // walk.
        const std::string wanted(md5);
        std::optional<FoundBeatmap> map;
        REALM_TRY(RealmOk ok,
                  realm_walk_clusters(group.file, maps.root, 0, 0,
                                      read_beatmap_full_row(group.file, maps, wanted, map)));
        // Not finding the map is a successful, empty answer. This test also guards map->set_key,
        // which the next walk needs.
        if (!map) return std::optional<RealmMapFiles>{};
        std::optional<FoundBeatmapSet> set;
        REALM_TRY(ok,
                  realm_walk_clusters(group.file, sets.root, 0, 0,
                                      read_beatmap_set_row(group.file, sets, map->set_key, set)));
        (void)ok;
        // A set waiting for deletion counts as not found, and so does a map whose hash is not 64
        // characters long.
        if (!set || set->delete_pending || utf8_length(map->hash) != 64) {
            return std::optional<RealmMapFiles>{};
        }
        // One list goes in, so exactly one comes out and front() is valid even when the set has no
        // files.
        REALM_TRY(std::vector<NamedFileList> resolved, realm_named_files(group, {set->usage_keys}));
        RealmMapFiles out;
        out.hash = map->hash;
        out.files = std::move(resolved.front().files);
        // The row readers give -1 for an absent id; that and any other value not above 0 become 0,
        // the mark for unknown.
        out.beatmap_id = map->online_id > 0 ? map->online_id : 0;
        out.set_id = set->online_id > 0 ? set->online_id : 0;
        return std::optional<RealmMapFiles>(std::move(out));
    };
    return to_result(read());
}

}  // namespace osu::realm

/*
 * Builds the callbacks that a cluster walk runs on each leaf of a table. A callback looks up its
 * columns by name in the leaf, treats index i of every column as the same row, whose key is
 * keys[i], and puts what it keeps into the caller's output. It captures the file, table and output
 * by reference, so these must outlive the walk. Columns may be shorter than the leaf has rows, so
 * each reader decides whether a missing value is skipped, gets a default or fails the call.
 */
#include "osu/realm/realm_rows.h"

#include <algorithm>

#include "osu/realm/realm_strings.h"
#include "osu/realm/realm_try.h"
#include "osu/text.h"

namespace osu::realm {
namespace {

using Views = std::vector<std::optional<std::string_view>>;

// The leaf holds a ref for each column; the ref is found by name first, then the strings behind it
// are read as views. Text that is to be kept is copied out with realm_text.
RealmResult<Views> string_column(RealmFile& file, const RealmTable& table, const RealmNode& leaf,
                                 std::string_view name) {
    REALM_TRY(const std::int64_t ref, realm_row_value(file, table, leaf, name));
    return realm_read_string_views(file, ref);
}

// An integer column read in place: the same checks as reading it whole into a list, without
// the list.
struct IntColumn {
    // Points at the caller's RealmFile, so a column must not outlive it.
    const RealmFile* file = nullptr;
    RealmNode node;

    bool has(std::size_t row) const { return row < node.count; }
    // Does no bounds check, and neither does realm_element: call has(row) first, or use get or
    // flag.
    std::int64_t at(std::size_t row) const { return realm_element(*file, node, row, false); }
    std::optional<std::int64_t> get(std::size_t row) const {
        if (!has(row)) return std::nullopt;
        return at(row);
    }
    // A missing row reads as false, and so does any stored value other than 1.
    bool flag(std::size_t row) const { return has(row) && at(row) == 1; }
};

RealmResult<IntColumn> int_column(RealmFile& file, const RealmTable& table, const RealmNode& leaf,
                                  std::string_view name) {
    REALM_TRY(const std::int64_t ref, realm_row_value(file, table, leaf, name));
    REALM_TRY(const RealmNode node, realm_node_header(file, ref));
    // Checked once here so that at() can skip it for each row. An empty node of another type
    // passes because has() is then false for every row.
    REALM_CHECK(node.count == 0 || node.width_type == 0);
    return IntColumn{&file, node};
}

bool ascii_only(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// A row past the column's end and a row without a value both give an empty string, so callers
// cannot tell them apart from stored empty text.
std::string text_or_empty(const Views& column, std::size_t row) {
    if (row < column.size() && column[row]) return realm_text(*column[row]);
    return {};
}

// Lets a reader leave a leaf before it decodes any column, which saves most when few keys are
// wanted.
bool any_key_wanted(const std::vector<std::uint64_t>& keys, const WantedKeys& wanted) {
    if (wanted.empty()) return false;
    for (const std::uint64_t k : keys) {
        if (wanted.count(k)) return true;
    }
    return false;
}

}  // namespace

// Fills found.ids by wanted index, so the caller must size it to the wanted set before the walk.
RealmRowReader read_beatmap_row(RealmFile& file, const RealmTable& table,
                                const Md5Wanted& wanted, Md5OnlineIds& found) {
    return [&file, &table, &wanted, &found](const RealmNode& leaf,
                                            const std::vector<std::uint64_t>&) -> RealmStatus {
        REALM_TRY(const Views md5s, string_column(file, table, leaf, "MD5Hash"));
        // The MD5 column has been read by now, so an unreadable one fails the walk even when
        // nothing is wanted.
        if (wanted.empty()) return RealmOk{};
        // OnlineID is read only once the leaf turns out to hold a wanted map.
        std::optional<IntColumn> ids;
        // Rows go in small batches: every key of a batch is parsed and its slot asked for
        // before the first is looked up, so the cache misses of a large wanted set overlap.
        constexpr std::size_t kBatch = 16;
        Md5Wanted::Key keys[kBatch];
        bool parsed[kBatch];
        for (std::size_t start = 0; start < md5s.size(); start += kBatch) {
            // The last batch may be short: 35 rows go as 16, 16 and 3.
            const std::size_t n = std::min(kBatch, md5s.size() - start);
            for (std::size_t k = 0; k < n; ++k) {
                // Any byte outside ASCII stays outside it when decoded, so a stored text that
                // is not 32 hex digits as raw bytes never matches a wanted one.
                const auto& md5 = md5s[start + k];
                parsed[k] = md5 && Md5Wanted::parse(*md5, keys[k]);
                if (parsed[k]) wanted.prefetch(keys[k]);
            }
            for (std::size_t k = 0; k < n; ++k) {
                // keys[k] may still hold a value from an earlier batch when parsing failed, so
                // parsed[k] must be tested before the key is used.
                if (!parsed[k]) continue;
                const std::size_t entry = wanted.find(keys[k]);
                if (entry == Md5Wanted::npos) continue;
                const std::size_t i = start + k;
                if (!ids) {
                    REALM_TRY(ids, int_column(file, table, leaf, "OnlineID"));
                }
                if (!ids->has(i)) continue;
                const std::int64_t id = ids->at(i);
                // A row without a positive id leaves the slot alone, so it cannot wipe an id found
                // in an earlier row.
                if (id <= 0) continue;
                std::int64_t& slot = found.ids[entry];
                // Counts wanted entries, not rows: ids 75 and then 80 for one MD5 leave the slot
                // at 80 and raise the count once.
                if (slot == 0) ++found.found;
                slot = id;
            }
        }
        return RealmOk{};
    };
}

RealmRowReader read_beatmap_full_row(RealmFile& file, const RealmTable& table,
                                     const std::string& wanted_md5,
                                     std::optional<FoundBeatmap>& slot) {
    return [&file, &table, &wanted_md5, &slot](const RealmNode& leaf,
                                               const std::vector<std::uint64_t>&) -> RealmStatus {
        // Once a map is found, the remaining leaves are passed over without reading a column.
        if (slot) return RealmOk{};
        REALM_TRY(const Views md5s, string_column(file, table, leaf, "MD5Hash"));
        for (std::size_t i = 0; i < md5s.size(); ++i) {
            if (!md5s[i]) continue;
            // Stored MD5s are ASCII; only other bytes need the decoded text to compare.
            const std::string_view raw = *md5s[i];
            if (ascii_only(raw) ? !ascii_iequal(raw, wanted_md5)
                                : !ascii_iequal(realm_text(raw), wanted_md5)) {
                continue;
            }
            // The other columns are read only in the leaf that has the match.
            REALM_TRY(const Views hashes, string_column(file, table, leaf, "Hash"));
            REALM_TRY(const IntColumn sets, int_column(file, table, leaf, "BeatmapSet"));
            REALM_TRY(const IntColumn ids, int_column(file, table, leaf, "OnlineID"));
            // Links are stored as key + 1, so 8 means key 7, and 0 or a missing value means no
            // set.
            const std::int64_t link = sets.get(i).value_or(0);
            if (link > 0) {
                slot = FoundBeatmap{ascii_lower(text_or_empty(hashes, i)),
                                    static_cast<std::uint64_t>(link - 1), ids.get(i).value_or(-1)};
            }
            // Ends this leaf at its first match even if that row had no set; the slot is then
            // still empty, so later leaves are searched.
            return RealmOk{};
        }
        return RealmOk{};
    };
}

// The key is captured by value, unlike the other arguments, so the caller's variable need not
// outlive the call.
RealmRowReader read_beatmap_set_row(RealmFile& file, const RealmTable& table,
                                    std::uint64_t wanted_key,
                                    std::optional<FoundBeatmapSet>& slot) {
    return [&file, &table, wanted_key, &slot](
               const RealmNode& leaf, const std::vector<std::uint64_t>& keys) -> RealmStatus {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] != wanted_key) continue;
            REALM_TRY(const IntColumn files, int_column(file, table, leaf, "Files"));
            REALM_TRY(const IntColumn ids, int_column(file, table, leaf, "OnlineID"));
            REALM_TRY(const IntColumn pending, int_column(file, table, leaf, "DeletePending"));
            // at() below does not check its row, and a set without a file list cannot be answered,
            // so this fails the walk. A missing OnlineID or DeletePending only falls back to -1 or
            // false.
            REALM_CHECK(files.has(i));
            FoundBeatmapSet set;
            REALM_TRY(const RealmOk ok, realm_collect_refs(file, files.at(i), 0, set.usage_keys));
            (void)ok;
            set.online_id = ids.get(i).value_or(-1);
            set.delete_pending = pending.flag(i);
            // Set only after every read has succeeded, so a failure never leaves a half-filled set
            // behind.
            slot = std::move(set);
            return RealmOk{};
        }
        return RealmOk{};
    };
}

RealmRowReader read_collection_row(RealmFile& file, const RealmTable& table,
                                   std::vector<RealmCollection>& out) {
    return [&file, &table, &out](const RealmNode& leaf,
                                 const std::vector<std::uint64_t>&) -> RealmStatus {
        REALM_TRY(const Views names, string_column(file, table, leaf, "Name"));
        REALM_TRY(const IntColumn lists, int_column(file, table, leaf, "BeatmapMD5Hashes"));
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Each name needs its own list; a list column shorter than the names fails the walk
            // instead of giving an empty collection.
            REALM_CHECK(lists.has(i));
            std::vector<std::string> texts;
            REALM_TRY(const RealmOk ok, realm_collect_strings(file, lists.at(i), 0, texts));
            (void)ok;
            RealmCollection collection{text_or_empty(names, i), {}};
            for (const std::string& t : texts) {
                // Entries that are not 32 characters long are dropped without failing; the
                // characters themselves are not checked. The rest are lower-cased so that they
                // compare equal whatever case was stored.
                if (utf8_length(t) == 32) collection.md5s.push_back(ascii_lower(t));
            }
            // Added even when no entry was kept, so empty collections stay in the answer.
            out.push_back(std::move(collection));
        }
        return RealmOk{};
    };
}

// Appends one skin and one list of usage keys per row; realm_skins relies on both vectors having
// the same order and length.
RealmRowReader read_skin_row(RealmFile& file, const RealmTable& table,
                             std::vector<RealmSkin>& skins,
                             std::vector<std::vector<std::int64_t>>& file_keys) {
    return [&file, &table, &skins, &file_keys](
               const RealmNode& leaf, const std::vector<std::uint64_t>& keys) -> RealmStatus {
        REALM_TRY(const std::int64_t id_ref, realm_row_value(file, table, leaf, "ID"));
        // The ids are fixed-size bytes, not integers or strings, so only the node header is read
        // here and each row slices its own 16 bytes.
        REALM_TRY(const RealmNode ids, realm_node_header(file, id_ref));
        REALM_TRY(const Views names, string_column(file, table, leaf, "Name"));
        REALM_TRY(const Views creators, string_column(file, table, leaf, "Creator"));
        REALM_TRY(const Views hashes, string_column(file, table, leaf, "Hash"));
        REALM_TRY(const IntColumn protect, int_column(file, table, leaf, "Protected"));
        REALM_TRY(const IntColumn pending, int_column(file, table, leaf, "DeletePending"));
        REALM_TRY(const IntColumn files, int_column(file, table, leaf, "Files"));
        // Driven by the row keys, so a skin whose name, creator or hash is missing is still
        // listed, with empty text.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Ids lie in blocks of 129 bytes: one leading byte, then eight ids of 16 bytes. Row 9
            // starts at 1 * 129 + 1 + 1 * 16 = 146 and ends before 162.
            const std::uint64_t at = (i / 8) * 129 + 1 + (i % 8) * 16;
            REALM_TRY(const std::string_view id, realm_payload_slice(file, ids, at, at + 16));
            RealmSkin skin;
            skin.id = realm_uuid_text(id);
            skin.name = text_or_empty(names, i);
            skin.creator = text_or_empty(creators, i);
            skin.hash = text_or_empty(hashes, i);
            skin.is_protected = protect.flag(i);
            skin.delete_pending = pending.flag(i);
            // The skin goes in before its file list is read. A failure in between leaves the two
            // vectors uneven, which does no harm because realm_skins then returns neither.
            skins.push_back(std::move(skin));
            REALM_CHECK(files.has(i));
            std::vector<std::int64_t> usage;
            REALM_TRY(const RealmOk ok, realm_collect_refs(file, files.at(i), 0, usage));
            (void)ok;
            file_keys.push_back(std::move(usage));
        }
        return RealmOk{};
    };
}

// Maps each wanted usage key to its file's key and name. A row it skips is absent from the map,
// and realm_named_files counts it as missing.
RealmRowReader read_named_file_row(RealmFile& file, const RealmTable& table,
                                   const WantedKeys& wanted, UsageMap& found) {
    return [&file, &table, &wanted, &found](const RealmNode& leaf,
                                            const std::vector<std::uint64_t>& keys) -> RealmStatus {
        if (!any_key_wanted(keys, wanted)) return RealmOk{};
        REALM_TRY(const IntColumn links, int_column(file, table, leaf, "File"));
        REALM_TRY(const Views names, string_column(file, table, leaf, "Filename"));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Tests the bounds of both columns before at() and names[i] are used, and skips a row
            // that lacks either value instead of failing.
            if (!wanted.count(keys[i]) || !links.has(i) || i >= names.size() || !names[i]) {
                continue;
            }
            const std::int64_t link = links.at(i);
            if (link <= 0) continue;
            // Stores the link less one, so the key can be looked up directly among the keys of the
            // file table.
            found.insert_or_assign(keys[i], std::make_pair(static_cast<std::uint64_t>(link - 1),
                                                           realm_text(*names[i])));
        }
        return RealmOk{};
    };
}

RealmRowReader read_file_row(RealmFile& file, const RealmTable& table, const WantedKeys& wanted,
                             FileHashMap& found) {
    return [&file, &table, &wanted, &found](const RealmNode& leaf,
                                            const std::vector<std::uint64_t>& keys) -> RealmStatus {
        if (!any_key_wanted(keys, wanted)) return RealmOk{};
        REALM_TRY(const Views hashes, string_column(file, table, leaf, "Hash"));
        for (std::size_t i = 0; i < keys.size() && i < hashes.size(); ++i) {
            if (!wanted.count(keys[i]) || !hashes[i]) continue;
            const std::string_view hash = *hashes[i];
            // Only 64 hex digits pass, lower-cased on storing; a file with any other hash is left
            // out and ends up in the missing count.
            if (hash.size() != 64) continue;
            bool hex = true;
            for (char c : hash) hex = hex && is_hex_digit(c);
            if (hex) found.insert_or_assign(keys[i], ascii_lower(hash));
        }
        return RealmOk{};
    };
}

}  // namespace osu::realm

/*
 * Finds a table by name in a realm file and visits its rows leaf by leaf. realm_open_group must
 * come first: it reads the table names and refs that realm_open_table searches, and the table's
 * root ref is then what a caller gives realm_walk_clusters. The walk rebuilds the object keys of
 * each leaf and calls the reader, which can use realm_row_value to get from a column name to that
 * leaf's values. The walk counts its keys in the RealmFile it is given, so that object carries
 * state between calls.
 */
#include "osu/realm/realm_tables.h"

#include "osu/realm/realm_strings.h"
#include "osu/realm/realm_try.h"

namespace osu::realm {
namespace {

// Goes from the highest byte down, so the result does not depend on the machine's byte order:
// bytes 10 01 and six zeros give 0x0110. The caller must make sure that eight bytes follow at.
std::uint64_t u64_le(std::string_view bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

}  // namespace

RealmResult<RealmGroup> realm_open_group(std::string_view bytes) {
    REALM_CHECK(bytes.size() >= 24 && bytes.substr(16, 4) == "T-DB");
    // The header holds two top refs, at bytes 0 and 8, and the low bit of byte 23 tells which one
    // is current.
    const bool second = (static_cast<unsigned char>(bytes[23]) & 1) != 0;
    const auto top_ref = static_cast<std::int64_t>(u64_le(bytes, second ? 8 : 0));
    RealmGroup group{RealmFile(bytes), {}, {}};
    RealmFile& file = group.file;
    REALM_TRY(const RealmNode top, realm_node_header(file, top_ref));
    REALM_TRY(const std::int64_t names_ref, realm_array_get(file, top, 0, false));
    REALM_TRY(group.table_names, realm_read_strings(file, names_ref));
    REALM_TRY(const std::int64_t refs_ref, realm_array_get(file, top, 1, false));
    REALM_TRY(group.table_refs, realm_read_ints(file, refs_ref, false));
    return group;
}

RealmResult<RealmTable> realm_open_table(RealmGroup& group, std::string_view name) {
    RealmFile& file = group.file;
    std::size_t index = 0;
    // A table's place among the names is also its place in table_refs. Null names are stepped over
    // but still count.
    while (index < group.table_names.size() &&
           !(group.table_names[index] && *group.table_names[index] == name)) {
        ++index;
    }
    // With no match the loop leaves index at the size of the names, which fails here.
    REALM_CHECK(index < group.table_names.size() && index < group.table_refs.size());
    REALM_TRY(const RealmNode top, realm_node_header(file, group.table_refs[index]));
    REALM_TRY(const std::int64_t columns_ref, realm_array_get(file, top, 0, false));
    REALM_TRY(const RealmNode columns_node, realm_node_header(file, columns_ref));
    REALM_TRY(const std::int64_t names_ref, realm_array_get(file, columns_node, 1, false));
    REALM_TRY(const auto names, realm_read_strings(file, names_ref));
    REALM_TRY(const std::int64_t keys_ref, realm_array_get(file, columns_node, 5, false));
    REALM_TRY(const auto keys, realm_read_ints(file, keys_ref, false));
    // Keys beyond the named columns are ignored, but each name needs a key, as the loop below
    // indexes both by j.
    REALM_CHECK(names.size() <= keys.size());

    RealmTable table;
    for (std::size_t j = 0; j < names.size(); ++j) {
        if (names[j]) {
            // The low 16 bits of a column key are its index in the leaf. One is added because slot
            // 0 of a leaf describes its row keys: key 0x20003 gives index 3 and slot 4.
            table.columns[*names[j]] = (static_cast<std::uint64_t>(keys[j]) & 0xFFFF) + 1;
        }
    }
    REALM_TRY(table.root, realm_array_get(file, top, 2, false));
    return table;
}

// Keys are stored relative to the parent, so key_offset sums the offsets on the way down and a
// leaf adds its own part. The depth limit also ends a walk through refs that form a loop.
RealmStatus realm_walk_clusters(RealmFile& file, std::int64_t ref, std::uint64_t key_offset,
                                int depth, const RealmRowReader& reader) {
    REALM_CHECK(depth <= kRealmMaxClusterDepth);
    REALM_TRY(const RealmNode node, realm_node_header(file, ref));

    if (node.inner) {
        REALM_CHECK(node.count >= 3);
        REALM_TRY(const std::int64_t e0, realm_array_get(file, node, 0, false));
        REALM_TRY(const std::int64_t e1, realm_array_get(file, node, 1, false));
        // Slot 1 holds a tagged number 2n + 1, and this turns it into a shift of 8n bits: 3 * 4 =
        // 12, cleared to 8, so child 2 starts at 2 << 8 = 512.
        const std::uint64_t shift = (static_cast<std::uint64_t>(e1) * 4) & ~std::uint64_t{7};
        // A shift of 64 or more would be undefined; a negative e1 turns into a huge value and
        // fails here too.
        REALM_CHECK(shift <= kRealmMaxKeyShift);
        std::vector<std::int64_t> offsets;
        if (e0 != 0) {
            REALM_TRY(offsets, realm_read_ints(file, e0, true));
        }
        // Children start at slot 3. Stored offsets, when slot 0 has them, replace the computed
        // ones and must cover every child.
        for (std::uint64_t i = 0; i + 3 < node.count; ++i) {
            std::uint64_t child_offset = i << shift;  // wraps modulo 2^64, as keys do
            if (e0 != 0) {
                REALM_CHECK(i < offsets.size());
                child_offset = static_cast<std::uint64_t>(offsets[i]);
            }
            REALM_TRY(const std::int64_t child, realm_array_get(file, node, i + 3, false));
            REALM_TRY(const RealmOk ok, realm_walk_clusters(file, child, key_offset + child_offset,
                                                            depth + 1, reader));
            (void)ok;
        }
        return RealmOk{};
    }

    REALM_TRY(const std::int64_t e0, realm_array_get(file, node, 0, false));
    std::vector<std::uint64_t> keys;
    // An odd slot 0 is a tagged row count and the keys run on without gaps: 7 means 3 rows with
    // keys key_offset + 0 to 2. An even one is the ref of an array of stored keys.
    if (e0 % 2 != 0) {
        const std::int64_t n = e0 < 0 ? 0 : e0 >> 1;
        REALM_CHECK(n <= kRealmMaxLeafRows);
        const auto rows = static_cast<std::uint64_t>(n);
        // The running total of row keys may not pass the file's size in bytes, which bounds the
        // work when a count is damaged or the same leaf is reached many times.
        REALM_CHECK(rows <= file.bytes.size() - file.row_keys);
        file.row_keys += rows;
        keys.reserve(rows);
        for (std::uint64_t k = 0; k < rows; ++k) keys.push_back(key_offset + k);
    } else {
        REALM_TRY(const auto stored, realm_read_ints(file, e0, true));
        REALM_CHECK(stored.size() <= file.bytes.size() - file.row_keys);
        file.row_keys += stored.size();
        keys.reserve(stored.size());
        for (const std::int64_t k : stored)
            keys.push_back(static_cast<std::uint64_t>(k) + key_offset);
    }
    // A failure from the reader ends the whole walk.
    return reader(node, keys);
}

// A column the table does not have is a failure, not an empty value. The slot from
// realm_open_table already allows for the keys in slot 0.
RealmResult<std::int64_t> realm_row_value(const RealmFile& file, const RealmTable& table,
                                          const RealmNode& leaf, std::string_view column) {
    REALM_CHECK(!table.columns.empty());
    const auto it = table.columns.find(std::string(column));
    REALM_CHECK(it != table.columns.end());
    return realm_array_get(file, leaf, it->second, false);
}

std::string realm_uuid_text(std::string_view bytes16) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes16.size() && i < 16; ++i) {
        // The dashes go before bytes 4, 6, 8 and 10, which makes 32 digits and 4 dashes, the 36
        // reserved above.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        const auto b = static_cast<unsigned char>(bytes16[i]);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

}  // namespace osu::realm

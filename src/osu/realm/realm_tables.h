// Named tables of client.realm and the cluster trees that hold their rows: opening the file's
// group, mapping a table's column names to leaf slots, and walking every leaf with the object
// keys of its rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "osu/realm/realm_file.h"

namespace osu::realm {

inline constexpr int kRealmMaxClusterDepth = 16;
inline constexpr std::uint64_t kRealmMaxKeyShift = 48;
// No 24-bit array can hold more rows than this, so a tagged count above it is damage.
inline constexpr std::int64_t kRealmMaxLeafRows = (std::int64_t{1} << 24) - 1;

struct RealmGroup {
    RealmFile file;
    std::vector<std::optional<std::string>> table_names;
    std::vector<std::int64_t> table_refs;
};

struct RealmTable {
    std::unordered_map<std::string, std::uint64_t> columns;  // column name to leaf slot
    std::int64_t root = 0;
};

// Called once per cluster leaf with the leaf and the object keys of its rows, in leaf order.
using RealmRowReader =
    std::function<RealmStatus(const RealmNode& leaf, const std::vector<std::uint64_t>& keys)>;

// The bytes are the caller's and must outlive the group.
RealmResult<RealmGroup> realm_open_group(std::string_view bytes);
RealmResult<RealmTable> realm_open_table(RealmGroup& group, std::string_view name);
RealmStatus realm_walk_clusters(RealmFile& file, std::int64_t ref, std::uint64_t key_offset,
                                int depth, const RealmRowReader& reader);
// The ref of the column's value node in this leaf.
RealmResult<std::int64_t> realm_row_value(const RealmFile& file, const RealmTable& table,
                                          const RealmNode& leaf, std::string_view column);
// 16 bytes as 8-4-4-4-12 lower-case hex digits, in stored byte order. Needs exactly 16 bytes.
std::string realm_uuid_text(std::string_view bytes16);

}  // namespace osu::realm

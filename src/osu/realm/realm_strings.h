// Texts and lists in client.realm: string nodes of the small, medium and big forms, and the
// list B+trees behind list columns (a collection's MD5s, a skin's or set's file usages).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "osu/realm/realm_file.h"

namespace osu::realm {

inline constexpr int kRealmMaxListDepth = 16;

// One string node as raw byte views into the file (nullopt for a null element). The views are
// not yet decoded: realm_text turns one into text.
RealmResult<std::vector<std::optional<std::string_view>>> realm_read_string_views(RealmFile& file,
                                                                                  std::int64_t ref);
// One string node decoded, one optional text per element.
RealmResult<std::vector<std::optional<std::string>>> realm_read_strings(RealmFile& file,
                                                                        std::int64_t ref);
// Stored bytes as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string realm_text(std::string_view raw);

// Appends the non-null texts of the string list rooted at ref (0: empty list). Entries
// appended before a failure stay in out.
RealmStatus realm_collect_strings(RealmFile& file, std::int64_t ref, int depth,
                                  std::vector<std::string>& out);
// Appends every entry of the integer list rooted at ref, as read (signed).
RealmStatus realm_collect_refs(RealmFile& file, std::int64_t ref, int depth,
                               std::vector<std::int64_t>& out);

}  // namespace osu::realm

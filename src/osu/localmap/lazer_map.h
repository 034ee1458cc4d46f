// One map of osu!lazer found by the MD5 of its .osu file: its database row in client.realm
// joined with osu!lazer's file store, where every file of every set lies under its hash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "osu/localmap/osu_head.h"
#include "osu/realm/realm_rows.h"

namespace osu {

namespace fs = std::filesystem;

// <data>/files/<h1>/<h1h2>/<hash>; joins only, never touches the disk.
fs::path lazer_store_path(const fs::path& data_dir, std::string_view hash);

// 64 ASCII hex digits: the only hashes that name a file of the store (anything else in a damaged
// database could lead outside the files folder).
bool is_store_hash(std::string_view hash);

// The store path of the set's file called `name`: the first entry whose file name equals it
// with ASCII case ignored and whose hash names a store file. When that file is missing the
// answer is none; later entries are not tried.
std::optional<fs::path> lazer_set_file(const std::vector<realm::NamedFile>& files,
                                       const fs::path& data_dir, std::string_view name);

// The map with that MD5 in osu!lazer's data folder: a failure text when client.realm cannot be
// read (the system's text) or the database refuses (its one text); none when the map is not
// there, its stored .osu is missing, or that file's MD5 is not the asked one.
framework::Result<std::optional<LocalMapHead>> realm_find_lazer_map(const fs::path& data_dir,
                                                                    std::string_view md5);

}  // namespace osu

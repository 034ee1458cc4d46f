// osu!stable's collection.db: named lists of difficulties, each known by the MD5 of its .osu
// file. Read only, from bytes the caller loaded; a damaged file gives one of two sentences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"

namespace osu {

inline constexpr std::string_view kCollectionDbEndsTooSoon = "collection.db ends too soon";
inline constexpr std::string_view kCollectionDbMalformed = "collection.db is not as osu! writes it";

struct StableCollection {
    std::string name;               // as stored, not trimmed
    std::vector<std::string> md5s;  // 32 lower-case hex digits each, file order, duplicates kept
};

// The collections in file order, or one failure text (no partial result).
framework::Result<std::vector<StableCollection>> read_collection_db(std::string_view bytes);

// One osu! string at *position (advanced past it): 0x00 for the empty text, or 0x0B, a ULEB128
// length of at most 5 bytes and that many bytes of UTF-8.
framework::Result<std::string> read_osu_string(std::string_view bytes, std::uint64_t* position);

}  // namespace osu

/*
 * Decodes the bytes of a collection.db into named lists of MD5 texts. read_collection_db owns a
 * single cursor: it reads the four-byte counts itself and lends the cursor to read_osu_string,
 * which moves it past each string. Lengths are checked before bytes are touched, and the first
 * failure ends the parse and discards what was gathered.
 */
#include "osu/installations/collection_db.h"

#include "osu/text.h"

namespace osu {
namespace {

using framework::fail;

// Assembled from the highest byte down, so the value is little-endian on any host: 01 02 00 00
// gives 513. The caller must have checked that four bytes remain.
std::uint32_t u32_at(std::string_view bytes, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

bool is_md5_text(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

}  // namespace

// Works on a local copy of the position, so a failed read leaves the caller's cursor where it was.
framework::Result<std::string> read_osu_string(std::string_view bytes, std::uint64_t* position) {
    const std::uint64_t size = bytes.size();
    std::uint64_t pos = *position;
    if (pos >= size) return fail(std::string(kCollectionDbMalformed));
    const auto marker = static_cast<unsigned char>(bytes[pos]);
    if (marker == 0x00) {
        *position = pos + 1;
        return std::string();
    }
    if (marker != 0x0B) return fail(std::string(kCollectionDbMalformed));
    ++pos;
    if (pos >= size) return fail(std::string(kCollectionDbEndsTooSoon));

    std::uint64_t length = 0;
    // Seven bits per byte, lowest group first: 96 01 gives 22 + 128 = 150.
    for (int group = 0;; ++group) {
        if (pos >= size) return fail(std::string(kCollectionDbEndsTooSoon));
        const auto b = static_cast<unsigned char>(bytes[pos++]);
        length |= static_cast<std::uint64_t>(b & 0x7F) << (7 * group);
        if ((b & 0x80) == 0) break;
        // A fifth byte that still announces another is refused, which keeps the length within 35
        // bits.
        if (group == 4) return fail(std::string(kCollectionDbMalformed));
    }
    if (size - pos < length) return fail(std::string(kCollectionDbEndsTooSoon));
    std::string text = utf8_lossy(bytes.substr(pos, length));
    *position = pos + length;
    return text;
}

framework::Result<std::vector<StableCollection>> read_collection_db(std::string_view bytes) {
    if (bytes.size() < 8) return fail(std::string(kCollectionDbEndsTooSoon));
    const std::uint32_t count = u32_at(bytes, 4);
    std::uint64_t pos = 8;
    // Grown entry by entry: the counts come from the file and may be anything.
    std::vector<StableCollection> out;
    // A huge count cannot run on: each string takes at least one byte, so the loop fails once the
    // bytes run out.
    for (std::uint32_t c = 0; c < count; ++c) {
        auto name = read_osu_string(bytes, &pos);
        if (!name) return fail(name.error());
        if (bytes.size() - pos < 4) return fail(std::string(kCollectionDbEndsTooSoon));
        const std::uint32_t md5_count = u32_at(bytes, pos);
        pos += 4;
        StableCollection collection{std::move(name.value()), {}};
        for (std::uint32_t m = 0; m < md5_count; ++m) {
            auto md5 = read_osu_string(bytes, &pos);
            if (!md5) return fail(md5.error());
            // An entry that is not 32 hex digits is dropped without failing the file.
            if (is_md5_text(md5.value())) collection.md5s.push_back(ascii_lower(md5.value()));
        }
        out.push_back(std::move(collection));
    }
    return out;
}

}  // namespace osu

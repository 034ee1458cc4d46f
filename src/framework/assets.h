// The pages' files as the program holds them: a table from key ("/hub.html") to the file's
// brotli-compressed bytes, looked up by exact key and decompressed on every read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace framework {

struct AssetEntry {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
};

class AssetTable {
public:
    AssetTable() = default;
    // entries must be sorted by key (byte order) and live as long as the table.
    explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

    std::size_t size() const { return entries_.size(); }
    std::span<const AssetEntry> entries() const { return entries_; }
    // The entry's compressed bytes, or nothing. Case-sensitive; the key keeps its leading "/".
    std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
    // The entry's file bytes, or nothing when the key is absent or the entry does not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

private:
    std::span<const AssetEntry> entries_;
};

// Decompresses brotli data, refusing output beyond max_size. Nothing on damaged data.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> data,
                                                           std::size_t max_size = std::size_t(1) << 30);

// The bytes as a brotli stream of stored (uncompressed) blocks, for an entry the program makes
// at run time: every brotli decoder reads it, and no encoder runs at start-up.
std::vector<std::uint8_t> brotli_stored(std::span<const std::uint8_t> data);

// The content type the custom scheme sends for a key, by its extension.
std::string_view mime_type_for(std::string_view key);

}  // namespace framework

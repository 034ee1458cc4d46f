// The .osk archive as the program writes it: every file stored as it is (no compression), UTF-8
// names, time and date 0, no data descriptors, extra fields or comments, and no ZIP64. The page
// writes the same bytes from a skin it holds (Skins.zipOf), so both sides read one layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace skins {

struct ZipEntry {
    std::string name;  // "/" between folders; no entries for the folders themselves
    std::string data;
};

// The entry counts of the end record are 16 bits wide: past this the counts would wrap and
// the archive would read as another, so the packers refuse such a skin instead.
inline constexpr std::size_t MAX_ZIP_ENTRIES = 65535;

// The ZIP format's CRC-32 (reflected 0xEDB88320, complemented), through zlib.
std::uint32_t zip_crc32(std::string_view data);

// The same layout built one entry at a time, each file's bytes read straight into the archive
// (no copy of its own first): the packers' way, since a skin may be hundreds of megabytes.
class StoredZipBuilder {
  public:
    explicit StoredZipBuilder(std::size_t expected_bytes = 0);
    void add(std::string_view name, std::string_view data);
    // Appends the entry with what `fill` writes at the end of the buffer it is given (it
    // appends and answers false to drop the entry, leaving nothing of it).
    bool add_from(std::string_view name, const std::function<bool(std::string& out)>& fill);
    std::size_t count() const { return names_.size(); }
    std::string finish() &&;

  private:
    std::string out_;
    std::string central_;
    std::vector<std::size_t> names_;
};

// Local headers with names and data in input order, then the central directory, then the end
// record. 22 bytes plus 76, twice the name and the data per entry. The caller keeps the entry
// count within MAX_ZIP_ENTRIES and the sizes within 32 bits.
std::string write_stored_zip(const std::vector<ZipEntry>& entries);

}  // namespace skins

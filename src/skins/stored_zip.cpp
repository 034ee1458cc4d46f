/*
 * Builds a ZIP in one string, with a second string for the central directory growing beside it.
 * Each entry writes its local header with a blank CRC and sizes, lets the caller append the data,
 * then fills in the blanks and records the entry in the directory. finish() joins the two strings
 * and adds the end record, so it comes last and uses the builder up.
 */
#include "skins/stored_zip.h"

#include <zlib.h>

#include "platform/memory_hints.h"

#include <algorithm>
#include <limits>

namespace skins {

namespace {

// ZIP numbers are little-endian, low byte first: 0x0800 is written as 00 08.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so the signature 0x04034B50 comes out as the bytes 50 4B 03 04, "PK" and two
// more.
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

constexpr std::uint32_t VERSION = 20;
// Bit 11 of the entry flags: the name is UTF-8. Both headers of an entry must carry it.
constexpr std::uint32_t UTF8_NAMES = 0x0800;

}  // namespace

std::uint32_t zip_crc32(std::string_view data) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes the length as 32 bits a call.
    constexpr std::size_t step = std::numeric_limits<uInt>::max();
    for (std::size_t at = 0; at < data.size(); at += step) {
        const std::size_t n = std::min(step, data.size() - at);
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

StoredZipBuilder::StoredZipBuilder(std::size_t expected_bytes) {
    // Reserved before the hint, so that the hint covers the memory the archive will fill.
    out_.reserve(expected_bytes);
    // Filling tens of megabytes of fresh memory one small page at a time costs more than the
    // reads that fill it.
    if (expected_bytes >= (8u << 20)) platform::advise_large_pages(out_.data(), out_.capacity());
}

void StoredZipBuilder::add(std::string_view name, std::string_view data) {
    add_from(name, [data](std::string& out) {
        out.append(data);
        return true;
    });
}

bool StoredZipBuilder::add_from(std::string_view name,
                                const std::function<bool(std::string& out)>& fill) {
    // Where this entry's local header starts: the point to cut back to if `fill` refuses, and the
    // position the central directory records.
    const auto offset = out_.size();
    const auto name_len = static_cast<std::uint32_t>(name.size());
    put32(out_, 0x04034B50);
    put16(out_, VERSION);
    put16(out_, UTF8_NAMES);
    put16(out_, 0);  // stored
    put16(out_, 0);  // time
    put16(out_, 0);  // date
    put32(out_, 0);  // CRC, sizes: below, once the data is in
    put32(out_, 0);
    put32(out_, 0);
    put16(out_, name_len);
    put16(out_, 0);
    out_ += name;
    const auto data_at = out_.size();
    if (!fill(out_)) {
        // Neither central_ nor names_ has been touched yet, so cutting out_ back removes the whole
        // entry, header included.
        out_.resize(offset);
        return false;
    }
    // Taken only after `fill`, since appending may move the buffer.
    const std::string_view data(out_.data() + data_at, out_.size() - data_at);
    const auto crc = zip_crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    std::string fields;
    put32(fields, crc);
    put32(fields, size);
    put32(fields, size);
    // The CRC follows a 4-byte signature and five 2-byte fields, hence 14. Twelve bytes replace
    // twelve, so the name and data stay where they are.
    out_.replace(offset + 14, 12, fields);

    put32(central_, 0x02014B50);
    put16(central_, VERSION);  // made by: MS-DOS attributes
    put16(central_, VERSION);
    put16(central_, UTF8_NAMES);
    put16(central_, 0);
    put16(central_, 0);
    put16(central_, 0);
    // The same 12 bytes as in the local header, so the two can't disagree. Both sizes are equal
    // because nothing is compressed.
    central_ += fields;
    put16(central_, name_len);
    put16(central_, 0);  // extra
    put16(central_, 0);  // comment
    put16(central_, 0);  // disk
    put16(central_, 0);  // internal attributes
    put32(central_, 0);  // external attributes
    put32(central_, static_cast<std::uint32_t>(offset));
    central_ += name;
    // One element per kept entry; the number of elements is what count() and the end record use.
    names_.push_back(name.size());
    return true;
}

std::string StoredZipBuilder::finish() && {
    // Taken before the directory is appended, while the buffer's end is still where the directory
    // begins.
    const auto central_offset = static_cast<std::uint32_t>(out_.size());
    out_ += central_;
    put32(out_, 0x06054B50);
    put16(out_, 0);
    put16(out_, 0);
    // Entries on this disk, then entries in all: the same number, as the archive is in one part.
    put16(out_, static_cast<std::uint32_t>(names_.size()));
    put16(out_, static_cast<std::uint32_t>(names_.size()));
    put32(out_, static_cast<std::uint32_t>(central_.size()));
    put32(out_, central_offset);
    put16(out_, 0);
    return std::move(out_);
}

std::string write_stored_zip(const std::vector<ZipEntry>& entries) {
    std::size_t total = 22;
    for (const auto& e : entries) total += 76 + 2 * e.name.size() + e.data.size();
    StoredZipBuilder zip(total);
    for (const auto& e : entries) zip.add(e.name, e.data);
    return std::move(zip).finish();
}

}  // namespace skins

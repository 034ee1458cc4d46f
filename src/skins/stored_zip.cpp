#include "skins/stored_zip.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace skins {

namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

constexpr std::uint32_t VERSION = 20;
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

std::string write_stored_zip(const std::vector<ZipEntry>& entries) {
    std::size_t total = 22;
    std::size_t names = 0;
    for (const auto& e : entries) {
        total += 76 + 2 * e.name.size() + e.data.size();
        names += e.name.size();
    }
    std::string out;
    out.reserve(total);
    std::string central;
    central.reserve(46 * entries.size() + names);
    for (const auto& e : entries) {
        const auto crc = zip_crc32(e.data);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        const auto name_len = static_cast<std::uint32_t>(e.name.size());
        const auto offset = static_cast<std::uint32_t>(out.size());
        put32(out, 0x04034B50);
        put16(out, VERSION);
        put16(out, UTF8_NAMES);
        put16(out, 0);  // stored
        put16(out, 0);  // time
        put16(out, 0);  // date
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, name_len);
        put16(out, 0);
        out += e.name;
        out += e.data;

        put32(central, 0x02014B50);
        put16(central, VERSION);  // made by: MS-DOS attributes
        put16(central, VERSION);
        put16(central, UTF8_NAMES);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, name_len);
        put16(central, 0);  // extra
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, offset);
        central += e.name;
    }
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

}  // namespace skins

/*
 * Decodes nodes straight from the file's bytes. A header is read first and proves that the node's
 * payload lies inside the file; element and slice reads then only have to check their index or
 * range against that node. Counters in RealmFile grow across reads and bound the work spent on one
 * file.
 */
#include "osu/realm/realm_file.h"

#include "osu/realm/realm_try.h"

namespace osu::realm {

std::string realm_error() { return std::string(kRealmFailure); }

bool RealmFile::take_elements(std::uint64_t n) {
    // Compares with what is left instead of adding first, so a huge n cannot overflow. With 100
    // bytes and 90 taken, asking for 11 fails and leaves the count at 90.
    if (n > bytes.size() - elements) return false;
    elements += n;
    return true;
}

std::uint64_t realm_payload_size(const RealmNode& node) {
    switch (node.width_type) {
        case 0:
            // Width is in bits here, rounded up to whole bytes: 5 elements of 4 bits are 20 bits,
            // so 3 bytes.
            return (node.count * node.width + 7) / 8;
        case 1:
            return node.count * node.width;
        default:
            return node.count;
    }
}

RealmResult<RealmNode> realm_node_header(RealmFile& file, std::int64_t ref) {
    const std::uint64_t size = file.bytes.size();
    // A ref is a byte offset that must be positive and a multiple of 8; checking the sign first
    // makes the cast below lossless.
    REALM_CHECK(ref > 0 && ref % 8 == 0);
    const auto at = static_cast<std::uint64_t>(ref);
    // The size test comes first because size - 8 would wrap around for a shorter file.
    REALM_CHECK(size >= 8 && at <= size - 8);
    // Counts repeated reads of the same node too, so refs that form a loop run into the limit
    // instead of going on forever.
    ++file.visits;
    REALM_CHECK(file.visits <= kRealmVisitLimit);

    const auto* p = reinterpret_cast<const unsigned char*>(file.bytes.data()) + at;
    const unsigned char flags = p[4];
    RealmNode node;
    node.payload = at + 8;
    // The count is three bytes, highest first: 0, 1, 2 gives 258.
    node.count = (std::uint64_t{p[5]} << 16) | (std::uint64_t{p[6]} << 8) | p[7];
    node.inner = (flags & 0x80) != 0;
    node.has_refs = (flags & 0x40) != 0;
    node.context = (flags & 0x20) != 0;
    node.width_type = static_cast<std::uint8_t>((flags >> 3) & 3);
    // The low three bits code the width as 0, 1, 2, 4, 8, 16, 32 or 64: code 3 gives 8 >> 1 = 4,
    // and code 0 gives 1 >> 1 = 0.
    node.width = (std::uint64_t{1} << (flags & 7)) >> 1;
    REALM_CHECK(node.width_type != 3);
    // count < 2^24 and width <= 64, so the size cannot overflow.
    REALM_CHECK(realm_payload_size(node) <= size - node.payload);
    return node;
}

// Elements narrower than 8 bits are read as non-negative whatever is_unsigned says; it matters for
// 8, 16 and 32 bits, where a byte 0xFF is 255 or -1.
std::int64_t realm_element(const RealmFile& file, const RealmNode& node, std::uint64_t i,
                           bool is_unsigned) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.bytes.data()) + node.payload;
    auto little = [&](std::uint64_t at, int n) {
        std::uint64_t v = 0;
        for (int k = n - 1; k >= 0; --k) v = (v << 8) | p[at + k];
        return v;
    };
    switch (node.width) {
        case 0:
            return 0;
        case 1:
            return (p[i / 8] >> (i % 8)) & 1;
        case 2:
            return (p[i / 4] >> (2 * (i % 4))) & 3;
        case 4:
            return (p[i / 2] >> (4 * (i % 2))) & 15;
        case 8:
            return is_unsigned ? std::int64_t{p[i]} : std::int64_t{static_cast<std::int8_t>(p[i])};
        case 16: {
            const auto v = static_cast<std::uint16_t>(little(2 * i, 2));
            return is_unsigned ? std::int64_t{v} : std::int64_t{static_cast<std::int16_t>(v)};
        }
        case 32: {
            const auto v = static_cast<std::uint32_t>(little(4 * i, 4));
            return is_unsigned ? std::int64_t{v} : std::int64_t{static_cast<std::int32_t>(v)};
        }
        default:
            return static_cast<std::int64_t>(little(8 * i, 8));
    }
}

RealmResult<std::int64_t> realm_array_get(const RealmFile& file, const RealmNode& node,
                                          std::uint64_t index, bool is_unsigned) {
    REALM_CHECK(index < node.count && node.width_type == 0);
    return realm_element(file, node, index, is_unsigned);
}

RealmResult<std::vector<std::int64_t>> realm_read_ints(RealmFile& file, std::int64_t ref,
                                                       bool is_unsigned) {
    REALM_TRY(const RealmNode node, realm_node_header(file, ref));
    // Comes before the type check, so an empty node of any accepted width type is an empty list.
    if (node.count == 0) return std::vector<std::int64_t>{};
    REALM_CHECK(node.width_type == 0);
    // Spends the budget before reserving memory for the count the header claims.
    REALM_CHECK(file.take_elements(node.count));
    std::vector<std::int64_t> out;
    out.reserve(node.count);
    for (std::uint64_t i = 0; i < node.count; ++i) {
        out.push_back(realm_element(file, node, i, is_unsigned));
    }
    return out;
}

RealmResult<std::string_view> realm_payload_slice(const RealmFile& file, const RealmNode& node,
                                                  std::uint64_t start, std::uint64_t end) {
    // Without start <= end the length below would wrap. The view points into the caller's bytes
    // and lives only as long as they do.
    REALM_CHECK(start <= end && end <= realm_payload_size(node));
    return file.bytes.substr(node.payload + start, end - start);
}

}  // namespace osu::realm

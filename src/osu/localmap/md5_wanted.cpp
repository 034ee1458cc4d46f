#include "osu/localmap/md5_wanted.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace osu {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// The high bit of each byte set where the byte lies in [lo, hi]; every byte must be below 0x80,
// so no sum carries into the next byte.
constexpr std::uint64_t bytes_in(std::uint64_t x, std::uint8_t lo, std::uint8_t hi) {
    const std::uint64_t at_least_lo = x + (0x80 - lo) * kOnes;
    const std::uint64_t above_hi = x + (0x7F - hi) * kOnes;
    return at_least_lo & ~above_hi & kHigh;
}

// Eight hex digits, the first the most significant, read a word at a time: a large library
// parses one stored MD5 per row. False when one byte is not a digit the case allows.
bool parse_eight(const char* digits, bool upper_too, std::uint32_t& out) {
    std::uint64_t x;
    std::memcpy(&x, digits, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    if (x & kHigh) return false;
    const std::uint64_t digit = bytes_in(x, '0', '9');
    const std::uint64_t letter = bytes_in(upper_too ? x | (0x20 * kOnes) : x, 'a', 'f');
    if ((digit | letter) != kHigh) return false;
    // The low nibble holds a digit's value, or a letter's value less 9.
    std::uint64_t n = (x & (0x0F * kOnes)) + (letter >> 7) * 9;
    n = (n | (n >> 4)) & 0x00FF00FF00FF00FFull;
    n = (n | (n >> 8)) & 0x0000FFFF0000FFFFull;
    n = (n | (n >> 16)) & 0x00000000FFFFFFFFull;
    out = static_cast<std::uint32_t>(n);
    return true;
}

bool parse_key(std::string_view text, bool upper_too, Md5Wanted::Key& key) {
    if (text.size() != 32) return false;
    std::uint32_t part[4];
    for (int k = 0; k < 4; ++k) {
        if (!parse_eight(text.data() + 8 * k, upper_too, part[k])) return false;
    }
    key.high = (std::uint64_t{part[0]} << 32) | part[1];
    key.low = (std::uint64_t{part[2]} << 32) | part[3];
    return true;
}

}  // namespace

bool Md5Wanted::parse(std::string_view text, Key& key) { return parse_key(text, true, key); }

std::size_t Md5Wanted::home(const Key& key) const {
    // Real digests are uniform in every bit, but wanted lists are not always real digests
    // (hand-made or damaged ones share long prefixes), so both halves are mixed in: keys alike
    // in their first digits must not pile up on one probe run.
    const std::uint64_t h = (key.high ^ (key.low * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h >> 32) & mask_;
}

Md5Wanted::Md5Wanted(std::initializer_list<std::string_view> texts) { build(texts, texts.size()); }
Md5Wanted::Md5Wanted(const std::vector<std::string>& texts) { build(texts, texts.size()); }
Md5Wanted::Md5Wanted(const std::unordered_set<std::string>& texts) {
    build(texts, texts.size());
}

template <class Range>
void Md5Wanted::build(const Range& texts, std::size_t count) {
    if (count == 0) return;
    if (count > (std::size_t{1} << 30)) throw std::length_error("too many wanted MD5s");
    entries_.reserve(count);
    for (const auto& t : texts) {
        Key key;
        if (parse_key(t, false, key)) entries_.push_back(key);
    }
    if (entries_.empty()) return;
    std::size_t capacity = 8;
    while (capacity < 2 * entries_.size()) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    // Inserted in batches like the lookups, for the same cache misses; entries given twice are
    // dropped and the rest close up, keeping the order first given.
    constexpr std::size_t kBatch = 16;
    const std::size_t parsed = entries_.size();
    std::size_t kept = 0;
    for (std::size_t start = 0; start < parsed; start += kBatch) {
        const std::size_t end = std::min(parsed, start + kBatch);
        for (std::size_t i = start; i < end; ++i) prefetch(entries_[i]);
        for (std::size_t i = start; i < end; ++i) {
            const Key key = entries_[i];
            if (insert(key, kept)) entries_[kept++] = key;
        }
    }
    entries_.resize(kept);
}

bool Md5Wanted::insert(const Key& key, std::size_t entry) {
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {
            slot.key = key;
            slot.entry = static_cast<std::uint32_t>(entry + 1);
            return true;
        }
        if (slot.key.high == key.high && slot.key.low == key.low) return false;
    }
}

std::size_t Md5Wanted::find(std::string_view text) const {
    Key key;
    if (entries_.empty() || !parse(text, key)) return npos;
    return find(key);
}

std::size_t Md5Wanted::find(const Key& key) const {
    if (entries_.empty()) return npos;
    for (std::size_t at = home(key);; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return npos;
        if (slot.key.high == key.high && slot.key.low == key.low) return slot.entry - 1;
    }
}

void Md5Wanted::prefetch(const Key& key) const {
    if (entries_.empty()) return;
    const Slot* slot = &slots_[home(key)];
    __builtin_prefetch(slot);
    __builtin_prefetch(reinterpret_cast<const char*>(slot) + sizeof(Slot) - 1);
}

std::string Md5Wanted::text(std::size_t i) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    const Key& key = entries_.at(i);
    std::string out(32, '0');
    for (int k = 0; k < 16; ++k) {
        out[15 - k] = kDigits[(key.high >> (4 * k)) & 0x0F];
        out[31 - k] = kDigits[(key.low >> (4 * k)) & 0x0F];
    }
    return out;
}

}  // namespace osu

// A set of wanted map MD5s that rows can be looked up in without allocating: reading every
// Beatmap row of a large osu!lazer library asks it once per row, so a node and a heap string
// per entry would cost far more than the walk itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace osu {

class Md5Wanted {
  public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // A digest as two numbers: the first 16 hex digits and the last 16.
    struct Key {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
    };

    Md5Wanted() = default;
    // From MD5 texts in lower case. A text that is not 32 lower-case hex digits can never be
    // found, so it takes no entry; a text given twice takes one. Not explicit, so that callers
    // hand in their lists and sets as they are.
    Md5Wanted(std::initializer_list<std::string_view> texts);
    Md5Wanted(const std::vector<std::string>& texts);
    Md5Wanted(const std::unordered_set<std::string>& texts);

    // The number of entries: distinct wanted MD5s, numbered from 0 in the order first given.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // A stored MD5 text, its hex letters of either ASCII case, as a key; false when it is not
    // 32 hex digits.
    static bool parse(std::string_view text, Key& key);

    // The entry of a stored MD5 text (of either case) or key; npos when it is not wanted.
    std::size_t find(std::string_view text) const;
    std::size_t find(const Key& key) const;
    // Starts loading the memory find(key) will read. A large set lives far outside the
    // caches, so a caller with many keys at hand asks for all of them before finding any.
    void prefetch(const Key& key) const;

    // Entry i as 32 lower-case hex digits, the text it was given as.
    std::string text(std::size_t i) const;

  private:
    struct Slot {
        Key key;
        std::uint32_t entry = 0;  // entry + 1; 0 marks an empty slot
    };

    std::size_t home(const Key& key) const;
    template <class Range>
    void build(const Range& texts, std::size_t count);
    bool insert(const Key& key, std::size_t entry);  // false when the key is there already

    std::vector<Key> entries_;
    std::vector<Slot> slots_;  // a power of two, at most half full, so every probe ends
    std::size_t mask_ = 0;
};

}  // namespace osu

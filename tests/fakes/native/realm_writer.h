// Test-only writer of client.realm files: nodes of every width and string form, list and
// cluster trees, named tables, and a builder of osu!lazer's classes that lays them out in the
// forms and widths the real client.realm uses (medium strings for MD5Hash and Filename, big
// strings for 64-digit hashes, UUID blocks, lists of links as integer nodes).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fakes {

// Builds the file in memory by appending nodes. Each writing method returns the offset of its
// node, its ref, which the caller puts into a parent node. Children therefore have to be written
// before their parents, and the top node comes last, when finish() puts its ref into the file
// header. Nothing is checked on the way, so a test can also build odd layouts on purpose.
class RealmWriter {
  public:
    using Strings = std::vector<std::optional<std::string>>;

    // The first 24 bytes are the file header: two 8-byte slots for the top ref, the "T-DB" mark at
    // 16 and the slot selector at 23. The first node thus lands at offset 24, and 0 is free to
    // mean "no node".
    RealmWriter() : bytes_(24, '\0') { std::memcpy(&bytes_[16], "T-DB", 4); }

    // Marks a plain number stored among refs. Nodes start at multiples of 8, so a ref is even,
    // while a tagged number is odd: 0 becomes 1 and 3 becomes 7.
    static std::int64_t tagged(std::int64_t n) { return 2 * n + 1; }

    // Packs the header's flag byte: three flags on top, two bits of width type, three bits of
    // width code. A leaf of refs 16 bits wide has code 5 and gives 0x45. Width type 0 goes with
    // values measured in bits, 1 with slots measured in bytes, and 2 with blobs, whose count is
    // their length in bytes.
    static std::uint8_t flags(bool inner, bool has_refs, bool context, int width_type,
                              int width_code) {
        return static_cast<std::uint8_t>((inner ? 0x80 : 0) | (has_refs ? 0x40 : 0) |
                                         (context ? 0x20 : 0) | ((width_type & 3) << 3) |
                                         (width_code & 7));
    }

    // A node with the given header and payload, placed at the next multiple of 8.
    std::int64_t node(std::uint8_t flag_byte, std::uint32_t count, std::string_view payload) {
        while (bytes_.size() % 8) bytes_.push_back('\0');
        // Taken after the padding, so the ref points at the node's 8-byte header and not at the
        // filler before it.
        const auto ref = static_cast<std::int64_t>(bytes_.size());
        // The count takes three bytes, highest first, unlike the payload values, which are
        // little-endian: 300 is written as 0, 1, 44. It must stay below 2^24, as higher bits are
        // dropped.
        const char header[8] = {'A',
                                'A',
                                'A',
                                'A',
                                static_cast<char>(flag_byte),
                                static_cast<char>((count >> 16) & 0xFF),
                                static_cast<char>((count >> 8) & 0xFF),
                                static_cast<char>(count & 0xFF)};
        bytes_.append(header, 8);
        bytes_.append(payload);
        return ref;
    }

    // Codes 0 to 7 stand for the widths 0, 1, 2, 4, 8, 16, 32 and 64, so 16 gives 5. The width has
    // to be one of these.
    static int width_code(int width) {
        int code = 0;
        while (code < 7 && ((1 << code) >> 1) != width) ++code;
        return code;
    }

    // The smallest width that holds every value: 1, 2 and 4 bits for small non-negative
    // values, else signed bytes of 8, 16, 32 or 64 bits.
    static int fitting_width(const std::vector<std::int64_t>& values) {
        // An empty list, or one of zeros alone, keeps width 0. The values 0, 3 and 9 need 4 bits;
        // adding -1 raises that to 8, because the widths below 8 have no sign.
        int width = 0;
        for (const std::int64_t v : values) {
            int w = 0;
            if (v == 0)
                w = 0;
            else if (v == 1)
                w = 1;
            else if (v >= 0 && v <= 3)
                w = 2;
            else if (v >= 0 && v <= 15)
                w = 4;
            else if (v >= -128 && v <= 127)
                w = 8;
            else if (v >= -32768 && v <= 32767)
                w = 16;
            else if (v >= INT32_MIN && v <= INT32_MAX)
                w = 32;
            else
                w = 64;
            if (w > width) width = w;
        }
        return width;
    }

    // Lays the values out at a fixed width, rounding the payload up to whole bytes. At width 0 it
    // is empty and the count in the header alone tells how many zeros there are.
    static std::string pack(const std::vector<std::int64_t>& values, int width) {
        std::string out((values.size() * width + 7) / 8, '\0');
        for (std::size_t i = 0; i < values.size(); ++i) {
            const auto v = static_cast<std::uint64_t>(values[i]);
            if (width < 8) {
                const std::size_t bit = i * width;
                // Narrow values fill each byte from its low bits up: 1, 2, 3 at width 2 give 1 + 8
                // + 48 = 57. A width of 1, 2 or 4 divides 8, so no value straddles two bytes.
                out[bit / 8] = static_cast<char>(static_cast<unsigned char>(out[bit / 8]) |
                                                 ((v & ((1u << width) - 1)) << (bit % 8)));
            } else {
                // Lowest byte first; a negative number keeps its two's complement form, so -1 at
                // width 8 is 0xFF.
                for (int k = 0; k < width / 8; ++k) {
                    out[i * (width / 8) + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
                }
            }
        }
        return out;
    }

    std::int64_t ints(const std::vector<std::int64_t>& values, bool has_refs = false,
                      bool inner = false, int width = -1) {
        if (width < 0) width = fitting_width(values);
        return node(flags(inner, has_refs, false, 0, width_code(width)),
                    static_cast<std::uint32_t>(values.size()), pack(values, width));
    }
    // Also takes 0 and tagged numbers among the refs. The width follows the largest value, so it
    // grows with the file as refs move further out.
    std::int64_t refs(const std::vector<std::int64_t>& values) { return ints(values, true); }

    // Small form: slots of w bytes, the last byte telling how much of the slot is unused.
    std::int64_t small_strings(const Strings& values, int width = -1) {
        if (width < 0) {
            std::size_t longest = 0;
            for (const auto& v : values) {
                if (v && v->size() > longest) longest = v->size();
            }
            // The slot needs one byte beyond the longest string: 5 characters need 6 bytes and get
            // a slot of 8. A width passed in must leave that byte free too, since the copy below
            // doesn't check it, and the header can name slots of up to 64 bytes.
            width = 1;
            while (static_cast<std::size_t>(width) < longest + 1) width *= 2;
        }
        std::string payload;
        for (const auto& v : values) {
            std::string slot(width, '\0');
            if (!v) {
                // In a slot of 8, a null ends in 8, an empty string in 7 and a 5-character string
                // in 2, so null and empty stay distinct.
                slot.back() = static_cast<char>(width);
            } else {
                std::memcpy(slot.data(), v->data(), v->size());
                slot.back() = static_cast<char>(width - 1 - v->size());
            }
            payload += slot;
        }
        return node(flags(false, false, false, 1, width_code(width)),
                    static_cast<std::uint32_t>(values.size()), payload);
    }

    std::int64_t blob(std::string_view payload) {
        return node(flags(false, false, false, 2, 0), static_cast<std::uint32_t>(payload.size()),
                    payload);
    }

    // Medium form: end offsets, one blob of zero-terminated strings, and a nulls list.
    std::int64_t medium_strings(const Strings& values, bool with_nulls = true) {
        // For "ab", null and "" the blob holds "ab" and three zero bytes, the ends are 3, 4, 5 and
        // the nulls 0, 1, 0. A null still takes its zero byte, so all lists keep one entry per
        // row.
        std::string data;
        std::vector<std::int64_t> ends, nulls;
        for (const auto& v : values) {
            if (v) data += *v;
            data.push_back('\0');
            ends.push_back(static_cast<std::int64_t>(data.size()));
            nulls.push_back(v ? 0 : 1);
        }
        const std::int64_t offsets_ref = ints(ends);
        const std::int64_t blob_ref = blob(data);
        // Without the nulls list the node has two elements, and a null looks the same as an empty
        // string.
        if (!with_nulls) return refs({offsets_ref, blob_ref});
        return refs({offsets_ref, blob_ref, ints(nulls)});
    }

    // Big form: one blob per string, 0 for a null.
    std::int64_t big_strings(const Strings& values) {
        std::vector<std::int64_t> blobs;
        for (const auto& v : values) {
            blobs.push_back(v ? blob(*v + std::string(1, '\0')) : 0);
        }
        // The context flag tells this form from the medium one, whose top node holds refs as well.
        // Refs are written at the full 64 bits whatever their size.
        return node(flags(false, true, true, 0, width_code(64)),
                    static_cast<std::uint32_t>(blobs.size()), pack(blobs, 64));
    }

    // UUIDs in blocks of a null-flag byte and eight 16-byte values, as osu!lazer stores IDs.
    std::int64_t uuids(const std::vector<std::array<std::uint8_t, 16>>& values) {
        std::string payload;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // The zero byte ahead of each block marks none of its values as null. Nine UUIDs take
            // two such bytes and 144 bytes of values, and the header counts all 146 bytes, not the
            // nine values.
            if (i % 8 == 0) payload.push_back('\0');
            payload.append(reinterpret_cast<const char*>(values[i].data()), 16);
        }
        return node(flags(false, false, false, 1, 1), static_cast<std::uint32_t>(payload.size()),
                    payload);
    }

    // An inner node of a list B+tree: children between a leading and a trailing element.
    std::int64_t inner_list(const std::vector<std::int64_t>& children) {
        std::vector<std::int64_t> e{tagged(0)};
        e.insert(e.end(), children.begin(), children.end());
        e.push_back(tagged(static_cast<std::int64_t>(children.size())));
        return ints(e, true, true);
    }

    // A cluster leaf: element 0 the keys (a tagged count or a ref), then the column values.
    std::int64_t cluster_leaf(std::int64_t e0, const std::vector<std::int64_t>& columns) {
        std::vector<std::int64_t> e{e0};
        e.insert(e.end(), columns.begin(), columns.end());
        return refs(e);
    }

    // Elements 0 to 2 hold the key offsets, e1 and a tagged 0, so the children start at element 3.
    // There must be one offset per child, in the same order.
    std::int64_t cluster_inner(std::int64_t key_offsets_ref, std::int64_t e1,
                               const std::vector<std::int64_t>& children) {
        std::vector<std::int64_t> e{key_offsets_ref, e1, tagged(0)};
        e.insert(e.end(), children.begin(), children.end());
        return ints(e, true, true);
    }

    // A table top: element 0 the column list (names at its element 1 in the small form, keys
    // at its element 5), element 2 the root of the cluster tree.
    std::int64_t table(const Strings& column_names, const std::vector<std::int64_t>& keys,
                       std::int64_t root) {
        const std::int64_t names = small_strings(column_names);
        const std::int64_t key_node = ints(keys);
        // The tagged zeros only fill places, so that the names stay at element 1 and the keys at
        // element 5.
        const std::int64_t column_list =
            refs({tagged(0), names, tagged(0), tagged(0), tagged(0), key_node});
        return refs({column_list, tagged(0), root});
    }

    // Column keys shaped like osu!lazer's: type bits above, the column index in the low 16.
    static std::vector<std::int64_t> column_keys(std::size_t n) {
        std::vector<std::int64_t> keys;
        // Column 2 gets 0x40002. The index is also the column's place in a leaf after element 0,
        // so names, keys and leaf columns have to keep the same order.
        for (std::size_t j = 0; j < n; ++j) keys.push_back(0x40000 | static_cast<std::int64_t>(j));
        return keys;
    }

    std::int64_t group_top(const Strings& table_names,
                           const std::vector<std::int64_t>& table_refs) {
        // Slots are fixed at 32 bytes, so a table name can have 31 characters at most. Names and
        // refs are matched by position.
        const std::int64_t names = small_strings(table_names, 32);
        const std::int64_t refs_node = refs(table_refs);
        return refs({names, refs_node, tagged(0)});
    }

    // The finished file with the top ref in header slot 0 or 1.
    std::string finish(std::int64_t top, bool second_slot = false) {
        // Works on a copy, so the writer can go on or finish again with another top.
        std::string out = bytes_;
        for (int k = 0; k < 8; ++k) {
            // The ref goes lowest byte first into bytes 0 to 7 or 8 to 15. Byte 23 names the slot
            // in use, and the other slot stays zero.
            out[(second_slot ? 8 : 0) + k] =
                static_cast<char>((static_cast<std::uint64_t>(top) >> (8 * k)) & 0xFF);
        }
        out[23] = second_slot ? 1 : 0;
        while (out.size() % 8) out.push_back('\0');
        return out;
    }

    std::string& bytes() { return bytes_; }

  private:
    std::string bytes_;
};

// osu!lazer's classes, written the way the real client.realm holds them. Links are stored as
// target key + 1, lists of links as the target keys themselves.
struct LazerDb {
    struct Beatmap {
        std::optional<std::string> md5;
        std::optional<std::string> hash;
        // The set's index in sets plus 1, so the first set is 1 and 0 means no set.
        std::int64_t set_link = 0;
        std::optional<std::int64_t> online_id;
    };
    struct BeatmapSet {
        // Indexes into usages as they are, without the plus 1 that single links carry.
        std::vector<std::int64_t> files;
        std::int64_t online_id = -1;
        std::int64_t delete_pending = 0;
    };
    struct Collection {
        std::optional<std::string> name;
        // An empty vector is written as a list without strings, whereas nullopt leaves 0 where the
        // list's ref would be.
        std::optional<std::vector<std::optional<std::string>>> md5s;  // nullopt: no list
    };
    struct Skin {
        std::array<std::uint8_t, 16> id{};
        std::optional<std::string> name, creator, hash;
        std::int64_t is_protected = 0, delete_pending = 0;
        std::vector<std::int64_t> files;
    };
    struct Usage {
        // Index in LazerDb::files plus 1: the first file is 1, and 0 is no link.
        std::int64_t file_link = 0;
        std::optional<std::string> filename;
    };

    std::vector<Beatmap> beatmaps;
    std::vector<BeatmapSet> sets;
    std::optional<std::vector<Collection>> collections = std::vector<Collection>{};
    std::vector<Skin> skins;
    // As with collections, nullopt leaves the whole table out of the file, while an empty vector
    // writes the table without rows.
    std::optional<std::vector<Usage>> usages = std::vector<Usage>{};
    std::vector<std::optional<std::string>> files;  // File.Hash per row
    bool with_beatmap_table = true;
    bool extra_beatmap_columns = false;  // the real file's other Beatmap columns, for size
    // Lower it to get a cluster tree with an inner node from few rows. It must be at least 1, or
    // tree() would never move on to the next leaf.
    std::size_t rows_per_leaf = 256;

    // Writes the tables one after another into a fresh writer, noting each name with its ref, and
    // closes with the group top over both lists. The object isn't changed, so a test can alter a
    // row and build again.
    std::string build() const {
        RealmWriter w;
        RealmWriter::Strings names;
        std::vector<std::int64_t> tables;
        auto add = [&](const std::string& name, std::int64_t ref) {
            names.emplace_back(name);
            tables.push_back(ref);
        };
        if (with_beatmap_table) add("class_Beatmap", beatmap_table(w));
        add("class_BeatmapSet", set_table(w));
        if (collections) add("class_BeatmapCollection", collection_table(w));
        add("class_Skin", skin_table(w));
        if (usages) add("class_RealmNamedFileUsage", usage_table(w));
        add("class_File", file_table(w));
        return w.finish(w.group_top(names, tables));
    }

    // The rows [0, n) cut into leaves of rows_per_leaf under one inner node when more than one.
    template <class Leaf>
    std::int64_t tree(RealmWriter& w, std::size_t n, const Leaf& leaf) const {
        std::vector<std::int64_t> leaves, offsets;
        // 600 rows at 256 per leaf give leaves starting at 0, 256 and 512, the last with 88 rows.
        // With no rows the leaves.empty() test still lets one pass through, so the table gets an
        // empty leaf as its root.
        for (std::size_t start = 0; start < n || leaves.empty(); start += rows_per_leaf) {
            const std::size_t end = std::min(n, start + rows_per_leaf);
            offsets.push_back(static_cast<std::int64_t>(start));
            leaves.push_back(leaf(start, end));
            if (n == 0) break;
        }
        if (leaves.size() == 1) return leaves.front();
        return w.cluster_inner(w.ints(offsets), RealmWriter::tagged(0), leaves);
    }

    // The tagged row count of a leaf, in place of a list of keys. Rows 512 to 600 give 88, stored
    // as 177; where the leaf starts is told by the inner node's offsets.
    static std::int64_t rows_e0(std::size_t start, std::size_t end) {
        return RealmWriter::tagged(static_cast<std::int64_t>(end - start));
    }

    std::int64_t beatmap_table(RealmWriter& w) const {
        RealmWriter::Strings cols{"MD5Hash", "Hash", "BeatmapSet", "OnlineID"};
        if (extra_beatmap_columns) {
            for (const char* c : {"ID",
                                  "DifficultyName",
                                  "Ruleset",
                                  "Difficulty",
                                  "Metadata",
                                  "Status",
                                  "Length",
                                  "BPM",
                                  "StarRating",
                                  "Hidden",
                                  "AudioLeadIn",
                                  "StackLeniency",
                                  "SpecialStyle",
                                  "LetterboxInBreaks",
                                  "WidescreenStoryboard",
                                  "EpilepsyWarning",
                                  "SamplesMatchPlaybackRate",
                                  "DistanceSpacing",
                                  "BeatDivisor",
                                  "GridSize",
                                  "TimelineZoom",
                                  "CountdownOffset"}) {
                cols.emplace_back(c);
            }
        }
        // Each call of the lambda writes one leaf: it gathers rows s to e column by column, writes
        // a node per column and joins their refs in the order of cols.
        const std::int64_t root = tree(w, beatmaps.size(), [&](std::size_t s, std::size_t e) {
            RealmWriter::Strings md5, hash, diff;
            std::vector<std::int64_t> set, id, small, big;
            std::vector<std::array<std::uint8_t, 16>> uuid;
            for (std::size_t i = s; i < e; ++i) {
                md5.push_back(beatmaps[i].md5);
                hash.push_back(beatmaps[i].hash);
                set.push_back(beatmaps[i].set_link);
                id.push_back(beatmaps[i].online_id.value_or(0));
                diff.emplace_back("Insane " + std::to_string(i));
                small.push_back(static_cast<std::int64_t>(i % 4));
                big.push_back(static_cast<std::int64_t>(90'000 + i));
                std::array<std::uint8_t, 16> u{};
                // Values come from the row number alone, so every build gives the same bytes. Row
                // 1 gets 31, 32 and so on, wrapping at 256.
                for (int k = 0; k < 16; ++k) u[k] = static_cast<std::uint8_t>(i * 31 + k);
                uuid.push_back(u);
            }
            std::vector<std::int64_t> slots{w.medium_strings(md5), w.big_strings(hash),
                                            w.ints(set)};
            // OnlineID rows without a value are written past the array's end.
            std::vector<std::int64_t> ids;
            // Stops at the first row without an id, which leaves the array shorter than the leaf:
            // ids 5, 6 and none give two elements for three rows.
            for (std::size_t i = s; i < e && beatmaps[i].online_id; ++i) ids.push_back(id[i - s]);
            slots.push_back(w.ints(ids));
            if (extra_beatmap_columns) {
                slots.push_back(w.uuids(uuid));
                slots.push_back(w.medium_strings(diff));
                // Together with the UUIDs and difficulty names these 20 make up the 22 extra names
                // above; a name added there needs a slot here. Even places take the 32-bit values,
                // odd ones the values 0 to 3.
                for (int k = 0; k < 20; ++k) slots.push_back(w.ints(k % 2 ? small : big));
            }
            return w.cluster_leaf(rows_e0(s, e), slots);
        });
        return w.table(cols, RealmWriter::column_keys(cols.size()), root);
    }

    std::int64_t set_table(RealmWriter& w) const {
        const std::int64_t root = tree(w, sets.size(), [&](std::size_t s, std::size_t e) {
            std::vector<std::int64_t> lists, ids, pending;
            for (std::size_t i = s; i < e; ++i) {
                // A set without files gets 0 and no list node at all.
                lists.push_back(sets[i].files.empty() ? 0 : w.ints(sets[i].files));
                ids.push_back(sets[i].online_id);
                pending.push_back(sets[i].delete_pending);
            }
            return w.cluster_leaf(rows_e0(s, e), {w.refs(lists), w.ints(ids), w.ints(pending)});
        });
        return w.table({"Files", "OnlineID", "DeletePending"}, RealmWriter::column_keys(3), root);
    }

    std::int64_t collection_table(RealmWriter& w) const {
        // build() calls this only when collections has a value; the same holds for usages in
        // usage_table.
        const auto& rows = *collections;
        const std::int64_t root = tree(w, rows.size(), [&](std::size_t s, std::size_t e) {
            RealmWriter::Strings names;
            std::vector<std::int64_t> lists;
            for (std::size_t i = s; i < e; ++i) {
                names.push_back(rows[i].name);
                lists.push_back(rows[i].md5s ? w.medium_strings(*rows[i].md5s) : 0);
            }
            return w.cluster_leaf(rows_e0(s, e), {w.medium_strings(names), w.refs(lists)});
        });
        return w.table({"Name", "BeatmapMD5Hashes"}, RealmWriter::column_keys(2), root);
    }

    std::int64_t skin_table(RealmWriter& w) const {
        const std::int64_t root = tree(w, skins.size(), [&](std::size_t s, std::size_t e) {
            RealmWriter::Strings names, creators, hashes;
            std::vector<std::int64_t> prot, pending, lists;
            std::vector<std::array<std::uint8_t, 16>> ids;
            for (std::size_t i = s; i < e; ++i) {
                ids.push_back(skins[i].id);
                names.push_back(skins[i].name);
                creators.push_back(skins[i].creator);
                hashes.push_back(skins[i].hash);
                prot.push_back(skins[i].is_protected);
                pending.push_back(skins[i].delete_pending);
                lists.push_back(skins[i].files.empty() ? 0 : w.ints(skins[i].files));
            }
            // The refs must follow the order of the names passed to table() below, since a reader
            // finds a column by its position.
            return w.cluster_leaf(
                rows_e0(s, e),
                {w.uuids(ids), w.medium_strings(names), w.small_strings(creators),
                 w.small_strings(hashes), w.ints(prot), w.ints(pending), w.refs(lists)});
        });
        return w.table({"ID", "Name", "Creator", "Hash", "Protected", "DeletePending", "Files"},
                       RealmWriter::column_keys(7), root);
    }

    std::int64_t usage_table(RealmWriter& w) const {
        const auto& rows = *usages;
        const std::int64_t root = tree(w, rows.size(), [&](std::size_t s, std::size_t e) {
            RealmWriter::Strings names;
            std::vector<std::int64_t> links;
            for (std::size_t i = s; i < e; ++i) {
                links.push_back(rows[i].file_link);
                names.push_back(rows[i].filename);
            }
            return w.cluster_leaf(rows_e0(s, e), {w.ints(links), w.medium_strings(names)});
        });
        return w.table({"File", "Filename"}, RealmWriter::column_keys(2), root);
    }

    std::int64_t file_table(RealmWriter& w) const {
        const std::int64_t root = tree(w, files.size(), [&](std::size_t s, std::size_t e) {
            // Cuts out just this leaf's rows. A row's place in files is its key, so reordering
            // files breaks the links in usages.
            RealmWriter::Strings hashes(files.begin() + s, files.begin() + e);
            return w.cluster_leaf(rows_e0(s, e), {w.big_strings(hashes)});
        });
        return w.table({"Hash"}, RealmWriter::column_keys(1), root);
    }
};

}  // namespace fakes

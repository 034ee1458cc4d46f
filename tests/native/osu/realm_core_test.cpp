// The byte-level core, strings, lists and cluster trees of the client.realm reader, on nodes
// written byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/native/realm_writer.h"
#include "osu/realm/realm_file.h"
#include "osu/realm/realm_strings.h"
#include "osu/realm/realm_tables.h"

namespace {

using fakes::RealmWriter;
using namespace osu::realm;
using Strings = RealmWriter::Strings;

// Takes ints so that values such as 0xFF need no cast at the call. Zero bytes are kept, whereas a
// plain string literal would end at the first one.
std::string bytes_of(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

TEST(RealmFailure, IsOneTextOfEightyOneBytes) {
    EXPECT_EQ(realm_error(),
              "osu!lazer's skins could not be read (its database is busy or newer): in a moment.");
    EXPECT_EQ(realm_error().size(), 81u);
    // A bare RealmFailure converts to a result of whatever type and carries the same text, so
    // callers need not pass a message along.
    RealmResult<int> failed = RealmFailure{};
    EXPECT_EQ(failed.error(), realm_error());
}

TEST(RealmHeader, ChecksSizeMagicAndPicksTheTopRef) {
    RealmWriter w;
    const std::int64_t top = w.group_top({"a"}, {0});
    // The header is 24 bytes: one ref at byte 0, another at byte 8, the magic at byte 16 and the
    // selecting byte at 23. The two files hold the same group and differ in which slot names it.
    std::string slot0 = w.finish(top, false);
    std::string slot1 = w.finish(top, true);
    // Put a useless ref in the slot that must not be taken.
    slot1[0] = 12;
    // 12 is not a multiple of 8 and is refused as a ref, so a reader that takes the wrong slot
    // fails instead of opening something else.
    slot0[8] = 12;
    EXPECT_TRUE(realm_open_group(slot0));
    EXPECT_TRUE(realm_open_group(slot1));
    std::string bit1_only = slot1;
    bit1_only[23] = 0x03;  // only bit 0 counts
    EXPECT_TRUE(realm_open_group(bit1_only));
    std::string byte2 = slot0;
    // 0x02 has bit 0 clear, so slot 0 is still the one taken although the byte is not zero.
    byte2[23] = 0x02;
    EXPECT_TRUE(realm_open_group(byte2));
    std::string swapped = slot1;
    swapped[23] = 0x00;  // now slot 0, which holds 12
    EXPECT_FALSE(realm_open_group(swapped));

    // One byte short of a full header.
    EXPECT_FALSE(realm_open_group(slot0.substr(0, 23)));
    std::string no_magic = slot0;
    // Byte 17 is the second character of the magic, which starts at byte 16.
    no_magic[17] = 'x';
    EXPECT_FALSE(realm_open_group(no_magic));
    std::string just_header(24, '\0');
    just_header.replace(16, 4, "T-DB");
    EXPECT_FALSE(realm_open_group(just_header));  // top ref 0
}

TEST(RealmNodeHeader, ValidatesRefsAndExtents) {
    RealmWriter w;
    const std::int64_t ints = w.ints({1, 2, 3}, false, false, 8);
    // The writer goes on after finish: bytes is a copy without the empty node, which only the
    // second file has.
    std::string bytes = w.finish(0);
    const std::int64_t last = w.node(RealmWriter::flags(false, false, false, 0, 4), 0, "");
    std::string with_empty_last = w.finish(0);
    // Makes sure that the empty node is a bare 8-byte header at the very end of the file, which is
    // the edge the case below needs.
    ASSERT_EQ(static_cast<std::size_t>(last) + 8, with_empty_last.size());

    struct Case {
        std::string what;
        std::string file;
        std::int64_t ref;
        bool ok;
        // Shows at which point a ref is refused. With 0 it failed before the header was read, with
        // 1 the header was read and counted and its contents were refused.
        std::uint64_t visits_after;
    };
    std::string type3 = bytes;
    // Byte 4 of a node header holds the flags, and width type 3 is not one the reader knows.
    type3[ints + 4] = static_cast<char>(RealmWriter::flags(false, false, false, 3, 4));
    std::string too_long = bytes;
    // Byte 7 is the low byte of the count, so the count goes from 3 to 100 while the payload stays
    // as it was.
    too_long[ints + 7] = 100;  // 100 one-byte elements do not fit
    const Case cases[] = {
        {"ref 0", bytes, 0, false, 0},
        {"unaligned", bytes, 12, false, 0},
        {"negative", bytes, -8, false, 0},
        {"header past the end", bytes, static_cast<std::int64_t>(bytes.size()), false, 0},
        {"good", bytes, ints, true, 1},
        {"count 0 ending the file", with_empty_last, last, true, 1},
        {"width type 3", type3, ints, false, 1},
        {"payload past the end", too_long, ints, false, 1},
    };
    for (const auto& c : cases) {
        RealmFile file(c.file);
        EXPECT_EQ(static_cast<bool>(realm_node_header(file, c.ref)), c.ok) << c.what;
        EXPECT_EQ(file.visits, c.visits_after) << c.what;
    }
    RealmFile file(with_empty_last);
    const RealmNode empty = realm_node_header(file, last).value();
    EXPECT_EQ(empty.count, 0u);
    // The payload offset equals the file size, one past the last byte. That is valid only because
    // a count of 0 reads nothing there.
    EXPECT_EQ(empty.payload, with_empty_last.size());
}

TEST(RealmNodeHeader, FailsFromTheVisitAfterTheLimitOn) {
    RealmWriter w;
    const std::int64_t ref = w.ints({7});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    // The limit itself is still allowed: visits 1 to kRealmVisitLimit succeed, even when they all
    // go to the same node, and the next one fails.
    for (std::uint64_t i = 0; i < kRealmVisitLimit; ++i) {
        ASSERT_TRUE(realm_node_header(file, ref)) << i;
    }
    EXPECT_FALSE(realm_node_header(file, ref));
    // A failed visit does not reset the count, so the file object stays exhausted.
    EXPECT_FALSE(realm_node_header(file, ref));
    // The count belongs to the RealmFile and not to the bytes, so a new object over the same bytes
    // starts at 0.
    RealmFile fresh(bytes);
    EXPECT_TRUE(realm_node_header(fresh, ref));
}

TEST(RealmArrayGet, DecodesEveryWidth) {
    struct Case {
        int width;
        std::string payload;
        std::uint32_t count;
        std::uint64_t index;
        // The two readings differ from width 8 up when the top bit is set: 0xFF is -1 or 255. At
        // width 64 both give -1, since the result is a signed 64-bit value either way.
        std::int64_t as_signed, as_unsigned;
    };
    // Small elements are packed from the low bits up. 0xE4 is 11 10 01 00 in binary, so index 3
    // gives 3 and index 1 gives 1; 0xAB gives 11 and then 10. Wider ones are little-endian: FF 7F
    // is 0x7FFF, or 32767. Width 0 has no payload and every element is 0.
    const Case cases[] = {
        {0, "", 5, 4, 0, 0},
        {1, bytes_of({0x01}), 8, 0, 1, 1},
        {1, bytes_of({0x01}), 8, 1, 0, 0},
        {1, bytes_of({0x01}), 8, 7, 0, 0},
        {2, bytes_of({0xE4}), 4, 3, 3, 3},
        {2, bytes_of({0xE4}), 4, 1, 1, 1},
        {4, bytes_of({0xAB}), 2, 0, 11, 11},
        {4, bytes_of({0xAB}), 2, 1, 10, 10},
        {8, bytes_of({0xFF}), 1, 0, -1, 255},
        {16, bytes_of({0xFF, 0x7F}), 1, 0, 32767, 32767},
        {16, bytes_of({0x00, 0x80}), 1, 0, -32768, 32768},
        {32, bytes_of({0xFE, 0xFF, 0xFF, 0xFF}), 1, 0, -2, 4294967294},
        {64, bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 1, 0, -1, -1},
    };
    for (const auto& c : cases) {
        RealmWriter w;
        const std::int64_t ref =
            w.node(RealmWriter::flags(false, false, false, 0, RealmWriter::width_code(c.width)),
                   c.count, c.payload);
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        const RealmNode node = realm_node_header(file, ref).value();
        EXPECT_EQ(realm_array_get(file, node, c.index, false).value(), c.as_signed)
            << "width " << c.width << " index " << c.index;
        EXPECT_EQ(realm_array_get(file, node, c.index, true).value(), c.as_unsigned)
            << "width " << c.width << " index " << c.index;
        // The count is the first index past the end and must fail, even at width 0, where no byte
        // would be read.
        EXPECT_FALSE(realm_array_get(file, node, c.count, false));
    }
}

TEST(RealmPayload, SlicesEveryWidthTypeAndOnlyType0Decodes) {
    struct Case {
        // The width type decides how the size is worked out: type 0 counts bits, type 1 counts
        // bytes per slot, and type 2 takes one byte per element whatever the code says. Width
        // codes 1, 3 and 4 stand for widths 1, 4 and 8.
        int width_type, width_code;
        std::uint32_t count;
        std::size_t payload_size;
    };
    const Case cases[] = {
        {0, 4, 3, 3},   // 3 one-byte integers
        {0, 1, 9, 2},   // 9 bits round up to 2 bytes
        {1, 3, 3, 12},  // 3 slots of 4 bytes
        {2, 5, 5, 5},   // one byte per element
    };
    for (const auto& c : cases) {
        RealmWriter w;
        const std::int64_t ref =
            w.node(RealmWriter::flags(false, false, false, c.width_type, c.width_code), c.count,
                   std::string(c.payload_size, 'x'));
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        const RealmNode node = realm_node_header(file, ref).value();
        // The other types can be sliced but not read as integers, so a string node is never
        // mistaken for numbers.
        EXPECT_EQ(realm_array_get(file, node, 0, false).ok(), c.width_type == 0);
        EXPECT_EQ(realm_payload_slice(file, node, 0, c.payload_size).value().size(),
                  c.payload_size);
        // The last two arguments are start and end, not start and length, so 1 to 1 is a valid
        // empty slice. An end past the payload or before the start fails.
        EXPECT_EQ(realm_payload_slice(file, node, 1, 1).value().size(), 0u);
        EXPECT_FALSE(realm_payload_slice(file, node, 0, c.payload_size + 1));
        EXPECT_FALSE(realm_payload_slice(file, node, 2, 1));
    }
}

TEST(RealmReadInts, ReadsInOrderAndFailsOnOtherTypes) {
    RealmWriter w;
    // The elements of a node share one width, and 300000 needs more than 16 bits, so -3 is stored
    // just as wide and comes back only if its sign is extended.
    const std::int64_t good = w.ints({5, -3, 300000});
    const std::int64_t strings = w.small_strings({"ab"});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    EXPECT_EQ(realm_read_ints(file, good, false).value(),
              (std::vector<std::int64_t>{5, -3, 300000}));
    EXPECT_FALSE(realm_read_ints(file, strings, false));
}

// ---- strings -------------------------------------------------------------------------------

using Texts = std::vector<std::optional<std::string>>;

TEST(RealmStrings, DecodesTheThreeForms) {
    struct Case {
        std::string what;
        // Writes the node under test into the given writer and returns its ref, so each case gets
        // a file of its own.
        std::function<std::int64_t(RealmWriter&)> make;
        std::optional<Texts> expected;  // nullopt: failure
    };
    // Builds a node with a single 4-byte slot. The slot is captured by value because the returned
    // function runs later, when the cases are looped over.
    auto small4 = [](std::string slot) {
        return [slot](RealmWriter& w) {
            return w.node(RealmWriter::flags(false, false, false, 1, 3), 1, slot);
        };
    };
    // The last byte of a small slot tells how many bytes before it are unused. In a 4-byte slot 0
    // leaves three characters, 1 leaves two and 3 leaves an empty string; 4, the full width, means
    // null, and 5 is more than the slot has.
    const Case cases[] = {
        {"small abc", small4(bytes_of({0x61, 0x62, 0x63, 0x00})), Texts{"abc"}},
        {"small ab", small4(bytes_of({0x61, 0x62, 0x00, 0x01})), Texts{"ab"}},
        {"small null", small4(bytes_of({0, 0, 0, 4})), Texts{std::nullopt}},
        {"small overfull", small4(bytes_of({0, 0, 0, 5})), std::nullopt},
        {"small empty", small4(bytes_of({0, 0, 0, 3})), Texts{""}},
        {"small width 0",
         [](RealmWriter& w) {
             // Slots of width 0 have no length byte to read, so the three elements come back as
             // three empty strings and not as nulls.
             return w.node(RealmWriter::flags(false, false, false, 1, 0), 3, "");
         },
         Texts{"", "", ""}},
        {"no form (integers)",
         [](RealmWriter& w) {
             // The form is checked before the count, so even a node without elements fails when it
             // is not a string node.
             return w.node(RealmWriter::flags(false, false, false, 0, 0), 0, "");
         },
         std::nullopt},
        {"no form (bytes)",
         [](RealmWriter& w) {
             return w.node(RealmWriter::flags(false, false, false, 2, 0), 0, "");
         },
         std::nullopt},
        {"medium 4 4",
         [](RealmWriter& w) {
             // The first array holds where each string ends in the blob, its closing zero
             // included. The first runs from 0 to 4 and gives abc; the second runs from 4 to 4 and
             // is empty.
             return w.refs({w.ints({4, 4}), w.blob(bytes_of({0x61, 0x62, 0x63, 0x00}))});
         },
         Texts{"abc", ""}},
        {"medium 4 3",
         [](RealmWriter& w) {
             // The ends may not go backwards: the second string would run from 4 to 3.
             return w.refs({w.ints({4, 3}), w.blob(bytes_of({0x61, 0x62, 0x63, 0x00}))});
         },
         std::nullopt},
        {"medium past the blob",
         [](RealmWriter& w) {
             // The end at 5 lies past the 3 bytes of the blob.
             return w.refs({w.ints({5}), w.blob("abc")});
         },
         std::nullopt},
        {"medium negative offset",
         [](RealmWriter& w) {
             return w.refs({w.ints({-1}), w.blob("abc")});
         },
         std::nullopt},
        {"medium with one element", [](RealmWriter& w) { return w.refs({w.ints({1})}); },
         std::nullopt},
        {"medium nulls 0",
         [](RealmWriter& w) {
             // A third element of 0 stands for no nulls node, so both strings are present.
             return w.refs({w.ints({2, 5}), w.blob(std::string("a\0bc\0", 5)), 0});
         },
         Texts{"a", "bc"}},
        {"medium short nulls",
         [](RealmWriter& w) {
             // A flag of 1 marks a null, and a string past the end of the flags counts as present.
             // The third string covers bytes 3 to 5, which are b and c, and gives b: the last byte
             // is dropped without a look at its value.
             return w.refs(
                 {w.ints({2, 3, 5}), w.blob(std::string("a\0\0bc\0", 6)), w.ints({0, 1})});
         },
         Texts{"a", std::nullopt, "b"}},
        {"medium written",
         [](RealmWriter& w) {
             return w.medium_strings({"x", std::nullopt, ""});
         },
         Texts{"x", std::nullopt, ""}},
        {"big",
         [](RealmWriter& w) {
             // In the big form each string has its own blob. A ref of 0 means null, and the
             // closing zero of the other blob is dropped to give xyz.
             const std::int64_t blob = w.blob(bytes_of({0x78, 0x79, 0x7A, 0x00}));
             return w.node(RealmWriter::flags(false, true, true, 0, 7), 2,
                           RealmWriter::pack({0, blob}, 64));
         },
         Texts{std::nullopt, "xyz"}},
        {"big empty blob",
         [](RealmWriter& w) {
             // An empty blob has no closing zero to drop and gives an empty string, not a null or
             // a failure.
             const std::int64_t blob = w.blob("");
             return w.node(RealmWriter::flags(false, true, true, 0, 7), 1,
                           RealmWriter::pack({blob}, 64));
         },
         Texts{""}},
        {"big bad ref",
         [](RealmWriter& w) {
             return w.node(RealmWriter::flags(false, true, true, 0, 7), 1,
                           RealmWriter::pack({12}, 64));
         },
         std::nullopt},
        {"invalid UTF-8",
         [](RealmWriter& w) {
             // 0xC3 opens a two-byte character but 0x28 cannot continue it. The bad byte becomes
             // U+FFFD and the bracket stays, so damaged text does not fail the read.
             return w.small_strings({bytes_of({0xC3, 0x28})});
         },
         Texts{"\xEF\xBF\xBD("}},
    };
    for (const auto& c : cases) {
        RealmWriter w;
        const std::int64_t ref = c.make(w);
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        auto got = realm_read_strings(file, ref);
        // Stops here on a mismatch, because the case holds no expected texts to compare with when
        // a failure was due.
        ASSERT_EQ(got.ok(), c.expected.has_value()) << c.what;
        if (got) {
            EXPECT_EQ(got.value(), *c.expected) << c.what;
        }
    }
}

TEST(RealmStrings, MediumFormReadsNoNullsNodeWithTwoElements) {
    RealmWriter w;
    // A third element that would fail if read: the node has only two elements.
    const std::int64_t ref = w.refs({w.ints({2}), w.blob(std::string("a\0", 2))});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    EXPECT_EQ(realm_read_strings(file, ref).value(), Texts{"a"});
    // The three visits are the node itself, the ends and the blob. A fourth would mean that a
    // nulls node was looked for.
    EXPECT_EQ(file.visits, 3u);
}

TEST(RealmStrings, ZeroWidthNodesCannotAskForMoreEntriesThanTheFileHasBytes) {
    RealmWriter w;
    // A width of 0 needs no payload, so a count of 16777215 passes the check on the node's extent.
    // Only the comparison with the file size keeps a tiny file from asking for millions of
    // entries.
    const std::int64_t ref = w.node(RealmWriter::flags(false, false, false, 1, 0), 0xFFFFFF, "");
    const std::int64_t ints = w.node(RealmWriter::flags(false, false, false, 0, 0), 0xFFFFFF, "");
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    EXPECT_FALSE(realm_read_strings(file, ref));
    EXPECT_FALSE(realm_read_ints(file, ints, false));
}

// ---- lists ---------------------------------------------------------------------------------

TEST(RealmLists, WalkLeavesAndInnerNodes) {
    RealmWriter w;
    // The two leaves use different string forms, so the form has to be worked out for each leaf
    // and not once per list.
    const std::int64_t a = w.medium_strings({"one", std::nullopt, "two"});
    const std::int64_t b = w.small_strings({"three"});
    const std::int64_t strings_root = w.inner_list({a, b});
    const std::int64_t ints_root = w.inner_list({w.ints({0, -5}), w.ints({7})});
    // The first and last elements of an inner node are not children. Two elements are therefore an
    // inner node without children, which is valid, while one element is too few.
    const std::int64_t empty_inner = w.ints({1, 1}, true, true);
    const std::int64_t bad_inner = w.ints({1}, true, true);
    const std::string bytes = w.finish(0);

    RealmFile file(bytes);
    std::vector<std::string> texts;
    ASSERT_TRUE(realm_collect_strings(file, strings_root, 0, texts));
    // Nulls are left out of the collected texts, and the rest keeps the order of the leaves.
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three"}));

    std::vector<std::int64_t> values;
    ASSERT_TRUE(realm_collect_refs(file, ints_root, 0, values));
    // The stored integers come back as they are: 0 and -5 are passed on without being checked as
    // refs.
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, -5, 7}));

    values.clear();
    // A root ref of 0 stands for an empty list and succeeds without adding anything.
    EXPECT_TRUE(realm_collect_refs(file, 0, 0, values));
    EXPECT_TRUE(realm_collect_refs(file, empty_inner, 0, values));
    EXPECT_TRUE(values.empty());
    EXPECT_FALSE(realm_collect_refs(file, bad_inner, 0, values));
    EXPECT_FALSE(realm_collect_strings(file, bad_inner, 0, texts));
}

TEST(RealmLists, StringLeafCostsTwoVisitsAndIntegerLeafOne) {
    RealmWriter w;
    const std::int64_t s = w.small_strings({"a"});
    const std::int64_t i = w.ints({1});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    std::vector<std::string> texts;
    std::vector<std::int64_t> values;
    // The walk reads the leaf's header to tell it from an inner node, and reading the strings
    // visits the same header again. Integers are taken from the node already at hand, so the total
    // goes from 2 to 3. These costs count towards the visit limit.
    ASSERT_TRUE(realm_collect_strings(file, s, 0, texts));
    EXPECT_EQ(file.visits, 2u);
    ASSERT_TRUE(realm_collect_refs(file, i, 0, values));
    EXPECT_EQ(file.visits, 3u);
}

TEST(RealmLists, WalkSeventeenLevelsAndNoMore) {
    for (const int levels : {16, 17}) {
        RealmWriter w;
        std::int64_t ref = w.ints({42});
        // Each turn makes the node so far the only child of a new root, so the depth grows by one
        // while the content stays the same.
        for (int k = 0; k < levels; ++k) ref = w.inner_list({ref});
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        std::vector<std::int64_t> values;
        // 16 inner levels put the leaf at depth 16, the deepest walked; 17 put it at 17.
        EXPECT_EQ(static_cast<bool>(realm_collect_refs(file, ref, 0, values)), levels == 16);
    }
}

// ---- tables and clusters -------------------------------------------------------------------

TEST(RealmTables, OpensTablesByName) {
    RealmWriter w;
    const std::int64_t leaf = w.cluster_leaf(RealmWriter::tagged(0), {});
    // A column's slot is the low 16 bits of its key plus 1, because slot 0 of a leaf holds the row
    // keys: 0x10003 gives 4 and 0x20005 gives 6.
    const std::int64_t t1 = w.table({"a", "b"}, {0x10003, 0x20005}, leaf);
    // When two columns share a name the later one wins, so a ends up at 2 + 1 = 3.
    const std::int64_t t2 = w.table({"a", "a"}, {1, 2}, leaf);
    // Three names with two keys leave a column without a slot, which fails the table. The other
    // way round, in t4, the spare key is ignored.
    const std::int64_t t3 = w.table({"x", "y", "z"}, {1, 2}, leaf);
    const std::int64_t t4 = w.table({"x", "y"}, {1, 2, 3}, leaf);
    // Names and refs are matched by position. Of the two tables named dup the first is taken,
    // which is t1 at index 1. The null name at index 0 only holds its place and is not found by an
    // empty name.
    const std::int64_t top = w.group_top({std::nullopt, "dup", "dup", "t2", "t3", "t4", "short"},
                                         {t2, t1, t2, t2, t3, t4});
    const std::string bytes = w.finish(top);
    RealmGroup group = realm_open_group(bytes).value();

    auto dup = realm_open_table(group, "dup").value();
    EXPECT_EQ(dup.columns, (std::unordered_map<std::string, std::uint64_t>{{"a", 4}, {"b", 6}}));
    EXPECT_EQ(dup.root, leaf);
    EXPECT_EQ(realm_open_table(group, "t2").value().columns,
              (std::unordered_map<std::string, std::uint64_t>{{"a", 3}}));
    EXPECT_FALSE(realm_open_table(group, "t3"));
    EXPECT_TRUE(realm_open_table(group, "t4"));
    EXPECT_FALSE(realm_open_table(group, "short"));  // index 6, only 6 table refs
    EXPECT_FALSE(realm_open_table(group, "missing"));
    EXPECT_FALSE(realm_open_table(group, ""));
}

// Copies the keys of each leaf, since the reader gets them by reference. The returned function
// points back to this object, so the log must outlive the walk.
struct WalkLog {
    std::vector<std::vector<std::uint64_t>> leaves;
    RealmRowReader reader() {
        return [this](const RealmNode&, const std::vector<std::uint64_t>& keys) -> RealmStatus {
            leaves.push_back(keys);
            return RealmOk{};
        };
    }
};

TEST(RealmClusters, HandOutTheKeysOfEveryLeaf) {
    using Keys = std::vector<std::vector<std::uint64_t>>;
    struct Case {
        std::string what;
        std::function<std::int64_t(RealmWriter&)> make;
        bool ok;
        // Checked for failing walks too: leaves handed out before the failure stay in the log, so
        // a caller must not take what it has collected as complete.
        Keys keys;
    };
    // An odd first element holds the row count n as 2n + 1: 7 means 3 rows with the keys 0, 1 and
    // 2, and 1 means none. A negative count is treated as no rows, and the reader is still called
    // once. An even element is a ref to stored keys, so 0 fails.
    const Case cases[] = {
        {"tagged 3", [](RealmWriter& w) { return w.cluster_leaf(7, {}); }, true, {{0, 1, 2}}},
        {"tagged 0", [](RealmWriter& w) { return w.cluster_leaf(1, {}); }, true, {{}}},
        {"tagged negative", [](RealmWriter& w) { return w.cluster_leaf(-1, {}); }, true, {{}}},
        {"stored keys",
         [](RealmWriter& w) {
             // Stored keys may have gaps and are handed out exactly as written.
             return w.cluster_leaf(w.ints({5, 9, 200}), {});
         },
         true,
         {{5, 9, 200}}},
        {"even non-ref", [](RealmWriter& w) { return w.cluster_leaf(0, {}); }, false, {}},
        {"leaf without elements",
         [](RealmWriter& w) { return w.node(RealmWriter::flags(false, true, false, 0, 0), 0, ""); },
         false,
         {}},
        {"shift 48",
         [](RealmWriter& w) {
             // Without stored offsets, child i starts at i shifted left by 8 bits per level. The
             // 13 is 2 * 6 + 1, so level 6 shifts by 48 and the second child starts at 1 << 48.
             // Level 7, written as 15, would shift by 56 and is refused.
             return w.cluster_inner(0, 13, {w.cluster_leaf(3, {}), w.cluster_leaf(3, {})});
         },
         true,
         {{0}, {std::uint64_t{1} << 48}}},
        {"shift 56",
         [](RealmWriter& w) { return w.cluster_inner(0, 15, {w.cluster_leaf(3, {})}); },
         false,
         {}},
        {"plain e1 3",
         [](RealmWriter& w) {
             // 3 stands for level 1, a shift of 8, so the children start at 0, 256 and 512. The
             // same leaf is used three times and its single key 0 is moved each time.
             const std::int64_t l = w.cluster_leaf(3, {});
             return w.cluster_inner(0, 3, {l, l, l});
         },
         true,
         {{0}, {256}, {512}}},
        {"key offsets too few",
         [](RealmWriter& w) {
             // Two offsets for three children: the first two leaves are handed out at 0 and 100,
             // and the walk fails when it reaches the third.
             const std::int64_t l = w.cluster_leaf(5, {});
             return w.cluster_inner(w.ints({0, 100}), 1, {l, l, l});
         },
         false,
         {{0, 1}, {100, 101}}},
        {"nested offsets",
         [](RealmWriter& w) {
             // Offsets add up on the way down: 1000 + 0 + 0 and 1000 + 10 + 0.
             const std::int64_t inner = w.cluster_inner(
                 w.ints({0, 10}), 1, {w.cluster_leaf(3, {}), w.cluster_leaf(3, {})});
             return w.cluster_inner(w.ints({1000}), 1, {inner});
         },
         true,
         {{1000}, {1010}}},
        {"no children", [](RealmWriter& w) { return w.cluster_inner(0, 1, {}); }, true, {}},
        {"inner too short",
         [](RealmWriter& w) {
             // An inner cluster node with only two elements is refused, unlike the inner list node
             // of the same shape, which is valid and empty.
             return w.ints({0, 1}, true, true);
         },
         false,
         {}},
        {"more rows than an array holds",
         [](RealmWriter& w) { return w.cluster_leaf(RealmWriter::tagged(1 << 24), {}); },
         false,
         {}},
        {"more rows than the file has bytes",
         [](RealmWriter& w) { return w.cluster_leaf(RealmWriter::tagged(100000), {}); },
         false,
         {}},
    };
    // The last two cases are tiny files that claim 16777216 and 100000 rows. The first is one more
    // than 0xFFFFFF, the most a node's count can hold. Both must fail before keys are made, so the
    // reader is not called.
    for (const auto& c : cases) {
        RealmWriter w;
        const std::int64_t root = c.make(w);
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        WalkLog log;
        EXPECT_EQ(static_cast<bool>(realm_walk_clusters(file, root, 0, 0, log.reader())), c.ok)
            << c.what;
        EXPECT_EQ(log.leaves, c.keys) << c.what;
    }
}

TEST(RealmClusters, WalkSeventeenLevelsAndNoMore) {
    for (const int levels : {16, 17}) {
        RealmWriter w;
        // The leaf has one row. As with lists, 16 inner levels put it at the deepest level walked,
        // and 17 put it one too deep.
        std::int64_t ref = w.cluster_leaf(3, {});
        for (int k = 0; k < levels; ++k) ref = w.cluster_inner(0, 1, {ref});
        const std::string bytes = w.finish(0);
        RealmFile file(bytes);
        WalkLog log;
        EXPECT_EQ(static_cast<bool>(realm_walk_clusters(file, ref, 0, 0, log.reader())),
                  levels == 16);
    }
}

TEST(RealmClusters, RowKeysOfOneReadShareOneBudget) {
    RealmWriter w;
    const std::int64_t leaf = w.cluster_leaf(RealmWriter::tagged(60), {});
    // The blob only makes the file longer. Its size must lie between two and three times the 60
    // rows, and the asserts below check that.
    w.blob(std::string(100, 'x'));
    const std::string bytes = w.finish(0);
    ASSERT_GE(bytes.size(), 120u);
    ASSERT_LT(bytes.size(), 180u);
    RealmFile file(bytes);
    WalkLog log;
    // Each walk uses up 60 keys of a budget as large as the file. Two walks need 120 and fit; a
    // third would need 180. The budget belongs to the RealmFile, so separate walks share it.
    EXPECT_TRUE(realm_walk_clusters(file, leaf, 0, 0, log.reader()));
    EXPECT_TRUE(realm_walk_clusters(file, leaf, 0, 0, log.reader()));
    // A damaged tree that points at the same leaf over and over runs out of keys.
    EXPECT_FALSE(realm_walk_clusters(file, leaf, 0, 0, log.reader()));
}

TEST(RealmClusters, StopAtTheReadersFailure) {
    RealmWriter w;
    const std::int64_t l = w.cluster_leaf(3, {});
    const std::int64_t root = w.cluster_inner(0, 1, {l, l, l});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    int calls = 0;
    auto status = realm_walk_clusters(
        file, root, 0, 0, [&](const RealmNode&, const std::vector<std::uint64_t>&) -> RealmStatus {
            ++calls;
            // Fails on the second of three leaves. The count of 2 below shows that the third is
            // not visited and that the failure reaches the caller.
            if (calls == 2) return RealmFailure{};
            return RealmOk{};
        });
    EXPECT_FALSE(status);
    EXPECT_EQ(calls, 2);
}

TEST(RealmRowValue, FindsColumnSlotsInTheLeaf) {
    RealmWriter w;
    const std::int64_t leaf = w.cluster_leaf(3, {w.ints({11}), w.ints({22})});
    const std::string bytes = w.finish(0);
    RealmFile file(bytes);
    const RealmNode node = realm_node_header(file, leaf).value();
    // Slot 0 of the leaf is the row count, so the two columns sit in slots 1 and 2. Slot 3 is past
    // the end of this leaf and must fail.
    RealmTable table{{{"first", 1}, {"second", 2}, {"beyond", 3}}, leaf};
    // The value in a slot is the ref of the column's array, not the row's own value, so it takes
    // another read to get 11.
    const std::int64_t first = realm_row_value(file, table, node, "first").value();
    EXPECT_EQ(realm_read_ints(file, first, false).value(), std::vector<std::int64_t>{11});
    EXPECT_FALSE(realm_row_value(file, table, node, "beyond"));
    // Names are matched with their case, and an unknown column is a failure, not an empty value.
    EXPECT_FALSE(realm_row_value(file, table, node, "First"));
    EXPECT_FALSE(realm_row_value(file, RealmTable{}, node, "first"));
}

TEST(RealmUuidText, KeepsStoredByteOrder) {
    // The bytes are written in the order they are stored. The first three groups are not
    // byte-swapped, as they would be in the layout .NET uses for a Guid's byte array.
    EXPECT_EQ(realm_uuid_text(bytes_of({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                        0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF})),
              "00112233-4455-6677-8899-aabbccddeeff");
}

}  // namespace

/*
 * Turns string nodes into text and gathers the entries of list trees. realm_read_string_views
 * reads a node's header, picks one of three layouts and returns byte views into the file;
 * realm_read_strings and realm_collect_strings then decode those views through realm_text. Both
 * collectors go through walk_list, which descends to the leaves in list order and hands each one
 * to the caller's lambda. A failed step returns at once through REALM_TRY or REALM_CHECK.
 */
#include "osu/realm/realm_strings.h"

#include "osu/realm/realm_try.h"
#include "osu/text.h"

namespace osu::realm {
namespace {

using Views = std::vector<std::optional<std::string_view>>;

// Each element fills a slot of w bytes whose last byte v tells how many bytes before it are
// padding, so the text has w - 1 - v bytes. With w = 8, "abc" is stored with v = 4, and 8 - 1 - 4
// = 3. The value v == w marks a null.
RealmResult<Views> read_small(RealmFile& file, const RealmNode& node) {
    const std::uint64_t w = node.width;
    // Checked before the reserve, so a count that fails here never sizes an allocation.
    REALM_CHECK(file.take_elements(node.count));
    Views out;
    out.reserve(node.count);
    for (std::uint64_t i = 0; i < node.count; ++i) {
        // Slots of width 0 have no last byte to read, and slot.back() needs a slot that is not
        // empty.
        if (w == 0) {
            out.emplace_back(std::string_view());
            continue;
        }
        REALM_TRY(const std::string_view slot, realm_payload_slice(file, node, i * w, (i + 1) * w));
        const auto v = static_cast<unsigned char>(slot.back());
        // Together with the null case below, this keeps w - 1 - v from wrapping below zero.
        REALM_CHECK(v <= w);
        if (v == w) {
            out.emplace_back(std::nullopt);
        } else {
            out.emplace_back(slot.substr(0, w - 1 - v));
        }
    }
    return out;
}

// Slot 0 leads to the end offsets, slot 1 to one blob with all the texts, and an optional slot 2
// to null flags. Each text starts where the one before ended and carries a closing byte that is
// cut off: ends 3 and 4 give the ranges [0, 3) and [3, 4), so texts of 2 and 0 bytes.
RealmResult<Views> read_medium(RealmFile& file, const RealmNode& node) {
    REALM_CHECK(node.count >= 2);
    REALM_TRY(const std::int64_t offsets_ref, realm_array_get(file, node, 0, false));
    REALM_TRY(const std::vector<std::int64_t> offsets, realm_read_ints(file, offsets_ref, false));
    REALM_TRY(const std::int64_t blob_ref, realm_array_get(file, node, 1, false));
    REALM_TRY(const RealmNode blob, realm_node_header(file, blob_ref));
    std::vector<std::int64_t> nulls;
    if (node.count > 2) {
        REALM_TRY(const std::int64_t nulls_ref, realm_array_get(file, node, 2, false));
        if (nulls_ref != 0) {
            REALM_TRY(nulls, realm_read_ints(file, nulls_ref, false));
        }
    }
    Views out;
    out.reserve(offsets.size());
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        REALM_CHECK(offsets[i] >= 0);
        const auto end = static_cast<std::uint64_t>(offsets[i]);
        REALM_TRY(const std::string_view range, realm_payload_slice(file, blob, previous, end));
        // Moved on for null elements too, since the next range starts at this end whether or not
        // the text is used.
        previous = end;
        // Elements past the end of the flags count as not null, so a node without flags has no
        // nulls.
        if (i < nulls.size() && nulls[i] != 0) {
            out.emplace_back(std::nullopt);
        } else {
            out.emplace_back(range.empty() ? range : range.substr(0, range.size() - 1));
        }
    }
    return out;
}

// Every element is a ref to a blob of its own; ref 0 is a null, and the blob's last byte is
// dropped as the terminator.
RealmResult<Views> read_big(RealmFile& file, const RealmNode& node) {
    REALM_CHECK(node.count == 0 || node.width_type == 0);
    REALM_CHECK(file.take_elements(node.count));
    Views out;
    out.reserve(node.count);
    for (std::uint64_t i = 0; i < node.count; ++i) {
        const std::int64_t ref = realm_element(file, node, i, false);
        if (ref == 0) {
            out.emplace_back(std::nullopt);
            continue;
        }
        REALM_TRY(const RealmNode blob, realm_node_header(file, ref));
        REALM_TRY(const std::string_view all,
                  realm_payload_slice(file, blob, 0, realm_payload_size(blob)));
        out.emplace_back(all.empty() ? all : all.substr(0, all.size() - 1));
    }
    return out;
}

}  // namespace

std::string realm_text(std::string_view raw) { return utf8_lossy(raw); }

// Without refs the texts lie in the node itself (small). With refs, the context flag tells a node
// of one blob per text (big) from one that shares a single blob (medium).
RealmResult<Views> realm_read_string_views(RealmFile& file, std::int64_t ref) {
    REALM_TRY(const RealmNode node, realm_node_header(file, ref));
    if (!node.has_refs) {
        REALM_CHECK(node.width_type == 1);
        return read_small(file, node);
    }
    if (!node.context) return read_medium(file, node);
    return read_big(file, node);
}

RealmResult<std::vector<std::optional<std::string>>> realm_read_strings(RealmFile& file,
                                                                        std::int64_t ref) {
    // The views point into the file's bytes; the decoded strings own their text and may outlive
    // them.
    REALM_TRY(const Views views, realm_read_string_views(file, ref));
    std::vector<std::optional<std::string>> out;
    out.reserve(views.size());
    for (const auto& v : views) {
        if (v) {
            out.emplace_back(realm_text(*v));
        } else {
            out.emplace_back(std::nullopt);
        }
    }
    return out;
}

namespace {

// Both list walkers share the tree walk; only the leaves differ.
template <class Leaf>
RealmStatus walk_list(RealmFile& file, std::int64_t ref, int depth, const Leaf& leaf) {
    if (ref == 0) return RealmOk{};
    // Bounds the recursion, so refs that form a loop end in a failure and not in a stack overflow.
    REALM_CHECK(depth <= kRealmMaxListDepth);
    REALM_TRY(const RealmNode node, realm_node_header(file, ref));
    if (!node.inner) return leaf(node, ref);
    REALM_CHECK(node.count >= 2);
    // The first and last slots of an inner node are not children: with count 4, only slots 1 and 2
    // are followed.
    for (std::uint64_t i = 1; i + 1 < node.count; ++i) {
        REALM_TRY(const std::int64_t child, realm_array_get(file, node, i, false));
        REALM_TRY(const RealmOk ok, walk_list(file, child, depth + 1, leaf));
        (void)ok;
    }
    return RealmOk{};
}

}  // namespace

RealmStatus realm_collect_strings(RealmFile& file, std::int64_t ref, int depth,
                                  std::vector<std::string>& out) {
    // The leaf is read again by its ref because its string layout has yet to be chosen. Nulls are
    // left out, so a position in out need not match the position in the list.
    return walk_list(file, ref, depth, [&](const RealmNode&, std::int64_t leaf_ref) -> RealmStatus {
        REALM_TRY(const Views views, realm_read_string_views(file, leaf_ref));
        for (const auto& v : views) {
            if (v) out.push_back(realm_text(*v));
        }
        return RealmOk{};
    });
}

RealmStatus realm_collect_refs(RealmFile& file, std::int64_t ref, int depth,
                               std::vector<std::int64_t>& out) {
    return walk_list(file, ref, depth, [&](const RealmNode& node, std::int64_t) -> RealmStatus {
        // An empty leaf is accepted before its width type is looked at.
        if (node.count == 0) return RealmOk{};
        REALM_CHECK(node.width_type == 0);
        REALM_CHECK(file.take_elements(node.count));
        for (std::uint64_t i = 0; i < node.count; ++i) {
            out.push_back(realm_element(file, node, i, false));
        }
        return RealmOk{};
    });
}

}  // namespace osu::realm

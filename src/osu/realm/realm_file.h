// The byte-level core of our reader of osu!lazer's client.realm: node headers, integer arrays of
// every width, payload views and the per-file work limit. The caller owns the whole file in
// memory; everything here decodes in place and checks every offset before it touches a byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace osu::realm {

// Every failure of the database reader, whatever its cause and table, reads the same to the
// player: the file is usually just mid-write or from a newer osu!lazer.
inline constexpr std::string_view kRealmFailure =
    "osu!lazer's skins could not be read (its database is busy or newer): in a moment.";

inline constexpr std::uint64_t kRealmVisitLimit = 4'000'000;

std::string realm_error();

struct RealmFailure {};

// A value or the one failure text. The text never varies, so only its absence is stored.
template <class T>
class RealmResult {
  public:
    RealmResult(T value) : v_(std::move(value)) {}
    RealmResult(RealmFailure) {}

    bool ok() const { return v_.has_value(); }
    explicit operator bool() const { return ok(); }
    T& value() & { return *v_; }
    const T& value() const& { return *v_; }
    T&& value() && { return std::move(*v_); }
    std::string error() const { return realm_error(); }

  private:
    std::optional<T> v_;
};

struct RealmOk {};
using RealmStatus = RealmResult<RealmOk>;

struct RealmNode {
    std::uint64_t payload = 0;  // file offset of the first payload byte
    std::uint64_t count = 0;
    std::uint64_t width = 0;  // 0 to 64; bits or bytes by width_type
    std::uint8_t width_type = 0;
    bool inner = false;
    bool has_refs = false;
    bool context = false;
};

// One opened file. Every read of one call goes through the same RealmFile, so the limits below
// hold for the whole call, however many tables and lists it walks.
struct RealmFile {
    std::string_view bytes;
    std::uint64_t visits = 0;  // node headers read
    // Row keys handed out by cluster walks and elements turned into lists. Every real row and
    // value costs bytes of the file, so neither may exceed its length: this keeps a damaged
    // zero-width node from asking for millions of entries.
    std::uint64_t row_keys = 0;
    std::uint64_t elements = 0;

    explicit RealmFile(std::string_view b) : bytes(b) {}
    // Takes n more entries from the element budget; false when the file cannot hold them.
    bool take_elements(std::uint64_t n);
};

RealmResult<RealmNode> realm_node_header(RealmFile& file, std::int64_t ref);
RealmResult<std::int64_t> realm_array_get(const RealmFile& file, const RealmNode& node,
                                          std::uint64_t index, bool is_unsigned);
RealmResult<std::vector<std::int64_t>> realm_read_ints(RealmFile& file, std::int64_t ref,
                                                       bool is_unsigned);
RealmResult<std::string_view> realm_payload_slice(const RealmFile& file, const RealmNode& node,
                                                  std::uint64_t start, std::uint64_t end);
// Payload size in bytes by the node's width type.
std::uint64_t realm_payload_size(const RealmNode& node);

// Element i of a width-type-0 node, for callers that checked the index and type already.
std::int64_t realm_element(const RealmFile& file, const RealmNode& node, std::uint64_t index,
                           bool is_unsigned);

}  // namespace osu::realm

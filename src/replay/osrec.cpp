/*
 * Saves, lists and reads .osrec files: a fixed magic, a JSON card on one line, then a payload that
 * starts like gzip data. rec_header_len is the shared gate that finds where the card ends and
 * checks its shape; saving calls it directly, listing and reading through read_rec_head. Saving
 * checks the bytes before it touches the folder, and removes the new file when the write fails.
 * Listing skips what it cannot read, while read_rec answers with a failure text.
 */
#include "replay/osrec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/os_error.h"
#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

using json = nlohmann::json;

// The 128th level is accepted and the 129th refused. Parsed cards are later written out by dump,
// which recurses once per level, so this also bounds the stack it needs.
constexpr std::size_t MAX_DEPTH = 128;

// Counts nesting while the parser runs, so a deep card is refused before anything is built.
struct CardShape : json::json_sax_t {
    std::size_t depth = 0;
    bool first = true;
    bool object = false;
    // Only the outermost value sets `object`: for [{}] the array comes first and leaves it false,
    // and the inner object no longer counts. Returning false stops the parser.
    bool open(bool is_object) {
        if (first) object = is_object;
        first = false;
        return ++depth <= MAX_DEPTH;
    }
    bool scalar() {
        first = false;
        return true;
    }
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t&) override { return true; }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        --depth;
        return true;
    }
    // Returning false makes sax_parse report failure, so a malformed card raises no exception.
    bool parse_error(std::size_t, const std::string&, const json::exception&) override {
        return false;
    }
};

// header_len must come from rec_header_len, as it counts the magic and the line feed. For the card
// {} it is the magic's size plus 3, and taking off the magic and 1 leaves 2.
std::string_view card_text(std::string_view bytes, std::size_t header_len) {
    return bytes.substr(OSREC_MAGIC.size(), header_len - 1 - OSREC_MAGIC.size());
}

bool osrec_extension(const fs::path& path) {
    const std::string ext = extension_of(path);
    return ext.size() == 5 && platform::ascii_iequal(ext, "osrec");
}

std::string save_failure(const std::string& reason) {
    return "could not save the replay: " + reason;
}

// Reads up to `limit` bytes from the start.
std::optional<std::string> read_prefix(const fs::path& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // The whole limit is allocated at once and cut to what was read at the end, so a file shorter
    // than the limit is no failure.
    std::string out(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, out.data() + got, limit - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

}  // namespace

std::optional<std::size_t> rec_header_len(std::string_view bytes) {
    if (bytes.size() <= OSREC_MAGIC.size() || bytes.substr(0, OSREC_MAGIC.size()) != OSREC_MAGIC)
        return std::nullopt;
    // A raw line feed is not allowed inside a JSON string, so a card on one line ends at the first
    // one. A card spread over several lines is cut there and refused as incomplete.
    const std::size_t lf = bytes.find('\n', OSREC_MAGIC.size());
    if (lf == std::string_view::npos) return std::nullopt;
    const std::string_view card = bytes.substr(OSREC_MAGIC.size(), lf - OSREC_MAGIC.size());
    CardShape shape;
    // strict: nothing but white space may follow the value.
    if (!json::sax_parse(card.begin(), card.end(), &shape, json::input_format_t::json, true,
                         false))
        return std::nullopt;
    if (!shape.object) return std::nullopt;
    // The length includes the line feed, so it is also the offset of the payload.
    return lf + 1;
}

std::optional<json> read_rec_head(const fs::path& path) {
    const auto head = read_prefix(path, REC_HEAD_LIMIT);
    if (!head) return std::nullopt;
    const auto len = rec_header_len(*head);
    if (!len) return std::nullopt;
    // The card is a view into head, which has to stay alive until the parse is done.
    const std::string_view card = card_text(*head, *len);
    json value = json::parse(card.begin(), card.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::variant<fs::path, std::string> store_rec(const fs::path& folder, std::string_view name,
                                              std::string_view bytes) {
    if (bytes.size() > REC_MAX_BYTES) return std::string("This replay is too big to save.");
    // The card line must end within the first 1 MiB, where listing and reading look for it.
    const auto len = rec_header_len(bytes.substr(0, std::min(bytes.size(), REC_HEAD_LIMIT)));
    if (!len) return std::string("That is not a replay.");
    const std::string_view payload = bytes.substr(*len);
    // The size is tested first, which makes the two index reads valid for a short payload. A gzip
    // stream needs at least 18 bytes, a 10-byte header and an 8-byte trailer, and opens with 1F
    // 8B.
    if (payload.size() < 18 || static_cast<unsigned char>(payload[0]) != 0x1F ||
        static_cast<unsigned char>(payload[1]) != 0x8B)
        return std::string("That is not a replay.");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return save_failure(platform::os_error_text(ec));
    const fs::path target = write_unique_file(folder, safe_file_stem(name), "osrec");
    // This check stands before the file is created, so a target outside the folder is refused with
    // nothing written.
    if (!lies_directly_in(folder, target)) return save_failure("the name is not usable");
    auto created = create_new_file(target);
    if (auto* error = std::get_if<std::string>(&created)) return save_failure(*error);
    const int fd = std::get<int>(created);
    int failed = write_all(fd, bytes.data(), bytes.size());
    // close can report a write error that was held back until then, so it counts as a failed save.
    // An earlier error from write_all is kept, being the first cause.
    if (::close(fd) != 0 && failed == 0) failed = errno;
    // A partly written file is removed so that a torn recording does not turn up in the listing.
    if (failed != 0) {
        ::unlink(target.c_str());
        return save_failure(platform::os_error_text(failed));
    }
    return target;
}

std::string list_saved_recs(const fs::path& folder) {
    struct Entry {
        std::string path;
        std::uint64_t size, ms;
        json card;
    };
    std::vector<Entry> entries;
    // A folder that does not exist or cannot be opened gives an empty list, "[]".
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const fs::path path = folder / e->d_name;
            if (!osrec_extension(path)) continue;
            struct stat info {};
            // A file removed since readdir fails here and is skipped without spoiling the rest of
            // the list.
            if (::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            auto card = read_rec_head(path);
            if (!card) continue;
            entries.push_back({path_text(path), static_cast<std::uint64_t>(info.st_size),
                               ms_since_1970(info.st_mtim), std::move(*card)});
        }
        ::closedir(dir);
    }
    // Newest first; entries with the same time keep the order in which the folder gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.ms > b.ms; });
    // The card goes out as the file holds it, members in their order.
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        if (i) out += ',';
        // dump quotes and escapes the path, while the numbers go in bare:
        // {"path":"/v/a.osrec","size":900,"ms":5,"card":{}}.
        out += "{\"path\":" + json(e.path).dump() + ",\"size\":" + std::to_string(e.size) +
               ",\"ms\":" + std::to_string(e.ms) + ",\"card\":" + e.card.dump() + "}";
    }
    return out + "]";
}

RecRead read_rec(std::string_view path_argument) {
    RecRead out;
    const fs::path path = clean_path_argument(path_argument);
    // A file that cannot be opened gets this same text, since read_rec_head returns nothing for it
    // too. The head is read through a descriptor of its own, so the read below starts at byte 0
    // and returns magic, card and payload together.
    if (!osrec_extension(path) || !read_rec_head(path)) {
        out.error = "That is not an Mireloquin replay (.osrec).";
        return out;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        out.error = "The replay could not be opened.";
        return out;
    }
    FileBytes read = read_at_most(fd, REC_MAX_BYTES);
    ::close(fd);
    if (read.too_big) out.error = "This replay is too big.";
    else if (!read.bytes) out.error = read.error;
    else out.bytes = std::move(read.bytes);
    return out;
}

}  // namespace replay

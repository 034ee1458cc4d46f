/*
 * Keeps a JSON index from each .osu file's path to its size, modification second and MD5, so that
 * finding a map by MD5 need not hash the whole Songs folder. stable_map_lookup and
 * stable_map_entry load the index and try it first; when it cannot answer, stable_map_index_build
 * walks the folder, hashes only new or changed files and writes the index back. The index is only
 * a cache: a missing or damaged one loads as empty and costs a full rehash. An entry is used for
 * an answer only while its stamp matches the disk or the file's own MD5 is checked again.
 */
#include "osu/localmap/stable_index.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "osu/text.h"
#include "platform/atomic_write.h"
#include "platform/read_file.h"

namespace osu {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Lookups and the collections view may rebuild at the same moment; one lock keeps their
// writes of the index file from interleaving.
std::mutex& index_write_lock() {
    static std::mutex lock;
    return lock;
}

// Size and modification second of a file (links followed); none before 1970 or on failure.
std::optional<std::pair<std::uint64_t, std::uint64_t>> size_and_second(const std::string& path) {
    struct stat st {};
    // A negative time would turn into a huge number in the unsigned cast below, so it counts as a
    // failure.
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
    return std::make_pair(static_cast<std::uint64_t>(st.st_size),
                          static_cast<std::uint64_t>(st.st_mtim.tv_sec));
}

// True while the file still has the recorded size and second, which is taken to mean that its
// recorded MD5 still holds. A file that is gone is not current.
bool stamp_current(const std::string& path, const OsuFileStamp& stamp) {
    const auto now = size_and_second(path);
    return now && now->first == stamp.size && now->second == stamp.mtime;
}

bool is_osu_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".osu" is no map while "a.OSU" is
    // one.
    if (dot == std::string_view::npos || dot == 0) return false;
    return ascii_iequal(name.substr(dot + 1), "osu");
}

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // Avoids a doubled slash: "/Songs/" and "/Songs" both give "/Songs/x". Keys must be spelled
    // the same at every build or old entries would not be recognised.
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

void write_index(const StableMapIndex& index, const fs::path& index_path) {
    json doc = json::object();
    for (const auto& [key, stamp] : index)
        doc[key] = json::array({stamp.size, stamp.mtime, stamp.md5});
    // The replace handler swaps invalid UTF-8 for a substitute character; the default one would
    // throw. The text is made before the lock is taken, so only the write is serialised.
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard<std::mutex> hold(index_write_lock());
    replace_file(index_path, text);
}

}  // namespace

// The one atomic write of the platform, kept under this name for the area's other files.
bool replace_file(const fs::path& target, std::string_view text) {
    return platform::write_file_atomically(target, text);
}

StableMapIndex stable_map_index_load(const fs::path& index_path) {
    const auto text = platform::read_file(index_path);
    if (!text) return {};
    // With exceptions off, broken JSON comes back as a discarded value.
    const json doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return {};
    StableMapIndex index;
    for (const auto& [key, value] : doc.items()) {
        // One malformed entry rejects the whole index, so the next build hashes everything afresh.
        // The unsigned test also refuses negative and fractional numbers.
        if (!value.is_array() || value.size() != 3 || !value[0].is_number_unsigned() ||
            !value[1].is_number_unsigned() || !value[2].is_string()) {
            return {};
        }
        index[key] = OsuFileStamp{value[0].get<std::uint64_t>(), value[1].get<std::uint64_t>(),
                                  value[2].get<std::string>()};
    }
    return index;
}

std::optional<StableMapIndex> stable_map_index_build(const fs::path& songs_dir,
                                                     StableMapIndex previous,
                                                     const fs::path& index_path,
                                                     const OsuHasher& hash) {
    std::error_code ec;
    fs::directory_iterator sets(songs_dir, ec);
    // None, not an empty index: callers can tell an unreadable Songs folder from one without maps,
    // and the saved index stays as it was.
    if (ec) return std::nullopt;
    const std::string songs_text = utf8_lossy(songs_dir.native());

    StableMapIndex fresh;
    bool changed = false;
    for (; sets != fs::directory_iterator(); sets.increment(ec)) {
        if (ec) break;
        std::error_code set_ec;
        fs::directory_iterator files(sets->path(), set_ec);
        // Loose files in the Songs folder end up here, as they cannot be opened as directories.
        if (set_ec) continue;
        const std::string set_text = join(songs_text, utf8_lossy(sets->path().filename().native()));
        for (; files != fs::directory_iterator(); files.increment(set_ec)) {
            if (set_ec) break;
            const std::string name = utf8_lossy(files->path().filename().native());
            if (!is_osu_name(name)) continue;
            const std::string key = join(set_text, name);
            const auto now = size_and_second(key);
            if (!now) continue;
            OsuFileStamp stamp{now->first, now->second, {}};
            auto old = previous.find(key);
            if (old != previous.end()) {
                const OsuFileStamp before = std::move(old->second);
                // Each old entry met on disk is taken out, so what is left in previous after the
                // walk belongs to files no longer found.
                previous.erase(old);
                // Both size and second unchanged: the old MD5 is reused and the file is not even
                // opened. This is what makes a rebuild cheap.
                if (before.size == stamp.size && before.mtime == stamp.mtime) {
                    fresh[key] = before;
                    continue;
                }
            }
            const auto bytes = platform::read_file(key);
            if (!bytes) continue;
            stamp.md5 = hash(*bytes);
            fresh[key] = std::move(stamp);
            changed = true;
        }
    }
    // With three old entries, one file deleted and none new, changed is false but previous still
    // holds one, so the index is written. When nothing differs the disk is left alone.
    if (changed || !previous.empty()) write_index(fresh, index_path);
    return fresh;
}

std::optional<LocalMapHead> stable_map_lookup(const fs::path& songs_dir, std::string_view md5,
                                              const fs::path& index_path, const OsuHasher& hash) {
    const std::string wanted = ascii_lower(md5);
    StableMapIndex index = stable_map_index_load(index_path);
    for (const auto& [key, stamp] : index) {
        if (stamp.md5 != wanted) continue;
        if (stamp_current(key, stamp)) {
            // parse_osu_head hashes the file again, so an edit that kept size and second is caught
            // and leads to the rebuild.
            if (auto head = parse_osu_head(key, wanted)) return head;
        }
        // Only the first entry with this MD5 is tried; if it is stale, the rebuild finds where the
        // map lies now.
        break;
    }
    // The index is moved in and must not be read after this line.
    const auto rebuilt = stable_map_index_build(songs_dir, std::move(index), index_path, hash);
    if (!rebuilt) return std::nullopt;
    for (const auto& [key, stamp] : *rebuilt) {
        if (stamp.md5 == wanted) return parse_osu_head(key, wanted);
    }
    return std::nullopt;
}

std::unordered_map<std::string, std::int64_t> stable_map_entry(
    const fs::path& songs_dir, const std::unordered_set<std::string>& wanted,
    const fs::path& index_path, const OsuHasher& hash) {
    StableMapIndex index = stable_map_index_load(index_path);
    // Compared byte for byte with wanted, so the caller's MD5s must be in the hasher's letter
    // case; unlike stable_map_lookup, nothing is lowered here.
    std::unordered_set<std::string> known;
    for (const auto& [key, stamp] : index) known.insert(stamp.md5);
    for (const std::string& md5 : wanted) {
        if (known.count(md5)) continue;
        // The index is copied in, so that a failed build leaves the loaded one to answer from.
        if (auto rebuilt = stable_map_index_build(songs_dir, index, index_path, hash)) {
            index = std::move(*rebuilt);
        }
        // The first unknown MD5 triggers the rebuild and ends the loop: fifty wanted with three
        // unknown still walk the folder once.
        break;
    }

    std::unordered_map<std::string, std::int64_t> answer;
    for (const auto& [key, stamp] : index) {
        // Copies of one map in several folders share an MD5; once one of them has given an id, the
        // others are not read.
        if (!wanted.count(stamp.md5) || answer.count(stamp.md5)) continue;
        // A changed file may no longer have the recorded MD5, so its id could belong to other
        // content.
        if (!stamp_current(key, stamp)) continue;
        const auto bytes = platform::read_file(key);
        if (!bytes) continue;
        const std::int64_t id = osu_number_field(utf8_lossy(*bytes), "BeatmapID");
        // An MD5 whose file gives no positive id is left out of the answer, not stored as 0.
        if (id != 0) answer[stamp.md5] = id;
    }
    return answer;
}

}  // namespace osu

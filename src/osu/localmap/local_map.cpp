/*
 * Finds a map by MD5 and remembers the outcome, so that repeated questions stay off the disk.
 * MapLookup::find normalises the MD5, looks at the remembered finds and misses, and only for an
 * unknown one takes the search lock, looks again and runs search, which asks osu!lazer first and
 * osu!stable second. Each list has its own short-lived lock, so remembered can answer while a long
 * search runs. The capped file reader at the end serves both the picture bytes and the realm
 * database.
 */
#include "osu/localmap/local_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "osu/installations/settings_files.h"
#include "osu/localmap/stable_index.h"
#include "osu/text.h"
#include "platform/os_error.h"

namespace osu {
namespace {

constexpr auto MISS_LIFETIME = std::chrono::seconds(600);
constexpr std::size_t FINDS_KEPT = 8;

}  // namespace

std::optional<std::string> normalise_md5(std::string_view md5) {
    std::string out = ascii_lower(md5);
    if (out.size() != 32) return std::nullopt;
    for (const char c : out)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    return out;
}

// The two list locks are taken one after the other, never together, so this cannot deadlock with
// find, which also holds just one of them at a time.
MapLookup::Remembered MapLookup::remembered(const std::string& md5, LocalMapHead* found) {
    {
        std::lock_guard hold(finds_lock_);
        for (const auto& [key, map] : finds_) {
            if (key != md5) continue;
            if (found) *found = map;
            return Remembered::found;  // the order stays that of the finds
        }
    }
    std::lock_guard hold(misses_lock_);
    const auto now = now_();
    // Old misses are dropped at every look that gets this far, which keeps the list from growing
    // for ever. A miss noted at second 0 still answers at 599 and is gone at 600, so a map added
    // meanwhile can then be found.
    std::erase_if(misses_, [&](const auto& m) {
        return now > m.second && now - m.second >= MISS_LIFETIME;
    });
    for (const auto& m : misses_)
        if (m.first == md5) return Remembered::missing;
    return Remembered::unknown;
}

std::optional<LocalMapHead> MapLookup::find(const MapLookupSources& sources, std::string_view md5) {
    const auto key = normalise_md5(md5);
    if (!key) return std::nullopt;
    LocalMapHead map;
    switch (remembered(*key, &map)) {
        case Remembered::found: return map;
        case Remembered::missing: return std::nullopt;
        case Remembered::unknown: break;
    }
    // Held for the whole search, so several callers asking for one MD5 cause one walk of the disk
    // and not one each.
    std::lock_guard hold(search_lock_);
    // A search that ran while this one waited has left its answer.
    switch (remembered(*key, &map)) {
        case Remembered::found: return map;
        case Remembered::missing: return std::nullopt;
        case Remembered::unknown: break;
    }
    std::optional<LocalMapHead> answer;
    try {
        answer = search(sources, *key);
    } catch (...) {
        answer.reset();  // a failure inside the search is a miss like any other
    }
    if (answer) {
        std::lock_guard finds(finds_lock_);
        std::erase_if(finds_, [&](const auto& f) { return f.first == *key; });
        // The front is the oldest find, however recently it was asked for: with eight kept, a
        // ninth pushes it out.
        if (finds_.size() >= FINDS_KEPT) finds_.pop_front();
        finds_.emplace_back(*key, *answer);
    } else {
        std::lock_guard misses(misses_lock_);
        // Timed after the search, so a slow one does not eat into the miss's lifetime.
        misses_.emplace_back(*key, now_());
    }
    return answer;
}

std::optional<LocalMapHead> MapLookup::search(const MapLookupSources& s, const std::string& md5) {
    if (s.lazer_data_dir && s.lazer_find) {
        if (const auto dir = s.lazer_data_dir()) {
            std::error_code ec;
            // No database, or no match in it, falls through to osu!stable below.
            if (fs::exists(*dir / "client.realm", ec))
                if (auto map = s.lazer_find(*dir, md5)) return map;
        }
    }
    if (!s.stable_exe || !s.local_data_dir) return std::nullopt;
    const auto exe = s.stable_exe();
    if (!exe || !exe->has_parent_path()) return std::nullopt;
    const fs::path stable_dir = exe->parent_path();
    const std::string cfg = stable_user_cfg(stable_dir).value_or("");
    const auto local = s.local_data_dir();
    if (!local) return std::nullopt;
    std::error_code ec;
    // The error is not looked at: the folder is only needed to keep the index, and a search can
    // answer without one.
    fs::create_directories(*local, ec);
    const fs::path songs = stable_songs_dir(cfg, stable_dir);
    const fs::path index = *local / "stable-maps.json";
    if (s.stable_find) return s.stable_find(songs, md5, index);
    return stable_map_lookup(songs, md5, index);
}

MapLookup& map_lookup() {
    // Built at the first call; the language makes that initialisation happen once even when
    // threads race for it.
    static MapLookup lookup;
    return lookup;
}

nlohmann::ordered_json local_map_json(const std::optional<LocalMapHead>& map) {
    if (!map) return nullptr;
    nlohmann::ordered_json j;
    j["osu"] = map->osu;
    j["beatmap_id"] = map->beatmap_id;
    j["set_id"] = map->set_id;
    // Only whether a song file was found goes out, not its path.
    j["song"] = map->audio.has_value();
    return j;
}

CappedRead read_capped_file(const fs::path& path, std::uint64_t cap) {
    CappedRead out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        out.failure = platform::os_error_text(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // errno is turned into text before close, which may overwrite it.
        out.failure = platform::os_error_text(errno);
        ::close(fd);
        return out;
    }
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > cap) {
        out.failure = "too big";
        ::close(fd);
        return out;
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Past the size it had, a file that grew is read through a small buffer: no copy of what
    // was read just to learn that the end has come.
    char more[16384];
    while (true) {
        // For a 100-byte file the first read can fill the buffer; got is then 100, the next read
        // goes to the small buffer and returns 0, the end. Appended bytes keep got equal to the
        // buffer's size, so a growing file stays on this path.
        const bool past = got == bytes.size();
        const ssize_t n = past ? ::read(fd, more, sizeof more)
                               : ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal broke the read off before any byte came; it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.failure = platform::os_error_text(errno);
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        if (past) bytes.append(more, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
        // A file that grew past the cap while it was read is refused like a big one.
        if (got > cap) {
            out.failure = "too big";
            ::close(fd);
            return out;
        }
    }
    ::close(fd);
    // A file that shrank while being read leaves unused zero bytes at the end, cut off here.
    bytes.resize(got);
    out.bytes = std::move(bytes);
    return out;
}

CappedRead read_map_background(const std::optional<LocalMapHead>& map) {
    if (!map || !map->background) return {std::nullopt, "no picture"};
    return read_capped_file(*map->background, MAP_BACKGROUND_MAX_BYTES);
}

}  // namespace osu

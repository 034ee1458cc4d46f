/*
 * Gets skin rows out of a client.realm file and reuses the last result while the file looks
 * unchanged. read_lazer_skins goes through one process-wide cache, which calls lazer_skin_list
 * when its entry does not match. Rows are handed out as shared pointers to const data, so a
 * caller's list stays intact when the cache replaces its own.
 */
#include "skins/lazer_skins.h"

#include <sys/stat.h>

#include <limits>
#include <thread>

#include "platform/settings_text.h"
#include "platform/text.h"
#include "skins/skin_files.h"

namespace skins {

LazerSkinIo real_lazer_skin_io() {
    // osu!lazer's own database, as large as the player's library makes it.
    return {[](const fs::path& realm) { return read_bytes(realm, std::numeric_limits<std::uint64_t>::max()); },
            [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); },
            [](std::string_view bytes) { return shell::neighbours().lazer_skins(bytes); }};
}

std::optional<std::string> lazer_skin_id(std::string_view game_ini) {
    const auto v = platform::cfg_get(game_ini, "Skin");
    if (!v || v->empty()) return std::nullopt;
    std::string id = platform::ascii_lower(*v);
    // Length is the sole test; the characters themselves are not checked.
    if (id.size() != 36) return std::nullopt;
    return id;
}

framework::Result<std::vector<LazerSkinRow>> lazer_skin_list(const fs::path& realm,
                                                             const LazerSkinIo& io) {
    auto bytes = io.read(realm);
    if (!bytes) return framework::fail(bytes.error());
    // An io without a row reader gets the real one, so a test can replace just the file access and
    // the waiting.
    const auto read = io.rows ? io.rows : real_lazer_skin_io().rows;
    auto rows = read(bytes.value());
    if (auto* failure = std::get_if<std::string>(&rows)) return framework::fail(std::move(*failure));
    return std::get<std::vector<LazerSkinRow>>(std::move(rows));
}

framework::Result<LazerSkins> LazerSkinCache::read(const fs::path& data_dir,
                                                   const LazerSkinIo& io) {
    const fs::path realm = data_dir / "client.realm";
    struct stat st {};
    if (::stat(realm.c_str(), &st) != 0) return framework::fail(std::string(LAZER_NOT_HERE));
    // Taken before the read on purpose: if the file changes during the read, the stored time or
    // size no longer matches and the next call reads again.
    const std::timespec mtime = st.st_mtim;
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    {
        // The lock ends with this block, so a slow read or the wait does not hold up other
        // callers. Two threads that miss together both read, and the last to finish sets the
        // entry.
        std::lock_guard lock(mutex_);
        if (filled_ && path_ == realm && mtime_.tv_sec == mtime.tv_sec &&
            mtime_.tv_nsec == mtime.tv_nsec && size_ == size)
            return rows_;
    }
    auto got = lazer_skin_list(realm, io);
    if (!got) {
        io.sleep(std::chrono::milliseconds(300));
        got = lazer_skin_list(realm, io);
        // The second error is the one reported, and the existing entry is left as it was.
        if (!got) return framework::fail(got.error());
    }
    LazerSkins rows = std::make_shared<const std::vector<LazerSkinRow>>(std::move(got.value()));
    std::lock_guard lock(mutex_);
    filled_ = true;
    path_ = realm;
    mtime_ = mtime;
    size_ = size;
    rows_ = rows;
    return rows;
}

framework::Result<LazerSkins> read_lazer_skins(const fs::path& data_dir) {
    static LazerSkinCache cache;
    static const LazerSkinIo io = real_lazer_skin_io();
    return cache.read(data_dir, io);
}

}  // namespace skins

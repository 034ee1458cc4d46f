/*
 * Tells which skin the player uses now, with an id built to change along with the skin. skin_now
 * finds the client folders and picks a client, then current_skin goes to lazer_side or
 * stable_side. The osu!lazer side reads the skin ID from game.ini on each call and keeps its last
 * reply in a mutex-guarded cache, while the osu!stable side looks at the disk each time and builds
 * its id from file times.
 */
#include "skins/skin_now.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/read_file.h"
#include "platform/settings_text.h"
#include "platform/text.h"
#include "skins/skin_files.h"

namespace skins {

// An absent path leaves the key out altogether instead of writing null.
nlohmann::ordered_json to_json(const SkinNowReply& reply) {
    nlohmann::ordered_json j;
    j["kind"] = reply.kind;
    j["name"] = reply.name;
    if (reply.path) j["path"] = *reply.path;
    j["id"] = reply.id;
    return j;
}

// An empty value counts as no setting, which makes stable_side answer with the default skin.
std::optional<std::string> cfg_skin_value(std::string_view text) {
    auto value = platform::cfg_get(text, "Skin");
    if (!value || value->empty()) return std::nullopt;
    return value;
}

// The length test comes first because size() - 4 would wrap round on a shorter name and make
// substr throw. Case matters: "osu!.player.cfg" passes, "OSU!.player.cfg" does not.
bool is_stable_user_cfg(std::string_view name) {
    return name.size() >= 5 && name.substr(0, 5) == "osu!." &&
           name.substr(name.size() - 4) == ".cfg";
}

// tosu_client is asked first, then last_client; text other than exactly "lazer" or "stable" is
// passed over. When neither decides, the settings file written last does. Without a game.ini time
// the answer is osu!stable, and without a usable osu!stable settings file it is osu!lazer.
SkinClient choose_skin_client(const fs::path& stable_dir, const fs::path& lazer_dir,
                              const std::optional<std::string>& tosu_client,
                              const std::optional<std::string>& last_client) {
    auto exact = [](const std::optional<std::string>& v) -> std::optional<SkinClient> {
        if (v && *v == "lazer") return SkinClient::lazer;
        if (v && *v == "stable") return SkinClient::stable;
        return std::nullopt;
    };
    auto choice = exact(tosu_client);
    if (!choice) choice = exact(last_client);
    if (choice) return *choice;
    const auto ini = path_modified_time(lazer_dir / "game.ini");
    if (!ini) return SkinClient::stable;
    std::error_code ec;
    fs::directory_iterator it(stable_dir, ec), end;
    if (ec) return SkinClient::lazer;
    std::optional<std::timespec> newest;
    for (; !ec && it != end; it.increment(ec)) {
        if (!is_stable_user_cfg(name_text(it->path().filename()))) continue;
        const auto t = path_modified_time(it->path());
        if (t && (!newest || later(*t, *newest))) newest = t;
    }
    if (!newest) return SkinClient::lazer;
    // With game.ini at second 100 and two user files at 90 and 120, `newest` is 120, so osu!stable
    // is chosen.
    return later(*ini, *newest) ? SkinClient::lazer : SkinClient::stable;
}

std::optional<SkinNowReply> SkinNowCache::get(const std::optional<std::string>& skin_id,
                                              std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Having no skin ID is a key of its own: a reply stored without one is found again only by a
    // call without one.
    if (!filled_ || skin_id_ != skin_id) return std::nullopt;
    // The cast drops the fraction, so an entry aged 299.9 seconds counts as 299 and is still used;
    // it expires at 300.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - at_).count();
    if (age > 299) return std::nullopt;
    return reply_;
}

// There is room for one reply, so storing one for another skin ID replaces the last.
void SkinNowCache::put(const std::optional<std::string>& skin_id,
                       std::chrono::steady_clock::time_point at, const SkinNowReply& reply) {
    std::lock_guard lock(mutex_);
    filled_ = true;
    skin_id_ = skin_id;
    at_ = at;
    reply_ = reply;
}

namespace {

// Shared by all calls that bring no cache of their own. The language makes the first
// initialisation of a local static thread-safe.
SkinNowCache& process_cache() {
    static SkinNowCache cache;
    return cache;
}

std::chrono::steady_clock::time_point now_of(const SkinNowSources& s) {
    return s.now ? s.now() : std::chrono::steady_clock::now();
}

framework::Result<std::optional<SkinNowReply>> lazer_side(const fs::path& lazer_dir,
                                                          const SkinNowSources& sources) {
    std::optional<std::string> skin_id;
    if (auto ini = platform::read_file(lazer_dir / "game.ini")) skin_id = lazer_skin_id(*ini);
    SkinNowCache& cache = sources.cache ? *sources.cache : process_cache();
    // Changing to another skin misses at once because the ID differs. An edit to the same skin can
    // stay unseen until the entry expires, since the hash is part of the stored reply.
    if (auto hit = cache.get(skin_id, now_of(sources))) return std::optional<SkinNowReply>(*hit);
    auto rows = sources.read_lazer(lazer_dir);
    // A failed read is not cached, so the next call tries again.
    if (!rows) return framework::fail(rows.error());
    // Stands when no skin ID is set and also when the ID matches none of the rows.
    SkinNowReply reply{"default", "", std::nullopt, "lazer:default"};
    if (skin_id) {
        const auto& list = *rows.value();
        const auto row = std::find_if(list.begin(), list.end(),
                                      [&](const LazerSkinRow& r) { return r.id == *skin_id; });
        if (row != list.end()) {
            const std::string name(platform::trim_unicode_space(row->name));
            // These give kind "default" and no path, but keep the skin's own name and ID.
            if (row->is_protected || row->files.empty()) {
                reply = {"default", name, std::nullopt, "lazer:" + row->id};
            } else {
                reply = {"lazer", name, "lazer:" + row->id, "lazer:" + row->id + ":" + row->hash};
            }
        }
    }
    // The clock is read again here, so the time spent reading the rows does not count toward the
    // entry's age.
    cache.put(skin_id, now_of(sources), reply);
    return std::optional<SkinNowReply>(reply);
}

// The newest time of the folder, its direct sub-folders and the files a pack would take: a
// picture replaced in place changes neither the folder's time nor skin.ini's, and the account
// must still get the new skin.
std::uint64_t skin_folder_seconds(const fs::path& folder) {
    std::optional<std::timespec> newest = path_modified_time(folder);
    auto take = [&](const std::timespec& t) {
        if (!newest || later(t, *newest)) newest = t;
    };
    // Taken separately because the file listing leaves out links and files over its size limit,
    // while this time follows a link.
    if (auto ini = path_modified_time(folder / "skin.ini")) take(*ini);
    std::vector<std::timespec> subs;
    // This call also fills `subs`, so the loop over the sub-folder times has to come after it.
    for (const auto& f : skin_folder_files(folder, &subs)) take(f.mtime);
    for (const auto& t : subs) take(t);
    // A time before 1970 is negative and would turn into a huge number in the unsigned result.
    if (!newest || newest->tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(newest->tv_sec);
}

// A name of the Skins folder itself, as the page gives it: one file-name component, never a path
// that leads elsewhere.
bool one_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned so that UTF-8 names pass: where char is signed, their bytes would be
    // negative and fail the test against 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

std::optional<SkinNowReply> stable_side(const fs::path& stable_dir,
                                        const std::optional<std::string>& folder,
                                        const SkinNowSources& sources) {
    const fs::path skins_dir = stable_dir / "Skins";
    std::optional<std::string> name;
    std::error_code ec;
    // one_component has to be tested before the join, since joining an absolute path would replace
    // skins_dir entirely. A name that fails here is not an error; the user's settings file is
    // asked instead.
    if (folder && one_component(*folder) && fs::is_directory(skins_dir / *folder, ec))
        name = *folder;
    if (!name) {
        if (sources.stable_user_cfg)
            if (auto cfg = sources.stable_user_cfg(stable_dir)) name = cfg_skin_value(*cfg);
    }
    const SkinNowReply fallback{"default", "", std::nullopt, "stable:default"};
    if (!name) return fallback;
    const fs::path skin = skins_dir / *name;
    if (!fs::is_directory(skin, ec)) return fallback;
    // With a newest time of 120 seconds, the folder "Blue" gets the id "stable:Blue:120"; changes
    // within the same second give the same id.
    return SkinNowReply{"stable", *name, name_text(skin),
                        "stable:" + *name + ":" + std::to_string(skin_folder_seconds(skin))};
}

}  // namespace

// An empty optional is a success meaning that there is no client to ask, unlike a failure, which
// comes from reading osu!lazer's skins. Asking for osu!lazer without its folder falls through to
// osu!stable.
framework::Result<std::optional<SkinNowReply>> current_skin(
    const std::optional<fs::path>& lazer_dir, const std::optional<fs::path>& stable_dir,
    const std::optional<std::string>& folder, bool use_lazer, const SkinNowSources& sources) {
    if (use_lazer && lazer_dir) return lazer_side(*lazer_dir, sources);
    if (!stable_dir) return std::optional<SkinNowReply>();
    return stable_side(*stable_dir, folder, sources);
}

framework::Result<std::optional<SkinNowReply>> skin_now(const SkinNowSources& sources,
                                                        const std::optional<std::string>& client,
                                                        const std::optional<std::string>& folder) {
    std::optional<fs::path> stable_dir;
    if (sources.stable_exe && sources.stable_exe->has_parent_path())
        stable_dir = sources.stable_exe->parent_path();
    std::optional<fs::path> lazer_dir;
    if (sources.lazer_data_dir) {
        std::error_code a, b;
        // Both files are required, so a data folder left without its database or settings does not
        // count as osu!lazer.
        if (fs::is_regular_file(*sources.lazer_data_dir / "client.realm", a) &&
            fs::is_regular_file(*sources.lazer_data_dir / "game.ini", b))
            lazer_dir = sources.lazer_data_dir;
    }
    bool use_lazer = false;
    // The choice is made just when both clients are present. With one missing, the other is used
    // even if `client` names the missing one.
    if (!lazer_dir) use_lazer = false;
    else if (!stable_dir) use_lazer = true;
    else use_lazer = choose_skin_client(*stable_dir, *lazer_dir, client, sources.last_client) ==
                     SkinClient::lazer;
    return current_skin(lazer_dir, stable_dir, folder, use_lazer, sources);
}

}  // namespace skins

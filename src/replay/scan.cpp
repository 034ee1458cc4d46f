#include "replay/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

using ordered = nlohmann::ordered_json;

// A folder listing that closes itself; entries "." and ".." are left out.
class Listing {
  public:
    explicit Listing(const fs::path& path) : dir_(::opendir(path.c_str())) {}
    Listing(int parent_fd, const char* name) {
        const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            dir_ = ::fdopendir(fd);
            if (!dir_) ::close(fd);
        }
    }
    ~Listing() {
        if (dir_) ::closedir(dir_);
    }
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool open() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // The next name, or nullptr at the end (a failed read ends the listing too).
    const char* next() {
        while (dir_) {
            const dirent* e = ::readdir(dir_);
            if (!e) return nullptr;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            return e->d_name;
        }
        return nullptr;
    }

  private:
    DIR* dir_ = nullptr;
};

bool stat_entry(int dir_fd, const char* name, struct stat& info) {
    return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_folder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string lower_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The platform rule: osr in any case, exactly three letters.
bool osr_extension(const char* name) {
    const std::string ext = extension_of(fs::path(name));
    return ext.size() == 3 && platform::ascii_iequal(ext, "osr");
}

bool at_or_after(const struct timespec& t, const struct timespec& cutoff) {
    return t.tv_sec > cutoff.tv_sec || (t.tv_sec == cutoff.tv_sec && t.tv_nsec >= cutoff.tv_nsec);
}

std::string join_text(const fs::path& folder, const char* name) {
    return path_text(folder / name);
}

}  // namespace

std::vector<ReplayFolderCandidate> replay_folder_candidates(const ClientPlaces& places,
                                                            const std::vector<std::string>& extra) {
    std::vector<ReplayFolderCandidate> out;
    if (places.lazer_data) {
        fs::path p = *places.lazer_data / "exports";
        out.push_back({"lazer", p, path_text(p)});
    }
    if (places.stable_exe && places.stable_exe->has_parent_path()) {
        const fs::path dir = places.stable_exe->parent_path();
        out.push_back({"stable", dir / "Replays", path_text(dir / "Replays")});
        out.push_back({"datar", dir / "Data" / "r", path_text(dir / "Data" / "r")});
    }
    for (std::size_t i = 0; i < extra.size() && i < 12; ++i)
        out.push_back({"x" + std::to_string(i), fs::path(extra[i]), extra[i]});
    return out;
}

std::string scan_replay_folders(const std::vector<ReplayFolderCandidate>& candidates) {
    ordered result = ordered::array();
    for (const auto& c : candidates) {
        if (!is_folder(c.path)) continue;
        struct File {
            std::string name;
            std::uint64_t ms, size;
        };
        std::vector<File> files;
        Listing listing(c.path);
        if (listing.open()) {
            while (const char* name = listing.next()) {
                const std::string text = platform::utf8_lossy(name);
                const auto dot = text.rfind('.');
                const std::string ext =
                    lower_ascii(dot == std::string::npos ? text : text.substr(dot + 1));
                if (ext != "osr" && ext != "osrec") continue;
                struct stat info {};
                if (!stat_entry(listing.fd(), name, info) || !S_ISREG(info.st_mode)) continue;
                files.push_back({text, ms_since_1970(info.st_mtim),
                                 static_cast<std::uint64_t>(info.st_size)});
            }
        }
        std::stable_sort(files.begin(), files.end(),
                         [](const File& a, const File& b) { return a.ms > b.ms; });
        ordered list = ordered::array();
        for (auto& f : files)
            list.push_back(ordered{{"name", std::move(f.name)}, {"ms", f.ms}, {"size", f.size}});
        result.push_back(
            ordered{{"key", c.key}, {"path", c.path_text}, {"files", std::move(list)}});
    }
    return result.dump();
}

std::vector<RecentReplayFolder> recent_replay_folders(const ClientPlaces& places) {
    std::vector<RecentReplayFolder> out;
    if (places.stable_exe && places.stable_exe->has_parent_path())
        out.push_back({places.stable_exe->parent_path() / "Data" / "r", false});
    if (places.lazer_data) out.push_back({*places.lazer_data / "exports", true});
    std::erase_if(out, [](const RecentReplayFolder& f) { return !is_folder(f.path); });
    return out;
}

bool StoreVerdicts::is_replay(const StoreFile& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = verdicts_.find(file.path); it != verdicts_.end()) return it->second;
    const OsrHead head = reader_(file);
    if (head == OsrHead::unsure) return false;
    const bool yes = head == OsrHead::replay;
    verdicts_.emplace(file.path, yes);
    return yes;
}

std::string recent_replays_scan(const std::vector<RecentReplayFolder>& folders,
                                const std::optional<fs::path>& store, std::uint64_t limit,
                                const struct timespec& now, StoreVerdicts& verdicts) {
    struct Found {
        std::string path;
        std::uint64_t ms, size;
        bool lazer, store;
    };
    std::vector<Found> found;
    for (const auto& folder : folders) {
        Listing listing(folder.path);
        if (!listing.open()) continue;
        while (const char* name = listing.next()) {
            if (!osr_extension(name)) continue;
            struct stat info {};
            if (!stat_entry(listing.fd(), name, info) || !S_ISREG(info.st_mode)) continue;
            found.push_back({join_text(folder.path, name), ms_since_1970(info.st_mtim),
                             static_cast<std::uint64_t>(info.st_size), folder.lazer, false});
        }
    }
    if (store) {
        const struct timespec cutoff {now.tv_sec - STORE_WINDOW_SECONDS, now.tv_nsec};
        Listing top(*store);
        // Level one (0..f) is never pruned: its folders' times say nothing of the files deeper.
        while (top.open()) {
            const char* first = top.next();
            if (!first) break;
            Listing one(top.fd(), first);
            if (!one.open()) continue;
            const std::string one_path = path_text(*store / first);
            while (const char* second = one.next()) {
                struct stat info {};
                if (!stat_entry(one.fd(), second, info) || !at_or_after(info.st_mtim, cutoff))
                    continue;
                Listing two(one.fd(), second);
                if (!two.open()) continue;
                const std::string two_path = one_path + "/" + platform::utf8_lossy(second) + "/";
                while (const char* third = two.next()) {
                    struct stat file {};
                    if (!stat_entry(two.fd(), third, file) || !S_ISREG(file.st_mode) ||
                        !at_or_after(file.st_mtim, cutoff) || file.st_size < 100 ||
                        static_cast<std::uint64_t>(file.st_size) > REPLAY_MAX_BYTES)
                        continue;
                    std::string full = two_path + platform::utf8_lossy(third);
                    if (!verdicts.is_replay({full, two.fd(), third})) continue;
                    found.push_back({std::move(full), ms_since_1970(file.st_mtim),
                                     static_cast<std::uint64_t>(file.st_size), true, true});
                }
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.ms > b.ms; });
    const std::uint64_t keep = limit == 0 ? 1 : std::min(limit, RECENT_REPLAYS_MAX);
    if (found.size() > keep) found.resize(static_cast<std::size_t>(keep));
    ordered result = ordered::array();
    for (auto& f : found)
        result.push_back(ordered{{"path", std::move(f.path)},
                                 {"ms", f.ms},
                                 {"size", f.size},
                                 {"lazer", f.lazer},
                                 {"store", f.store}});
    return result.dump();
}

std::vector<std::string> find_new_replays(const std::optional<fs::path>& osu_exe,
                                          std::uint64_t since_ms) {
    if (!osu_exe || !osu_exe->has_parent_path()) return {};
    const fs::path folder = osu_exe->parent_path() / "Data" / "r";
    Listing listing(folder);
    std::vector<std::pair<std::uint64_t, std::string>> kept;
    while (listing.open()) {
        const char* name = listing.next();
        if (!name) break;
        if (extension_of(fs::path(name)) != "osr") continue;
        struct stat info {};
        if (!stat_entry(listing.fd(), name, info) || info.st_mtim.tv_sec < 0) continue;
        const std::uint64_t ms = ms_since_1970(info.st_mtim);
        if (ms <= since_ms) continue;
        kept.emplace_back(ms, join_text(folder, name));
    }
    std::stable_sort(kept.begin(), kept.end());
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

}  // namespace replay

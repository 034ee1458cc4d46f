/*
 * Finds osu! replay files on disk and reports them as JSON text or as a list of paths. Candidate
 * folders are worked out from the places of the two clients and then listed with their files,
 * while the recent scan merges ordinary replay folders with a hashed file store, whose files are
 * picked by content because their names tell nothing. Listings are walked through directory
 * descriptors, and entries are filtered by their stat data before any content is read. Verdicts on
 * store files are remembered between scans, and a small group of threads shares the reading of
 * those not yet known.
 */
#include "replay/scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "platform/text.h"
#include "replay/videos_dir.h"

namespace replay {

namespace {

using ordered = nlohmann::ordered_json;

// A folder listing that closes itself; entries "." and ".." are left out.
class Listing {
  public:
    explicit Listing(const fs::path& path) : dir_(::opendir(path.c_str())) {}
    // Opens a subfolder relative to its parent's descriptor, so no full path is built. O_DIRECTORY
    // makes a plain file fail here, which is how callers skip stray files: they test open() and
    // move on.
    Listing(int parent_fd, const char* name) {
        const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            dir_ = ::fdopendir(fd);
            // Once fdopendir succeeds the stream owns the descriptor and closedir releases it;
            // only on failure must it be closed by hand.
            if (!dir_) ::close(fd);
        }
    }
    ~Listing() {
        if (dir_) ::closedir(dir_);
    }
    // A copy would hold the same stream and close it twice.
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    bool open() const { return dir_ != nullptr; }
    // Call only when open() is true. The descriptor is valid no longer than the Listing itself.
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

// Links are not followed, so a symbolic link reports itself and fails the callers' S_ISREG test
// even when it points at a replay.
bool stat_entry(int dir_fd, const char* name, struct stat& info) {
    return ::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// Unlike stat_entry this follows links, so a link to a folder counts as a folder. A path that is
// missing or cannot be examined gives false.
bool is_folder(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The platform rule: osr in any case, exactly three letters.
bool osr_extension(const char* name) {
    const std::string ext = extension_of(fs::path(name));
    return ext.size() == 3 && platform::ascii_iequal(ext, "osr");
}

// Compares seconds first and nanoseconds only on a tie; a time equal to the cutoff counts as
// inside. With a cutoff of 100 s and 500 ns, 100 s and 499 ns is out and 101 s and 0 ns is in.
bool at_or_after(const struct timespec& t, const struct timespec& cutoff) {
    return t.tv_sec > cutoff.tv_sec || (t.tv_sec == cutoff.tv_sec && t.tv_nsec >= cutoff.tv_nsec);
}

std::string join_text(const fs::path& folder, const char* name) {
    return path_text(folder / name);
}

}  // namespace

// Builds paths without looking at the disk; scan_replay_folders drops those that are not folders.
std::vector<ReplayFolderCandidate> replay_folder_candidates(const ClientPlaces& places,
                                                            const std::vector<std::string>& extra) {
    std::vector<ReplayFolderCandidate> out;
    if (places.lazer_data) {
        fs::path p = *places.lazer_data / "exports";
        out.push_back({"lazer", p, path_text(p)});
    }
    // A bare file name has no parent folder to build from, so it yields no candidates.
    if (places.stable_exe && places.stable_exe->has_parent_path()) {
        const fs::path dir = places.stable_exe->parent_path();
        out.push_back({"stable", dir / "Replays", path_text(dir / "Replays")});
        out.push_back({"datar", dir / "Data" / "r", path_text(dir / "Data" / "r")});
    }
    // At most twelve extra folders are taken, with keys x0 to x11. The key follows the position in
    // the list, so reordering extra changes which folder a key means.
    for (std::size_t i = 0; i < extra.size() && i < 12; ++i)
        out.push_back({"x" + std::to_string(i), fs::path(extra[i]), extra[i]});
    return out;
}

std::string scan_replay_folders(const std::vector<ReplayFolderCandidate>& candidates) {
    ordered result = ordered::array();
    for (const auto& c : candidates) {
        // A candidate that is not a folder is left out of the result, whereas a folder that exists
        // but cannot be listed still appears, with no files.
        if (!is_folder(c.path)) continue;
        struct File {
            std::string name;
            std::uint64_t ms, size;
        };
        std::vector<File> files;
        Listing listing(c.path);
        if (listing.open()) {
            while (const char* name = listing.next()) {
                // The raw name is kept for the stat call, and this converted text goes into the
                // JSON, because dump() throws on invalid UTF-8.
                const std::string text = platform::utf8_lossy(name);
                // Without a dot the whole name is taken as the extension, so a file called just
                // "osr" is listed too.
                const auto dot = text.rfind('.');
                const std::string ext =
                    platform::ascii_lower(dot == std::string::npos ? text : text.substr(dot + 1));
                if (ext != "osr" && ext != "osrec") continue;
                struct stat info {};
                if (!stat_entry(listing.fd(), name, info) || !S_ISREG(info.st_mode)) continue;
                files.push_back({text, ms_since_1970(info.st_mtim),
                                 static_cast<std::uint64_t>(info.st_size)});
            }
        }
        // Newest first; files with equal times keep the order in which the folder listed them.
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

// The flag marks the lazer folder and travels with each file found there. Folders that do not
// exist are removed at the end.
std::vector<RecentReplayFolder> recent_replay_folders(const ClientPlaces& places) {
    std::vector<RecentReplayFolder> out;
    if (places.stable_exe && places.stable_exe->has_parent_path())
        out.push_back({places.stable_exe->parent_path() / "Data" / "r", false});
    if (places.lazer_data) out.push_back({*places.lazer_data / "exports", true});
    std::erase_if(out, [](const RecentReplayFolder& f) { return !is_folder(f.path); });
    return out;
}

void for_each_in_turn(std::size_t n, const std::function<void(std::size_t)>& body) {
    for (std::size_t i = 0; i < n; ++i) body(i);
}

// Answers from the remembered verdicts where it can and reads only the rest, in three stages: look
// up under the lock, read without it, store under it again. Since the lock is free during the
// reading, reader_ can run on several threads at once, and each must not return before every index
// has been handled.
std::vector<bool> StoreVerdicts::are_replays(const std::vector<StoreFile>& files,
                                             const ForEach& each) {
    std::vector<bool> yes(files.size(), false);
    std::vector<std::size_t> unknown;
    std::vector<Verdict*> slots;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < files.size(); ++i) {
            // A new path enters as pending. The pointer to its slot is used after the lock has
            // been let go and taken again, so verdicts_ must keep its elements in place when
            // others are added, and nothing may erase them meanwhile.
            Verdict& v = verdicts_.try_emplace(files[i].path, Verdict::pending).first->second;
            if (v == Verdict::pending) {
                unknown.push_back(i);
                slots.push_back(&v);
            } else {
                yes[i] = v == Verdict::replay;
            }
        }
    }
    if (unknown.empty()) return yes;
    // Each call writes only its own element, which needs no lock. This would not hold for a
    // vector<bool>, whose neighbouring elements share a word.
    std::vector<OsrHead> heads(unknown.size(), OsrHead::unsure);
    each(unknown.size(), [&](std::size_t k) { heads[k] = reader_(files[unknown[k]]); });
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t k = 0; k < unknown.size(); ++k) {
        // An unsure head is answered with false but stays pending, so the next scan reads that
        // file again.
        if (heads[k] == OsrHead::unsure) continue;
        // The slot may have been settled since the lookup, by another caller or by the same path
        // earlier in files. The first stored verdict stands, and the answer is taken from the slot
        // so that they all agree.
        if (*slots[k] == Verdict::pending)
            *slots[k] = heads[k] == OsrHead::replay ? Verdict::replay : Verdict::other;
        yes[unknown[k]] = *slots[k] == Verdict::replay;
    }
    return yes;
}

namespace {

// A few threads that read the heads of one folder's new files together: on a cold store nearly
// every file is new, and one open, read and close after another leaves the disk and the other
// cores idle. Started at the first folder with enough new files, ended with the scan.
class HeadReaders {
  public:
    HeadReaders() = default;
    HeadReaders(const HeadReaders&) = delete;
    HeadReaders& operator=(const HeadReaders&) = delete;
    ~HeadReaders() {
        {
            // The flag is set under the mutex so that a helper which has just tested it and is
            // about to sleep cannot miss the wake-up.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        start_.notify_all();
        // The threads use this object's members, so they must all have ended before those are
        // destroyed.
        for (auto& t : threads_) t.join();
    }

    // Calls body for each index below n and returns once all calls are over. The calling thread
    // works alongside the helpers. One run at a time: the round's state is shared, so two callers
    // may not overlap.
    void run(std::size_t n, const std::function<void(std::size_t)>& body) {
        if (n < TOGETHER_FROM) return for_each_in_turn(n, body);
        if (threads_.empty()) start_threads();
        // Still empty on a single core or when no thread could be started; the work is then done
        // here in turn.
        if (threads_.empty()) return for_each_in_turn(n, body);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = &body;
            count_ = n;
            next_.store(0);
            // Each helper must check in once per round, even if it finds no index left. The new
            // round number is what tells a sleeping helper that there is work.
            busy_ = threads_.size();
            ++round_;
        }
        start_.notify_all();
        std::exception_ptr failed;
        try {
            work(body, n);
        } catch (...) {
            failed = std::current_exception();  // thrown on once the helpers are done with body
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // body belongs to the caller and dies with its frame, so no helper may still be using it
        // when run returns or throws.
        done_.wait(lock, [&] { return busy_ == 0; });
        body_ = nullptr;
        if (failed) std::rethrow_exception(failed);
    }

  private:
    // Fewer new files than this are read in turn: waking the threads would cost more.
    static constexpr std::size_t TOGETHER_FROM = 16;
    static constexpr unsigned MOST_THREADS = 4;  // the caller's own included

    void start_threads() {
        // hardware_concurrency may return 0 when the count is unknown, which is taken as one core.
        // Eight cores give min(8, 4) - 1 = 3 helpers, and one core gives none.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned helpers = std::min(cores, MOST_THREADS) - 1;
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // no thread to be had: the ones there are (maybe none) do the work
            }
        }
    }

    // The shared counter hands each index to exactly one thread, so a slow file holds up only the
    // thread reading it. Each thread stops at its first number of n or more: with n = 20 and four
    // threads, the counter ends at 24.
    void work(const std::function<void(std::size_t)>& body, std::size_t n) {
        for (std::size_t i = next_.fetch_add(1); i < n; i = next_.fetch_add(1)) body(i);
    }

    void serve() {
        // Starting at 0 lets a helper that first gets the lock after round 1 was announced still
        // see that round as new and take part, which the busy count relies on.
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            start_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            // Copied while the lock is held, as the work itself runs unlocked.
            const auto* body = body_;
            const std::size_t n = count_;
            lock.unlock();
            work(*body, n);
            lock.lock();
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(std::size_t)>* body_ = nullptr;
    std::size_t count_ = 0;
    std::size_t busy_ = 0;
    std::uint64_t round_ = 0;
    bool stop_ = false;
    std::atomic<std::size_t> next_{0};
};

}  // namespace

// Collects from the plain folders by extension and from the store by age, size and content, then
// sorts everything newest first and cuts it to the limit. Folders that cannot be opened are passed
// over.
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
        // Lives for the whole store walk, so the threads serve all its folders, and is joined at
        // the end of this block, before the sorting.
        HeadReaders readers;
        const ForEach each = [&readers](std::size_t n,
                                        const std::function<void(std::size_t)>& body) {
            readers.run(n, body);
        };
        // Kept from folder to folder, so that a name or path costs no allocation once the
        // strings have grown to a store name's length.
        std::vector<std::string> names, paths;
        std::size_t count = 0;
        std::vector<struct stat> stats;
        std::vector<StoreFile> files;
        // Level one (0..f) is never pruned: its folders' times say nothing of the files deeper.
        while (top.open()) {
            const char* first = top.next();
            if (!first) break;
            // Opening relative to the parent fails for anything that is not a folder.
            Listing one(top.fd(), first);
            if (!one.open()) continue;
            const std::string one_path = path_text(*store / first);
            while (const char* second = one.next()) {
                struct stat info {};
                // Adding or renaming an entry updates its folder's time, so a second-level folder
                // older than the cutoff has gained no file since, and skipping it saves a stat for
                // each file inside.
                if (!stat_entry(one.fd(), second, info) || !at_or_after(info.st_mtim, cutoff))
                    continue;
                Listing two(one.fd(), second);
                if (!two.open()) continue;
                const std::string two_path = one_path + "/" + platform::utf8_lossy(second) + "/";
                // The folder's candidates first (readdir's names last only until its next
                // call), then their verdicts in one go.
                count = 0;
                stats.clear();
                while (const char* third = two.next()) {
                    struct stat file {};
                    // These tests need only the stat data, so files too old, too small or too
                    // large are never opened.
                    if (!stat_entry(two.fd(), third, file) || !S_ISREG(file.st_mode) ||
                        !at_or_after(file.st_mtim, cutoff) || file.st_size < 100 ||
                        static_cast<std::uint64_t>(file.st_size) > REPLAY_MAX_BYTES)
                        continue;
                    // Only the first count entries belong to the current folder; the vectors grow
                    // when it has more files than any before it and do not shrink.
                    if (count == names.size()) {
                        names.emplace_back();
                        paths.emplace_back();
                    }
                    // The raw name is what can open the file through the folder's descriptor. The
                    // path is converted to UTF-8 for the verdict key and the JSON.
                    names[count].assign(third);
                    paths[count].assign(two_path);
                    platform::append_utf8_lossy(paths[count], third);
                    ++count;
                    stats.push_back(file);
                }
                if (count == 0) continue;
                // Built only after the loop above, since growing names can move its strings and
                // leave earlier c_str() pointers dangling. The descriptor belongs to two, so these
                // entries are good for this folder only.
                files.clear();
                for (std::size_t i = 0; i < count; ++i)
                    files.push_back({paths[i], two.fd(), names[i].c_str()});
                const std::vector<bool> yes = verdicts.are_replays(files, each);
                for (std::size_t i = 0; i < count; ++i) {
                    if (!yes[i]) continue;
                    // The path can be moved out now that the verdicts are in; the slot is assigned
                    // afresh for the next folder. Store files are reported as lazer files.
                    found.push_back({std::move(paths[i]), ms_since_1970(stats[i].st_mtim),
                                     static_cast<std::uint64_t>(stats[i].st_size), true, true});
                }
            }
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.ms > b.ms; });
    // A limit of 0 still gives one replay, and anything above RECENT_REPLAYS_MAX is cut to it.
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

// Returns the paths of files changed after since_ms, oldest first. Without a folder to look in, or
// when it cannot be opened, the list is empty.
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
        // Times before 1970 are dropped, as the milliseconds are held unsigned.
        if (!stat_entry(listing.fd(), name, info) || info.st_mtim.tv_sec < 0) continue;
        const std::uint64_t ms = ms_since_1970(info.st_mtim);
        // Strictly later: a caller that passes the time of the last file it saw does not get that
        // file again.
        if (ms <= since_ms) continue;
        kept.emplace_back(ms, join_text(folder, name));
    }
    // Pairs compare by time and then by path, so files with the same time come in path order
    // whatever order the folder listed them in.
    std::stable_sort(kept.begin(), kept.end());
    std::vector<std::string> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

}  // namespace replay

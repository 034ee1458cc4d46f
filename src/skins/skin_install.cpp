/*
 * Takes a skin archive from memory to the osu! clients. install_skin writes the body to a fresh
 * .osk, unpacks that copy for osu!stable, then passes its path to osu!lazer or queues it in
 * SkinImports. unique_skin_path only proposes a free name; mkdir or an exclusive open settles who
 * gets it. The queue lives in a State shared with a detached waiter thread, with a mutex around
 * the job list and an atomic flag telling whether a waiter exists.
 */
#include "skins/skin_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "platform/processes.h"
#include "platform/read_file.h"
#include "platform/text.h"
#include "shell/safe_name.h"

namespace skins {

// The limit counts kept characters, not bytes, so a result can be up to 320 bytes of UTF-8.
// Dropped characters do not count: "a:b" gives "ab" and uses two of the 80.
std::string strip_name_chars(std::string_view name) {
    std::string out;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < name.size() && kept < 80;) {
        char32_t c = 0;
        std::size_t n = platform::utf8_decode(name.substr(i), c);
        if (n == 0) {
            // A stray byte stands for U+FFFD, which may stay in a name.
            out += "\xEF\xBF\xBD";
            // The replacement counts toward the 80, and the step is one byte because the decoder
            // gave no length to skip; without it the loop would never end.
            ++kept;
            ++i;
            continue;
        }
        const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
        const bool refused = c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' ||
                             c == '"' || c == '<' || c == '>' || c == '|';
        if (!control && !refused) {
            out.append(name.substr(i, n));
            ++kept;
        }
        i += n;
    }
    return out;
}

namespace {

// Trims twice because removing the dots can bare a space: "Blue .." becomes "Blue " and then
// "Blue". The views point into `stripped`, which has to stay alive until safe_file_name has run.
std::string skin_stem(std::string_view name) {
    const std::string stripped = strip_name_chars(name);
    std::string_view stem = platform::trim_unicode_space(stripped);
    while (!stem.empty() && stem.back() == '.') stem.remove_suffix(1);
    stem = platform::trim_unicode_space(stem);
    std::string safe = shell::safe_file_name(stem);
    return safe.empty() ? "Skin" : safe;
}

// Looks at the link itself, so a dangling link still counts as taken. A path whose status cannot
// be read counts as free, and the later mkdir or open then reports the real error.
bool taken(const fs::path& p) {
    std::error_code a, b;
    return fs::exists(fs::symlink_status(p, a)) ||
           fs::exists(fs::symlink_status(fs::path(p.string() + ".osk"), b));
}

}  // namespace

// With a folder "Blue" and a file "Blue (2).osk" present, the first two candidates are taken and
// the result is "Blue (3)". The answer holds just for the moment of the look, so callers must
// claim the name and be ready to ask again.
fs::path unique_skin_path(const fs::path& folder, std::string_view name) {
    const std::string stem = skin_stem(name);
    fs::path candidate = folder / stem;
    for (unsigned n = 2; taken(candidate); ++n)
        candidate = folder / (stem + " (" + std::to_string(n) + ")");
    return candidate;
}

bool process_running_at(const fs::path& exe) {
    auto list = platform::make_process_list();
    list->refresh_names();
    for (const auto& p : list->processes())
        for (const auto& path : p.paths)
            if (path == exe.native()) return true;
    return false;
}

// The hooks are set before a waiter can start and are not changed later, so they are read without
// the mutex. `jobs` needs it; `busy` is atomic because it is also read and set outside it.
struct SkinImports::State {
    Hooks hooks;
    mutable std::mutex mutex;
    std::vector<SkinImportJob> jobs;
    std::atomic<bool> busy{false};
};

SkinImports::SkinImports(Hooks hooks) : state_(std::make_shared<State>()) {
    state_->hooks = std::move(hooks);
}

// The caller must hold the mutex. The whole list is rewritten each time, so an emptied queue is
// stored as an empty array and its old jobs do not return on reload.
void SkinImports::save_locked(State& s) {
    if (!s.hooks.store) return;
    nlohmann::json list = nlohmann::json::array();
    for (const auto& j : s.jobs) list.push_back({{"exe", j.exe}, {"osk", j.osk}});
    std::error_code ec;
    fs::create_directories(s.hooks.store->parent_path(), ec);
    platform::write_file_atomically(*s.hooks.store, nlohmann::json{{"jobs", list}}.dump(), nullptr,
                                    0600);
}

void SkinImports::add(SkinImportJob job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        save_locked(*state_);
    }
    // The job must be in the list before this call. Either the running waiter still sees it, or
    // that waiter has already cleared `busy` under the mutex and a new one starts here, so no job
    // is left without a waiter.
    start_waiter();
}

// Stored jobs are added to those in memory, so call this once, before the first add; otherwise
// jobs already queued would be queued twice.
void SkinImports::reload() {
    if (!state_->hooks.store) return;
    const auto text = platform::read_file(*state_->hooks.store);
    if (!text) return;
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // ends at the next check.
    const auto doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("jobs") || !doc["jobs"].is_array()) return;
    bool any = false;
    {
        std::lock_guard lock(state_->mutex);
        for (const auto& j : doc["jobs"]) {
            if (!j.is_object() || !j.value("exe", nlohmann::json()).is_string() ||
                !j.value("osk", nlohmann::json()).is_string())
                continue;
            SkinImportJob job{j["exe"].get<std::string>(), j["osk"].get<std::string>()};
            std::error_code ec;
            if (!fs::is_regular_file(job.osk, ec)) continue;
            state_->jobs.push_back(std::move(job));
            any = true;
        }
        // Writes the shortened list back, so entries that were malformed or whose copy is gone are
        // dropped from the store too.
        save_locked(*state_);
    }
    if (any) start_waiter();
}

std::vector<SkinImportJob> SkinImports::pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->jobs;
}

bool SkinImports::busy() const { return state_->busy.load(); }

void SkinImports::start_waiter() {
    // exchange returns the old value, so of several simultaneous callers just the one that turned
    // false into true starts a thread.
    if (state_->busy.exchange(true)) return;
    std::thread(&SkinImports::waiter, state_).detach();
}

// Sleeps without the mutex, so add and pending are not held up for an interval. Both hooks run
// with it held, so they must not call back into add, reload or pending on the same object, which
// would deadlock.
void SkinImports::waiter(std::shared_ptr<State> s) {
    for (;;) {
        std::this_thread::sleep_for(s->hooks.interval);
        std::lock_guard lock(s->mutex);
        if (s->jobs.empty()) {
            s->busy.store(false);
            return;
        }
        try {
            if (!s->hooks.running_at(s->jobs.front().exe)) continue;
            // The list is emptied and saved before the first start, so a restart of the program
            // half-way does not hand the same skins over again.
            auto jobs = std::move(s->jobs);
            s->jobs.clear();
            save_locked(*s);
            for (const auto& job : jobs) s->hooks.start(job);  // a failed start is dropped
        } catch (...) {
            // A failed pass is tried again at the next one.
        }
    }
}

namespace {

// The skin's folder, claimed by making it: a name another install took meanwhile moves on to the
// next, so no install ever unpacks into, or cleans up, another's folder.
std::optional<fs::path> claim_skin_folder(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    // An error needs no check here: mkdir then fails with something other than EEXIST and the
    // claim ends.
    fs::create_directories(folder, ec);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = unique_skin_path(folder, name);
        if (::mkdir(target.c_str(), 0755) == 0) return target;
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

// The copy, never over another file and never through a link.
framework::Result<fs::path> write_copy(const fs::path& folder, std::string_view name,
                                       std::string_view body) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    for (int attempt = 0;; ++attempt) {
        const fs::path copy = fs::path(unique_skin_path(folder, name).string() + ".osk");
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100) continue;  // another install took the name
            return framework::fail(platform::os_error_text(errno));
        }
        std::size_t done = 0;
        // write may take fewer bytes than asked, so the loop goes on from `done` until the whole
        // body is out.
        while (done < body.size()) {
            const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                // Saved first, because close and unlink may overwrite errno.
                const int e = errno;
                ::close(fd);
                ::unlink(copy.c_str());
                return framework::fail(platform::os_error_text(e));
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) return framework::fail(platform::os_error_text(errno));
        return copy;
    }
}

}  // namespace

framework::Result<SkinInstallResult> install_skin(std::string_view name, std::string_view body,
                                                  const InstallSources& sources) {
    if (body.size() < OSK_BODY_MIN || body.size() > OSK_BODY_MAX || body.substr(0, 4) != "PK\x03\x04")
        return framework::fail("not a skin (.osk)");
    auto copy = write_copy(sources.copies_dir, name, body);
    if (!copy) return framework::fail(copy.error());

    SkinInstallResult result;
    if (sources.stable_skins) {
        // A failed claim or unpack leaves `stable` false without ending the install, since
        // osu!lazer can still take the copy.
        if (const auto target = claim_skin_folder(*sources.stable_skins, name)) {
            result.stable = extract_osk(copy.value(), *target, sources.unpack).ok();
            if (!result.stable) ::rmdir(target->c_str());  // still the empty folder claimed here
        }
    }
    if (!sources.lazer_exe) {
        result.lazer = "none";
    } else if (sources.running_at(*sources.lazer_exe)) {
        if (auto failure = sources.start_lazer(*sources.lazer_exe, copy.value())) {
            // osu!stable has the skin: the page must not download it again.
            if (!result.stable) return framework::fail(*failure);
            result.lazer = "none";
        } else {
            result.lazer = "imported";
        }
    } else {
        // `imports` must be set whenever osu!lazer is installed but not running. The job holds the
        // path of the copy, so the copy has to stay on disk until then.
        sources.imports->add({sources.lazer_exe->string(), copy.value().string()});
        result.lazer = "later";
    }
    return result;
}

}  // namespace skins

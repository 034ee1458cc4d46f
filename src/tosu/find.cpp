/*
 * Finds tosu's executable, trying the cheapest source first: the path remembered in tosu.json,
 * then the running processes, then the folders under a list of roots. FindInputs carries the last
 * two as functions, so find_tosu_exe calls each only when the earlier step found nothing. A path
 * found by searching is stored for the next call. accept_tosu_path stands apart and checks a path
 * given as text.
 */
#include "tosu/find.h"

#include <cstdlib>

#include "platform/drive_roots.h"
#include "platform/text.h"
#include "tosu/settings.h"

namespace tosu {

namespace fs = std::filesystem;

namespace {

// Does not follow links, so a link counts as present even when its target is gone.
bool something_at(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool lower_starts_with_tosu(std::string_view name) {
    return name.size() >= 4 && platform::ascii_iequal(name.substr(0, 4), "tosu");
}

// Unset, empty and non-UTF-8 values all give nothing, which lets the caller's fallback take over.
std::optional<fs::path> env_folder(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v || !platform::utf8_valid(v)) return std::nullopt;
    return fs::path(v);
}

}  // namespace

bool is_tosu_name(std::string_view name) {
    return platform::ascii_iequal(name, TOSU_EXE) || platform::ascii_iequal(name, TOSU_EXE_HERE);
}

bool is_overlay_name(std::string_view name) {
    return platform::ascii_iequal(name, OVERLAY_EXE) ||
           platform::ascii_iequal(name, OVERLAY_EXE_HERE);
}

// The order is the priority, since find_tosu_exe stops at its first hit: drives, then for each
// folder its Downloads, its Desktop and the folder itself. Absent folders are skipped.
std::vector<fs::path> search_roots(const std::vector<std::string>& drives,
                                   const std::vector<std::optional<fs::path>>& folders) {
    std::vector<fs::path> roots(drives.begin(), drives.end());
    for (const auto& f : folders) {
        if (!f) continue;
        roots.push_back(*f / "Downloads");
        roots.push_back(*f / "Desktop");
        roots.push_back(*f);
    }
    return roots;
}

FindInputs machine_find_inputs(const std::optional<fs::path>& local_data_dir) {
    FindInputs in;
    in.processes = [] {
        auto list = platform::make_process_list();
        list->refresh_names();
        return list->processes();
    };
    // Captured by value because the function is called after this one has returned, when the
    // reference may no longer hold.
    in.roots = [local_data_dir] {
        std::vector<std::string> drives;
        auto d = platform::drive_roots();
        while (auto r = d.next()) drives.push_back(*r);
        // The Windows variables come first; where they are unset, HOME, the given data folder and
        // /opt stand in.
        auto pick = [](const char* name, std::optional<fs::path> fallback) {
            auto v = env_folder(name);
            return v ? v : fallback;
        };
        return search_roots(
            drives, {pick("USERPROFILE", env_folder("HOME")), pick("LOCALAPPDATA", local_data_dir),
                     pick("ProgramFiles", fs::path("/opt"))});
    };
    return in;
}

namespace {

// The executable of the first tosu in the list; only that one is looked at, so without its path
// there is none.
std::optional<fs::path> running_tosu_path(const FindInputs& in) {
    if (!in.processes) return std::nullopt;
    for (const auto& p : in.processes()) {
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (!is_tosu_name(p.names[i])) continue;
            // Names and paths are matched by index, and the bounds check covers a path list
            // shorter than the names.
            if (i < p.paths.size() && !p.paths[i].empty()) return fs::path(p.paths[i]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_tosu_exe(const std::optional<fs::path>& tosu_json,
                                      const FindInputs& in) {
    // A remembered path is used as long as something is still there. Otherwise the search below
    // runs and overwrites it.
    if (auto remembered = read_text(read_tosu_json(tosu_json), "path");
        remembered && something_at(*remembered))
        return fs::path(*remembered);
    auto remember = [&](const fs::path& p) {
        (void)set_tosu_json(tosu_json, "path", p.string());  // a failed write loses no search
        return p;
    };
    if (auto running = running_tosu_path(in)) return remember(*running);
    if (!in.roots) return std::nullopt;
    for (const auto& root : in.roots()) {
        std::error_code ec;
        fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
        // A root that is missing or cannot be opened is passed over, so one bad root does not end
        // the search.
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const auto name = platform::utf8_lossy(it->path().filename().string());
            // Looks one level down only: a root's entry whose name begins with "tosu" in either
            // case, with the executable directly inside it. This keeps the search short even when
            // a root is a whole drive.
            if (!lower_starts_with_tosu(name)) continue;
            for (auto exe : {TOSU_EXE, TOSU_EXE_HERE}) {
                const fs::path candidate = it->path() / exe;
                if (something_at(candidate)) return remember(candidate);
            }
        }
    }
    return std::nullopt;
}

framework::Result<fs::path> accept_tosu_path(std::string_view text) {
    auto t = platform::trim_unicode_space(text);
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    if (t.empty()) return framework::fail(std::string(NOT_TOSU_TEXT));
    fs::path p{std::string(t)};
    std::error_code ec;
    // For a folder, the first name is taken if it is a file there, else the second. The second is
    // not tested here because the check below covers both.
    if (fs::is_directory(p, ec)) {
        const fs::path windows = p / TOSU_EXE;
        p = fs::is_regular_file(windows, ec) ? windows : p / TOSU_EXE_HERE;
    }
    // Follows links, unlike something_at, so a link to a real file is accepted and a broken one is
    // refused.
    if (!is_tosu_name(p.filename().string()) || !fs::is_regular_file(p, ec))
        return framework::fail(std::string(NOT_TOSU_TEXT));
    return p;
}

}  // namespace tosu

/*
 * Finds osu! executables by trying sources in a fixed order and returning the first hit.
 * find_lazer_exe asks clients.json before probing default folders; current_osu_exe asks the
 * process list, through running_osu_exe, before probing its own pair. Both probe through
 * first_existing.
 */
#include "osu/installations/executables.h"

#include "osu/installations/clients.h"
#include "osu/text.h"

namespace osu {

namespace {

bool is_osu_name(std::string_view name) {
    return ascii_iequal(name, "osu!.exe") || ascii_iequal(name, "osu!lazer.exe");
}

// An entry exists when its metadata can be read; whether it is a file is not asked.
std::optional<fs::path> first_existing(std::initializer_list<fs::path> candidates) {
    for (const auto& p : candidates) {
        std::error_code ec;
        // The error_code overload keeps an unreadable folder from throwing; it counts as missing
        // and the next candidate is tried.
        if (fs::exists(p, ec)) return p;
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> find_lazer_exe(const std::optional<fs::path>& data_dir) {
    if (auto remembered = client_path_from_json(data_dir, "lazer")) return remembered;
    const auto local = local_user_folder();
    if (!local) return std::nullopt;
    return first_existing(
        {*local / "osulazer" / "current" / "osu!.exe", *local / "osulazer" / "osu!.exe"});
}

std::optional<fs::path> running_osu_exe(const std::vector<platform::ProcessInfo>& processes,
                                        std::uint32_t uid) {
    for (const auto& p : processes) {
        if (p.uid != uid) continue;
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (!is_osu_name(p.names[i])) continue;
            // Names and paths are matched by index: a match on names[1] needs paths[1], and a
            // shorter paths list counts as no known path.
            if (i < p.paths.size() && !p.paths[i].empty()) return fs::path(p.paths[i]);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<fs::path> current_osu_exe(const std::vector<platform::ProcessInfo>& processes,
                                        std::uint32_t uid,
                                        const std::optional<fs::path>& local_folder) {
    if (auto running = running_osu_exe(processes, uid)) return running;
    // Also reached when the matching process had no known path, so a default installation can
    // stand in for it.
    if (!local_folder) return std::nullopt;
    return first_existing(
        {*local_folder / "osulazer" / "current" / "osu!.exe", *local_folder / "osu!" / "osu!.exe"});
}

}  // namespace osu

/*
 * Finds the osu! process by the names in the process list and answers questions about its windows.
 * find_osu_window is the query that rescans, and only when the last scan is old enough. The other
 * queries work from the pid and path that scan left in the OsuWatch, so a new watch answers
 * "nothing" until find_osu_window has run. Windows are chosen by largest_window, whose predicate
 * decides whether minimised ones count.
 */
#include "overlay/osu_window.h"

#include <algorithm>
#include <string_view>

namespace overlay {

namespace {

constexpr int SMALLEST_SIDE = 200;  // both sides must be larger
constexpr auto RESCAN_AFTER = std::chrono::seconds(1);

std::chrono::steady_clock::time_point now_of(const OsuWatch& watch) {
    return watch.clock ? watch.clock() : std::chrono::steady_clock::now();
}

void rescan(OsuWatch& watch) {
    // Cleared before the search, so a game that has exited is forgotten even when no process
    // matches.
    watch.pid.reset();
    watch.exe_path.reset();
    if (!watch.processes) return;
    watch.processes->refresh_names();  // the watch matches names only
    for (const auto& p : watch.processes->processes()) {
        for (std::size_t i = 0; i < p.names.size(); ++i) {
            if (!is_osu_file_name(p.names[i])) continue;
            watch.pid = p.pid;
            // Paths pair with names by index and may be missing; the pid is then known while
            // exe_path stays empty.
            if (i < p.paths.size() && !p.paths[i].empty()) watch.exe_path = p.paths[i];
            return;
        }
    }
}

// The largest usable window of the osu! process; a later window replaces a held one only with a
// strictly larger area, so among equals the topmost stays.
template <class Accept>
std::optional<platform::TopWindow> largest_window(OsuWatch& watch, Accept accept) {
    if (!watch.pid || !watch.windows) return std::nullopt;
    std::optional<platform::TopWindow> held;
    std::int64_t held_area = 0;
    for (const auto& w : watch.windows->top_windows(*watch.pid)) {
        if (w.pid != *watch.pid || !accept(w) || !w.outer) continue;
        if (w.outer->w <= SMALLEST_SIDE || w.outer->h <= SMALLEST_SIDE) continue;
        // Widened before multiplying, so the area is computed in 64 bits.
        const std::int64_t area = std::int64_t(w.outer->w) * w.outer->h;
        if (held && area <= held_area) continue;
        held = w;
        held_area = area;
    }
    return held;
}

}  // namespace

OsuWatch osu_watch_new(std::unique_ptr<platform::ProcessList> processes, platform::OtherWindows* windows,
                       MonoClock clock) {
    OsuWatch watch;
    watch.processes = std::move(processes);
    watch.windows = windows;
    watch.clock = std::move(clock);
    // Ten seconds back exceeds RESCAN_AFTER, so the first find_osu_window scans at once. The clock
    // must already be in place, as now_of reads it.
    watch.last_scan = now_of(watch) - std::chrono::seconds(10);
    return watch;
}

bool is_osu_file_name(std::string_view name) {
    return platform::same_name_ascii(name, "osu!.exe") || platform::same_name_ascii(name, "osu!lazer.exe");
}

OsuWindowRect find_osu_window(OsuWatch& watch) {
    const auto now = now_of(watch);
    if (now - watch.last_scan > RESCAN_AFTER) {
        watch.last_scan = now;
        rescan(watch);
    }
    const auto w = largest_window(watch, [](const platform::TopWindow& t) { return t.visible && !t.iconic; });
    if (!w) return {};
    return OsuWindowRect{true, w->outer->x, w->outer->y, w->outer->w, w->outer->h};
}

std::uint64_t pick_osu_hwnd(OsuWatch& watch) {
    // Unlike find_osu_window this accepts minimised windows, so the two can name different
    // windows.
    const auto w = largest_window(watch, [](const platform::TopWindow& t) { return t.visible || t.iconic; });
    return w ? w->id : 0;
}

void focus_osu_window(OsuWatch& watch) {
    if (!watch.pid || !watch.windows) return;
    const auto id = pick_osu_hwnd(watch);
    if (id == 0) return;
    if (watch.windows->is_iconic(id)) watch.windows->restore(id);
    watch.windows->activate(id);
}

OsuWindowRect osu_client_rect(OsuWatch& watch) {
    if (!watch.pid || !watch.windows) return {};
    const auto id = pick_osu_hwnd(watch);
    if (id == 0) return {};
    const auto r = watch.windows->client_rect(id);
    // An empty client area counts as not found.
    if (!r || r->w <= 0 || r->h <= 0) return {};
    return OsuWindowRect{true, r->x, r->y, r->w, r->h};
}

bool osu_is_stable(const OsuWatch& watch) {
    if (!watch.exe_path) return false;
    std::string lower = *watch.exe_path;
    // Only A to Z change, whatever the locale; other bytes of the path stay as they are.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    // The whole path is searched, folders included: "/Apps/OsuLazer/osu!.exe" gives false.
    return lower.find("osulazer") == std::string::npos;
}

bool osu_holds_foreground(OsuWatch& watch) {
    if (!watch.pid || !watch.windows) return false;
    const auto fg = watch.windows->foreground_pid();
    return fg != 0 && fg == *watch.pid;
}

}  // namespace overlay

// What the program knows of the running game: its process, which client it is, where its main
// window lies, and the exclusive-fullscreen state the visibility loop keeps.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/other_windows.h"
#include "platform/processes.h"

namespace overlay {

struct OsuWindowRect {
    bool found = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const OsuWindowRect&) const = default;
};

using MonoClock = std::function<std::chrono::steady_clock::time_point()>;

// Owned by one thread; queries go through the process list and window facility it was given.
struct OsuWatch {
    std::unique_ptr<platform::ProcessList> processes;
    platform::OtherWindows* windows = nullptr;  // not owned; nothing: no window is ever found
    std::optional<std::string> exe_path;
    std::optional<std::uint32_t> pid;
    std::chrono::steady_clock::time_point last_scan;
    MonoClock clock;

    bool knows_osu() const { return pid.has_value(); }
};

OsuWatch osu_watch_new(std::unique_ptr<platform::ProcessList> processes, platform::OtherWindows* windows,
                       MonoClock clock = {});

// "osu!.exe" or "osu!lazer.exe", whole and ASCII case-insensitive.
bool is_osu_file_name(std::string_view name);

OsuWindowRect find_osu_window(OsuWatch& watch);
void focus_osu_window(OsuWatch& watch);
OsuWindowRect osu_client_rect(OsuWatch& watch);
bool osu_is_stable(const OsuWatch& watch);
// The window of the known osu! process the hub minimises or focuses: the largest of more than
// 200 px a side, minimised ones included. 0 when none.
std::uint64_t pick_osu_hwnd(OsuWatch& watch);
// The owner of the foreground window is the known osu! process.
bool osu_holds_foreground(OsuWatch& watch);

// Process-wide exclusive-fullscreen state, kept by the visibility loop.
inline std::atomic<bool> OSU_EXCLUSIVE{false};
inline std::atomic<std::uint64_t> EXCLUSIVE_SEEN_MS{0};

}  // namespace overlay

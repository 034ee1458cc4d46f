// The cursor sampler: one thread that, while osu! has the focus, reads the cursor and the four
// click inputs at a fixed rate, maps the cursor into playfield pixels and hands the samples to
// the pages in batches (`cursor-batch`). It works over injected ports, so it runs on fakes too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cursor/game_area.h"
#include "platform/other_windows.h"
#include "platform/pointer_keys.h"

namespace cursor {

// The newest session and whether a sampler is wanted, in one word (session << 1 | running), so
// that a leaving thread can clear "running" only while the session is still its own: a start
// in between is never undone.
inline std::atomic<std::uint64_t> CURSOR_STATE{0};
// Virtual-key codes of osu!'s two click keys; written by cursor_start while a sampler reads them.
inline std::atomic<std::uint32_t> CLICK_KEY_1{0x5A};
inline std::atomic<std::uint32_t> CLICK_KEY_2{0x58};

// A new session marked running; its number.
std::uint64_t begin_session();
// cursor_stop: no sampler is wanted; the running one leaves at its next pass.
void stop_sampling();
// This session is the newest one and still wanted.
bool session_live(std::uint64_t session);
// Clears "running" when the session is still the newest (a leaving thread, or one that could not
// be started).
void end_session(std::uint64_t session);
bool cursor_running();

struct SamplerStats {
    std::uint64_t samples = 0;                // tick samples of this session
    std::optional<std::pair<int, int>> last;  // screen position at the last tick sample
    bool operator==(const SamplerStats&) const = default;
};
SamplerStats sampler_stats();

struct StartArgs {
    std::optional<std::uint32_t> hz;
    std::optional<std::uint64_t> batch_ms;
    std::optional<std::vector<std::string>> keys;
};
struct StartPlan {
    std::uint32_t hz = 60;
    std::uint64_t batch_ms = 100;
    bool operator==(const StartPlan&) const = default;
};
// cursor_start's argument rules: stores the click keys (osu!stable's settings asked only for a
// key the page did not name; a code of 0 keeps the previous one) and answers the rate and the
// batch interval. `stable_cfg` gives the text of osu!stable's user config, or nothing.
StartPlan apply_start_args(const StartArgs& args,
                           const std::function<std::optional<std::string>()>& stable_cfg);

using Log = std::function<void(std::string_view)>;

struct Session {
    std::uint64_t id = 0;
    std::uint32_t hz = 60;
    std::uint64_t batch_ms = 100;
};
// Starts a session: counters reset, the debug log deleted, the two start lines written. The rate
// is clamped to 10..250.
Session begin_sampler(std::uint32_t hz, std::uint64_t batch_ms,
                      const std::function<void()>& delete_log, const Log& log);

// The client area of osu!'s window in screen pixels; found only while its window is there.
struct ClientRect {
    bool found = false;
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ClientRect&) const = default;
};

// One look at the running osu!: its process id and executable (when known) and its window's
// client area.
struct OsuSeen {
    std::optional<std::uint32_t> pid;
    std::optional<std::string> exe_path;
    ClientRect client;
};

struct SamplerPorts {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<std::chrono::system_clock::time_point()> wall;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
    platform::PointerKeys* input = nullptr;
    // The foreground window, where `input` cannot follow it.
    platform::OtherWindows* windows = nullptr;
    // A look at the running osu! through a watch kept between looks; nothing: osu! is never found.
    std::function<OsuSeen()> look_osu;
    std::function<std::optional<nlohmann::json>()> lazer_scaling;
    std::function<std::optional<std::filesystem::path>()> lazer_data_dir;
    // A file's text; nothing when it cannot be read.
    std::function<std::optional<std::string>(const std::filesystem::path&)> read_text;
    // osu!stable's user config in that folder.
    std::function<std::optional<std::string>(const std::filesystem::path&)> stable_cfg;
    std::function<std::optional<platform::RawScreens>()> screens;
    std::function<void()> start_raw_mouse;
    // Sends one `cursor-batch`; false when it could not be sent.
    std::function<bool(nlohmann::json)> emit_batch;
    Log log;
};

// The thread body: runs until the session is stopped or replaced; pending samples are dropped.
void run_sampler(SamplerPorts& ports, const Session& session);

// "Some((0, 0, 1920, 1080))" or "None".
std::string client_text(const ClientRect& r);
// osu!lazer's process: the path, lower-cased, holds "osulazer" or ends with "osu!lazer.exe".
bool is_lazer_path(std::string_view exe_path);

}  // namespace cursor

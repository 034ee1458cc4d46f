// Starting tosu (the start gate, the start-up check, the tosu_start command) and stopping the
// tosu this program launched when it exits. Everything outside (processes, launching, killing,
// sleeping, the clock, events) is handed in, so tests record the calls in order.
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
#include <variant>
#include <vector>

#include "framework/result.h"
#include "platform/processes.h"

namespace tosu {

using Clock = std::chrono::steady_clock;

// The last start attempt that passed the gate, and whether this process has started tosu.
struct StartRecord {
    std::mutex lock;
    std::optional<Clock::time_point> last_attempt;
    std::atomic<bool> started_by_app{false};
};
StartRecord& tosu_proc();

struct StartHooks {
    std::optional<std::filesystem::path> tosu_json;
    std::function<bool()> tosu_running;
    std::function<std::optional<std::filesystem::path>()> find;
    std::function<bool(const std::filesystem::path& exe)> write_env;
    std::function<Clock::time_point()> now;
    // Starts tosu detached in its own session with the working folder; its process id, or the
    // system's error text.
    std::function<framework::Result<std::uint32_t>(const std::filesystem::path& exe,
                                                   const std::filesystem::path& dir)>
        launch;
    // A process's start (milliseconds since 1970), nothing when it no longer runs.
    std::function<std::optional<std::uint64_t>(std::uint32_t pid)> start_time_of;
    std::function<std::vector<platform::ProcessInfo>()> processes;
    std::function<void(std::uint32_t pid)> kill;  // SIGKILL
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<void(std::string_view event, nlohmann::json payload)> emit;
    std::function<std::optional<std::filesystem::path>()> stop_marker;
};

inline constexpr std::string_view TOSU_PROJECT_PAGE = "https://github.com/tosuapp/tosu";
inline constexpr std::string_view START_NOT_FOUND_TEXT =
    "tosu not found \u2014 set its location below";

// true: a start was launched; false: tosu runs already or the last attempt is under 15 s old;
// text: tosu was not found or could not be started.
using StartOutcome = std::variant<bool, std::string>;
StartOutcome start_tosu(StartRecord& record, const StartHooks& hooks);

// "running", or "starting" once `start_in_background` has been handed the start; fails when
// tosu is not found.
framework::Result<std::string> tosu_start_command(const StartHooks& hooks,
                                                  const std::function<void()>& start_in_background);

// The start-up check, once per process start.
void tosu_autostart(StartRecord& record, const StartHooks& hooks);

// At exit: stops the tosu this program launched (its recorded pid and start time) and that
// tosu's in-game overlay, never a tosu the player started; a record that no longer names a
// running process is cleared.
void tosu_stop_on_exit(StartRecord& record, const StartHooks& hooks);

}  // namespace tosu

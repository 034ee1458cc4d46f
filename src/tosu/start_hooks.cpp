/*
 * Fills a StartHooks with the calls through which tosu is started and stopped on a Linux machine:
 * process lists, clock, sleep, kill, detached launch and env file. machine_start_hooks only stores
 * them, so the work happens when a hook is called. Its process hooks make a fresh list per call
 * and share no state. The tosu_json path, find and emit come from the caller and are passed
 * through.
 */
#include "tosu/start_hooks.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "framework/app.h"
#include "platform/desktop.h"
#include "platform/read_file.h"
#include "tosu/env.h"
#include "tosu/find.h"
#include "tosu/info.h"

namespace tosu {

namespace fs = std::filesystem;

framework::Result<std::uint32_t> launch_detached(const fs::path& exe, const fs::path& dir) {
    // A path with a folder in it: a bare name would be searched on PATH instead of here.
    const fs::path program = exe.has_parent_path() ? exe : fs::path(".") / exe;
    const auto child = platform::start_detached({program.string(), {}, dir.string(), true});
    if (child.error) return framework::fail(*child.error);
    return static_cast<std::uint32_t>(child.pid);
}

std::optional<std::uint64_t> process_start_ms(std::uint32_t pid) {
    const auto stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // The name in parentheses may hold anything; the fields follow its last ')'.
    const auto close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat->substr(close + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") return std::nullopt;
    std::string field;
    // Counting as /proc/<pid>/stat does, the state just read is field 3. This drops fields 4 to
    // 21, so the next read is field 22, the start time. On a short line the stream fails and the
    // read of ticks fails with it.
    for (int i = 4; i <= 21 && fields >> field; ++i) {
    }
    std::uint64_t ticks = 0;
    if (!(fields >> ticks)) return std::nullopt;
    std::ifstream proc_stat("/proc/stat");
    std::string key;
    std::uint64_t btime = 0;
    while (proc_stat >> key) {
        if (key == "btime") {
            proc_stat >> btime;
            break;
        }
    }
    const long hz = ::sysconf(_SC_CLK_TCK);
    // A btime of 0 means the key was not found; the hz check also keeps the division below from
    // dividing by zero.
    if (btime == 0 || hz <= 0) return std::nullopt;
    // Multiplies before dividing to keep the part below a second: 12345 ticks at 100 Hz give
    // 123450 ms, where dividing first would give 123000.
    return btime * 1000 + ticks * 1000 / static_cast<std::uint64_t>(hz);
}

StartHooks machine_start_hooks(std::optional<fs::path> tosu_json,
                               std::function<std::optional<fs::path>()> find,
                               std::function<void(std::string_view, nlohmann::json)> emit,
                               std::optional<fs::path> local_data_dir) {
    StartHooks h;
    h.tosu_json = std::move(tosu_json);
    h.tosu_running = [] {
        auto list = platform::make_process_list();
        list->refresh_names();
        return any_process_named(list->processes(), is_tosu_name);
    };
    h.find = std::move(find);
    h.write_env = [](const fs::path& exe) { return write_tosu_env(exe, framework::PAGE_HOST); };
    h.now = [] { return Clock::now(); };
    h.launch = launch_detached;
    h.start_time_of = process_start_ms;
    h.processes = [] {
        auto list = platform::make_process_list();
        list->refresh();
        return list->processes();
    };
    h.kill = [](std::uint32_t pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); };
    h.sleep = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    h.emit = std::move(emit);
    // An error making the folder is dropped and the path is returned anyway, so a caller learns of
    // it only on using the path.
    h.stop_marker = [local_data_dir]() -> std::optional<fs::path> {
        if (!local_data_dir) return std::nullopt;
        std::error_code ec;
        fs::create_directories(*local_data_dir, ec);
        return *local_data_dir / "tosu.stop";
    };
    return h;
}

}  // namespace tosu

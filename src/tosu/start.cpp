/*
 * Starts tosu and, at exit, stops the one it started. start_tosu passes a shared time gate, writes
 * the settings, launches, and records pid and start time in tosu.json; tosu_stop_on_exit reads
 * that record back and kills tosu just when both match. The autostart calls start_tosu directly,
 * while the command leaves the start to its callback. Because the record is in the file, a tosu
 * launched by an earlier run can be stopped too.
 */
#include "tosu/start.h"

#include "tosu/find.h"
#include "tosu/settings.h"

namespace tosu {

namespace fs = std::filesystem;
using nlohmann::json;

StartRecord& tosu_proc() {
    static StartRecord record;
    return record;
}

namespace {

// Test and update under one hold, so of several callers within 15 s only the first goes on.
bool pass_gate(StartRecord& record, Clock::time_point now) {
    std::lock_guard guard(record.lock);
    // Whole seconds are compared: 14.9 counts as 14 and is refused, 15.0 passes. A refusal leaves
    // last_attempt as it was, so repeated tries do not lengthen the wait.
    if (record.last_attempt &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *record.last_attempt).count() <= 14)
        return false;
    record.last_attempt = now;
    return true;
}

struct Launched {
    std::uint32_t pid;
    std::uint64_t started_at;
};

std::optional<Launched> recorded_launch(const json& settings) {
    if (!settings.is_object()) return std::nullopt;
    const auto pid = settings.find("started_pid");
    const auto at = settings.find("started_at");
    if (pid == settings.end() || at == settings.end() || !pid->is_number_unsigned() ||
        !at->is_number_unsigned())
        return std::nullopt;
    return Launched{static_cast<std::uint32_t>(pid->get<std::uint64_t>()),
                    at->get<std::uint64_t>()};
}

// A pid can be given to another process after tosu ends, so the start time must match as well.
bool still_runs(const StartHooks& hooks, const Launched& l) {
    const auto at = hooks.start_time_of(l.pid);
    return at && *at == l.started_at;
}

}  // namespace

StartOutcome start_tosu(StartRecord& record, const StartHooks& hooks) {
    if (hooks.tosu_running()) return false;
    // The attempt is used up here, before the search, so a miss or a failed launch also holds back
    // the next one.
    if (!pass_gate(record, hooks.now())) return false;
    const auto exe = hooks.find();
    if (!exe)
        return "tosu not found \u2014 set its location in the hub, or download it from " +
               std::string(TOSU_PROJECT_PAGE);
    const fs::path dir = exe->parent_path();
    (void)hooks.write_env(*exe);
    record.started_by_app = true;
    (void)set_tosu_json(hooks.tosu_json, "started_by_app", true);
    // No scheduled task and no elevation here: tosu is started directly.
    auto launched = hooks.launch(*exe, dir);
    if (!launched) return launched.error();
    const auto pid = launched.value();
    (void)set_tosu_json(hooks.tosu_json, "started_pid", pid);
    // 0 never matches a running process: a tosu that ended at once is not stopped later.
    (void)set_tosu_json(hooks.tosu_json, "started_at", hooks.start_time_of(pid).value_or(0));
    return true;
}

framework::Result<std::string> tosu_start_command(
    const StartHooks& hooks, const std::function<void()>& start_in_background) {
    if (hooks.tosu_running()) return std::string("running");
    if (!hooks.find()) return framework::fail(std::string(START_NOT_FOUND_TEXT));
    start_in_background();
    return std::string("starting");
}

void tosu_autostart(StartRecord& record, const StartHooks& hooks) {
    if (!hooks.find()) {
        hooks.emit("tosu-missing", true);
        return;
    }
    if (const auto marker = hooks.stop_marker()) {
        std::error_code ec;
        fs::remove(*marker, ec);
    }
    (void)start_tosu(record, hooks);
}

void tosu_stop_on_exit(StartRecord& record, const StartHooks& hooks) {
    const json settings = read_tosu_json(hooks.tosu_json);
    if (!read_flag_default_true(settings, "close_with_app")) return;
    // The record covers this run, the file's flag a tosu left by an earlier one.
    if (!record.started_by_app && !read_flag_default_false(settings, "started_by_app")) return;
    const auto launched = recorded_launch(settings);
    if (launched && still_runs(hooks, *launched)) {
        // Its overlay first: once tosu is gone the overlay's parent is no longer known.
        for (const auto& p : hooks.processes()) {
            if (p.parent != launched->pid) continue;
            for (const auto& name : p.names)
                if (is_overlay_name(name)) {
                    hooks.kill(p.pid);
                    break;
                }
        }
        hooks.kill(launched->pid);
        // Waits at most 20 times 200 ms, 4 seconds in all, and ends as soon as the process is
        // gone.
        for (int i = 0; i < 20 && still_runs(hooks, *launched); ++i)
            hooks.sleep(std::chrono::milliseconds(200));
    }
    // If tosu outlived the kill the flag stays, so a later exit tries again.
    if (!launched || !still_runs(hooks, *launched))
        (void)set_tosu_json(hooks.tosu_json, "started_by_app", false);
}

}  // namespace tosu

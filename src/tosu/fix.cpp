/*
 * Writes tosu's settings again, kills the overlay and then tosu if tosu runs, and hands a new
 * start to the background. A failed settings write does not end the run; it decides which text the
 * caller gets when tosu could not be closed.
 */
#include "tosu/fix.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/processes.h"

namespace tosu {

using namespace std::chrono_literals;

framework::Result<std::string> tosu_fix(const FixHooks& hooks, bool elevate) {
    const auto& h = hooks.start;
    const auto exe = h.find();
    if (!exe) return framework::fail(std::string(FIX_NOT_FOUND_TEXT));
    const bool fixed = h.write_env(*exe);
    if (h.tosu_running()) {
        (void)hooks.kill_named(is_overlay_name);
        const bool closed = hooks.kill_named(is_tosu_name);
        // With no task to end and no elevated restart here, `elevate` changes nothing.
        (void)elevate;
        if (!closed) return framework::fail(std::string(fixed ? FIX_FIXED_TEXT : FIX_CLOSE_TEXT));
        // start_tosu does nothing while it still sees tosu running, so the killed process gets
        // time to leave the list.
        h.sleep(900ms);
    }
    hooks.start_in_background();
    return std::string("restarting");
}

bool kill_own_processes_named(bool (*matches)(std::string_view)) {
    auto list = platform::make_process_list();
    list->refresh_names();
    const uid_t me = ::getuid();
    bool any = false, all = true;
    for (const auto& p : list->processes()) {
        bool named = false;
        for (const auto& n : p.names) named = named || matches(n);
        if (!named) continue;
        struct stat st {};
        // A process that ended after the listing fails stat, and so counts as not closed.
        if (::stat(("/proc/" + std::to_string(p.pid)).c_str(), &st) != 0 || st.st_uid != me) {
            all = false;
            continue;
        }
        any = true;
        if (::kill(static_cast<pid_t>(p.pid), SIGKILL) != 0) all = false;
    }
    return any && all;
}

}  // namespace tosu

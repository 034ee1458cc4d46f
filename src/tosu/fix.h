// tosu_fix: write the program's settings into tosu.env again and restart tosu so it reads them.
// No scheduled task and no elevation here: tosu is closed with this user's rights and started
// again from a thread; one that cannot be closed gets the two "close tosu" texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/result.h"
#include "tosu/find.h"
#include "tosu/start.h"

namespace tosu {

struct FixHooks {
    StartHooks start;
    // SIGKILL to this user's processes of a name; true when at least one was found and every
    // signal was taken.
    std::function<bool(bool (*matches)(std::string_view))> kill_named;
    std::function<void()> start_in_background;
};

inline constexpr std::string_view FIX_NOT_FOUND_TEXT =
    "tosu not found \u2014 set its location first";
inline constexpr std::string_view FIX_FIXED_TEXT =
    "tosu's settings are fixed \u2014 close tosu (it runs as administrator), then press the tosu "
    "tile";
inline constexpr std::string_view FIX_CLOSE_TEXT =
    "couldn't close tosu \u2014 close it yourself, then press the tosu tile";

// "restarting", or one of the three texts above.
framework::Result<std::string> tosu_fix(const FixHooks& hooks, bool elevate);

// This machine's kill by name (the processes' owner read from /proc).
bool kill_own_processes_named(bool (*matches)(std::string_view));

}  // namespace tosu

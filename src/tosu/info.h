// tosu_info: whether tosu is found, where, whether it runs, and the player's two switches. A found
// path is kept for the process; a miss is searched again only after 20 whole seconds.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/processes.h"
#include "tosu/settings.h"

namespace tosu {

// True when a process of one of the names runs (a fresh list each call).
bool any_process_named(const std::vector<platform::ProcessInfo>& processes,
                       bool (*matches)(std::string_view));

struct InfoInputs {
    std::function<bool()> running;
    std::function<std::optional<std::filesystem::path>()> find;
    std::function<std::chrono::steady_clock::time_point()> now;
};

// {"found","path","running","admin","close_with_app"}.
nlohmann::json tosu_info(TosuState& state, const std::optional<std::filesystem::path>& tosu_json,
                         const InfoInputs& in);

}  // namespace tosu

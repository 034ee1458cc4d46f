// Joins the cursor area to the program: the two rows that start and stop the sampler.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/joins.h"

namespace shell {
class Host;
}

namespace cursor {

void install(shell::Joins& j);

// What the sampler asks of the osu! installations: osu!stable's executable, osu!lazer's data
// folder and its screen scaling (a `LazerScaling` record). Each answers nothing until set.
struct OsuLookups {
    std::function<std::optional<std::filesystem::path>()> find_stable_exe;
    std::function<std::optional<std::filesystem::path>()> lazer_data_dir;
    std::function<std::optional<nlohmann::json>()> lazer_scaling;
};
// Set before the program starts (or by a test).
void set_osu_lookups(OsuLookups lookups);

// Starts a sampler session on a thread of its own, ending a running one.
void start_cursor_sampler(shell::Host& host, std::uint32_t hz, std::uint64_t batch_ms);

}  // namespace cursor

// How much of the machine the program, tosu, tosu's in-game overlay and OBS use, from one process
// table kept between calls so each call's CPU figures cover the time since the one before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/processes.h"

namespace overlay {

using ChildrenMap = std::map<std::uint32_t, std::vector<std::uint32_t>>;

std::set<std::uint32_t> collect_process_tree(const std::vector<std::uint32_t>& seeds, const ChildrenMap& children,
                                             const std::set<std::uint32_t>& excluded);

struct PerfSources {
    std::function<std::unique_ptr<platform::ProcessList>()> make_list;
    std::uint32_t own_pid = 0;
    unsigned processors = 1;
    std::function<std::optional<std::uint64_t>(std::uint32_t)> private_bytes;
};

// Serialised by one lock; the first call makes the table and answers `ready` false.
nlohmann::json perf_usage(const PerfSources& sources);
// Back to no table (tests).
void reset_perf_table();

}  // namespace overlay

/*
 * Totals CPU and memory for four groups of processes and returns them as JSON. perf_usage holds
 * one lock while it refreshes the shared table, maps parents to children and picks starting
 * processes by name or own pid. collect_process_tree then widens each start to its descendants,
 * and usage_entry sums the result.
 */
#include "overlay/perf.h"

#include <mutex>

namespace overlay {

namespace {

struct PerfTable {
    std::mutex lock;
    std::unique_ptr<platform::ProcessList> table;
};
PerfTable PERF_SYSTEM;

// The Windows names, and the names the same programs have here.
bool named(const platform::ProcessInfo& p, std::initializer_list<std::string_view> wanted) {
    for (const auto& n : p.names)
        for (const auto w : wanted)
            if (platform::same_name_ascii(n, w)) return true;
    return false;
}

nlohmann::json usage_entry(const platform::ProcessList& list, unsigned processors, const std::set<std::uint32_t>& ids,
                           const PerfSources& sources) {
    // Null rather than zeros tells a group that is not running from one that is idle.
    if (ids.empty()) return nullptr;
    float cpu = 0;
    std::uint64_t mem = 0;
    for (const auto& p : list.processes()) {
        if (!ids.count(p.pid)) continue;
        cpu += static_cast<float>(p.cpu_percent);
        // Private bytes are preferred; memory_bytes stands in when there is no callback or it has
        // no answer.
        const auto priv = sources.private_bytes ? sources.private_bytes(p.pid) : std::nullopt;
        mem += priv ? *priv : p.memory_bytes;
    }
    // The sum is spread over the processors: 150 on 8 of them gives 18.75. A count of 0 is taken
    // as 1 to avoid dividing by zero.
    return nlohmann::json{{"cpu", cpu / static_cast<float>(processors == 0 ? 1 : processors)}, {"mem", mem}};
}

}  // namespace

std::set<std::uint32_t> collect_process_tree(const std::vector<std::uint32_t>& seeds, const ChildrenMap& children,
                                             const std::set<std::uint32_t>& excluded) {
    std::set<std::uint32_t> out;
    std::vector<std::uint32_t> stack(seeds.begin(), seeds.end());
    while (!stack.empty()) {
        const auto id = stack.back();
        stack.pop_back();
        // Skipping an id also skips its children: with 1 -> {2, 3}, 3 -> {4} and 3 excluded, seed
        // 1 yields {1, 2}.
        if (excluded.count(id)) continue;
        // An id already taken is not expanded again, so overlapping seeds or a loop in the parent
        // links still end.
        if (!out.insert(id).second) continue;
        if (const auto it = children.find(id); it != children.end())
            stack.insert(stack.end(), it->second.begin(), it->second.end());
    }
    return out;
}

nlohmann::json perf_usage(const PerfSources& sources) {
    std::lock_guard lock(PERF_SYSTEM.lock);
    const bool ready = PERF_SYSTEM.table != nullptr;
    if (!ready) PERF_SYSTEM.table = sources.make_list();
    auto& list = *PERF_SYSTEM.table;
    list.refresh();
    ChildrenMap children;
    std::vector<std::uint32_t> overlay_seeds, tosu_seeds, obs_seeds;
    for (const auto& p : list.processes()) {
        if (p.parent) children[*p.parent].push_back(p.pid);
        if (named(p, {"tosu-ingame-overlay.exe", "tosu-ingame-overlay"})) overlay_seeds.push_back(p.pid);
        else if (named(p, {"tosu.exe", "tosu"})) tosu_seeds.push_back(p.pid);
        if (named(p, {"obs64.exe", "obs"})) obs_seeds.push_back(p.pid);
    }
    const auto overlay_ids = collect_process_tree(overlay_seeds, children, {});
    // The overlay's tree is left out here, so an overlay running below tosu is not counted in
    // both. The app and obs trees exclude nothing and may overlap the others.
    const auto tosu_ids = collect_process_tree(tosu_seeds, children, overlay_ids);
    const auto app_ids = collect_process_tree({sources.own_pid}, children, {});
    const auto obs_ids = collect_process_tree(obs_seeds, children, {});
    nlohmann::json out = nlohmann::json::object();
    out["ready"] = ready;
    nlohmann::json app = usage_entry(list, sources.processors, app_ids, sources);
    // The app entry is an object even when its pid is not in the table.
    out["app"] = app.is_null() ? nlohmann::json{{"cpu", 0.0F}, {"mem", 0}} : app;
    out["tosu"] = usage_entry(list, sources.processors, tosu_ids, sources);
    out["overlay"] = usage_entry(list, sources.processors, overlay_ids, sources);
    out["obs"] = usage_entry(list, sources.processors, obs_ids, sources);
    return out;
}

void reset_perf_table() {
    std::lock_guard lock(PERF_SYSTEM.lock);
    PERF_SYSTEM.table.reset();
}

}  // namespace overlay

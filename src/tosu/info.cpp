/*
 * Answers tosu_info from a cache guarded by the state's lock: a first call, a forgotten lookup or
 * an old enough miss runs the search, and a hit is reused without checking the file again. The
 * running flag and both switches are read afresh on each call.
 */
#include "tosu/info.h"

#include "platform/text.h"

namespace tosu {

bool any_process_named(const std::vector<platform::ProcessInfo>& processes,
                       bool (*matches)(std::string_view)) {
    for (const auto& p : processes)
        for (const auto& name : p.names)
            if (matches(name)) return true;
    return false;
}

nlohmann::json tosu_info(TosuState& state, const std::optional<std::filesystem::path>& tosu_json,
                         const InfoInputs& in) {
    const bool running = in.running();
    std::lock_guard guard(state.lock);
    bool search = state.never_looked;
    if (!search && !state.found) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::seconds>(in.now() - state.checked_at);
        // The cast drops the fraction: 19.9 seconds count as 19 and keep the miss, 20.0 search
        // again.
        search = waited.count() > 19;
    }
    if (search) {
        // Searching under the lock makes simultaneous callers wait and share one result.
        const auto found = in.find();
        state.never_looked = false;
        state.checked_at = in.now();
        state.found = found.has_value();
        state.path = found ? std::optional<std::string>(platform::utf8_lossy(found->string()))
                           : std::nullopt;
    }
    nlohmann::json reply = nlohmann::json::object();
    reply["found"] = state.found;
    reply["path"] = state.path ? nlohmann::json(*state.path) : nlohmann::json(nullptr);
    reply["running"] = running;
    reply["admin"] = read_flag_default_true(read_tosu_json(tosu_json), "admin");
    reply["close_with_app"] = read_flag_default_true(read_tosu_json(tosu_json), "close_with_app");
    return reply;
}

}  // namespace tosu

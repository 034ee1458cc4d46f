/*
 * Reads start-up switches from the environment and from JSON files, and turns a missing, malformed
 * or wrongly typed source into a default or into nothing instead of an error. Both file readers go
 * through one helper that accepts only a top-level JSON object.
 */
#include "config/startup_settings.h"

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/read_file.h"
#include "platform/text.h"

namespace config {

std::atomic<bool> TASKBAR_KEEP{true};

namespace {

std::optional<nlohmann::json> read_object(const std::filesystem::path& p) {
    const auto text = platform::read_file(p);
    if (!text) return std::nullopt;
    // The last argument turns off exceptions, so broken JSON comes back as a discarded value and
    // is refused below.
    auto v = nlohmann::json::parse(*text, nullptr, false);
    if (v.is_discarded() || !v.is_object()) return std::nullopt;
    return v;
}

}  // namespace

bool overlay_always_value(const char* value) {
    return value != nullptr && platform::utf8_valid(value);
}

bool overlay_always_from_env() { return overlay_always_value(std::getenv("OSU_OVERLAY_ALWAYS")); }

std::optional<bool> read_taskbar_setting(const std::filesystem::path& app_json) {
    auto v = read_object(app_json);
    if (!v) return std::nullopt;
    auto it = v->find("taskbar");
    if (it == v->end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

bool read_smooth_setting(const std::optional<std::filesystem::path>& perf_json) {
    if (!perf_json) return true;
    auto v = read_object(*perf_json);
    if (!v) return true;
    auto it = v->find("smooth");
    return !(it != v->end() && it->is_boolean() && !it->get<bool>());
}

}  // namespace config

// One overlay widget's place and switch, and the layout map of every widget by label, as pages
// send it and overlay.json holds it.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace shell {

struct WidgetCfg {
    bool enabled = true;
    double fx = 0, fy = 0;
    std::optional<std::string> mon;
    double ax = 0, ay = 0;
    bool operator==(const WidgetCfg&) const = default;
};

using WidgetMap = std::map<std::string, WidgetCfg>;

// Reads one record (object or array form). Nothing, with why in `why`, when it is refused.
std::optional<WidgetCfg> widget_cfg_from_json(const nlohmann::json& value, std::string& why);
// Reads a whole map: one refused entry refuses the map.
std::optional<WidgetMap> widget_map_from_json(const nlohmann::json& value, std::string& why);

nlohmann::ordered_json widget_cfg_to_json(const WidgetCfg& cfg);
nlohmann::ordered_json widget_map_to_json(const WidgetMap& map);

}  // namespace shell

/*
 * Converts widget records and label maps to and from JSON, putting the reason for a refusal in
 * `why`. The take_ helpers check one value's type and write `out` on success alone;
 * widget_cfg_from_json chains them for both input forms, and widget_map_from_json applies it to
 * the entries of a map. Reading stops at the first refusal, so `why` describes that one.
 */
#include "shell/widget_cfg.h"

#include "shell/json_describe.h"

namespace shell {

namespace {

bool take_bool(const nlohmann::json& v, bool& out, std::string& why) {
    // nlohmann's get throws on a mismatched type, so the type is tested first and a mismatch
    // becomes a text.
    if (!v.is_boolean()) {
        why = invalid_type_text(v, "a boolean");
        return false;
    }
    out = v.get<bool>();
    return true;
}

bool take_number(const nlohmann::json& v, double& out, std::string& why) {
    // Integers count as numbers too, so 1 is read as 1.0.
    if (!v.is_number()) {
        why = invalid_type_text(v, "f64");
        return false;
    }
    out = v.get<double>();
    return true;
}

bool take_mon(const nlohmann::json& v, std::optional<std::string>& out, std::string& why) {
    // Null is an accepted value here and clears `out`.
    if (v.is_null()) {
        out.reset();
        return true;
    }
    if (!v.is_string()) {
        why = invalid_type_text(v, "a string");
        return false;
    }
    out = v.get<std::string>();
    return true;
}

}  // namespace

std::optional<WidgetCfg> widget_cfg_from_json(const nlohmann::json& value, std::string& why) {
    WidgetCfg cfg;
    cfg.enabled = false;
    if (value.is_object()) {
        // Returns a pointer into `value`, or nullptr for a missing key. A key that is present but
        // holds JSON null still gives a pointer.
        const auto get = [&](const char* key) -> const nlohmann::json* {
            const auto it = value.find(key);
            return it == value.end() ? nullptr : &*it;
        };
        // Presence is checked before types, so {"enabled": 5} is reported as missing `fx` and not
        // as a wrong type.
        for (const char* key : {"enabled", "fx", "fy"}) {
            if (!get(key)) {
                why = std::string("missing field `") + key + "`";
                return std::nullopt;
            }
        }
        if (!take_bool(*get("enabled"), cfg.enabled, why)) return std::nullopt;
        if (!take_number(*get("fx"), cfg.fx, why)) return std::nullopt;
        if (!take_number(*get("fy"), cfg.fy, why)) return std::nullopt;
        // These three keys may be left out, which keeps the struct's defaults, but a present value
        // of the wrong type refuses the record. Null passes for `mon` and not for `ax` or `ay`.
        if (const auto* m = get("mon"); m && !take_mon(*m, cfg.mon, why)) return std::nullopt;
        if (const auto* a = get("ax"); a && !take_number(*a, cfg.ax, why)) return std::nullopt;
        if (const auto* a = get("ay"); a && !take_number(*a, cfg.ay, why)) return std::nullopt;
        return cfg;
    }
    if (value.is_array()) {
        const std::size_t n = value.size();
        // Positions stand for enabled, fx, fy, mon, ax, ay. [true, 0.5, 0.25] is enough; giving ax
        // means filling the mon position first, with null for none.
        if (n < 3 || n > 6) {
            why = "invalid length " + std::to_string(n) + ", expected 3 to 6 elements";
            return std::nullopt;
        }
        if (!take_bool(value[0], cfg.enabled, why)) return std::nullopt;
        if (!take_number(value[1], cfg.fx, why)) return std::nullopt;
        if (!take_number(value[2], cfg.fy, why)) return std::nullopt;
        if (n > 3 && !take_mon(value[3], cfg.mon, why)) return std::nullopt;
        if (n > 4 && !take_number(value[4], cfg.ax, why)) return std::nullopt;
        if (n > 5 && !take_number(value[5], cfg.ay, why)) return std::nullopt;
        return cfg;
    }
    why = invalid_type_text(value, "struct WidgetCfg");
    return std::nullopt;
}

std::optional<WidgetMap> widget_map_from_json(const nlohmann::json& value, std::string& why) {
    if (!value.is_object()) {
        why = invalid_type_text(value, "a map");
        return std::nullopt;
    }
    WidgetMap map;
    for (const auto& [label, entry] : value.items()) {
        auto cfg = widget_cfg_from_json(entry, why);
        // The entries read so far are dropped, and `why` stays as the record reader wrote it,
        // without the label.
        if (!cfg) return std::nullopt;
        map[label] = std::move(*cfg);
    }
    return map;
}

nlohmann::ordered_json widget_cfg_to_json(const WidgetCfg& cfg) {
    nlohmann::ordered_json out;
    out["enabled"] = cfg.enabled;
    out["fx"] = cfg.fx;
    out["fy"] = cfg.fy;
    // An unset monitor is written as null, so the key is present either way; take_mon reads null
    // back as unset.
    out["mon"] = cfg.mon ? nlohmann::ordered_json(*cfg.mon) : nlohmann::ordered_json(nullptr);
    out["ax"] = cfg.ax;
    out["ay"] = cfg.ay;
    return out;
}

nlohmann::ordered_json widget_map_to_json(const WidgetMap& map) {
    // A default-made JSON value is null; starting from object() makes an empty map come out as {}.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [label, cfg] : map) out[label] = widget_cfg_to_json(cfg);
    return out;
}

}  // namespace shell

// How a JSON value that does not fit is described in argument refusals: "invalid type: <what was
// found>, expected <kind>" and "invalid value: <what was found>, expected <kind>".
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace shell {

// `integer `5``, `floating point `5.0``, `string "a"`, `boolean `true``, `null`, `sequence`, `map`.
std::string describe_json(const nlohmann::json& value);
std::string invalid_type_text(const nlohmann::json& value, std::string_view expected);
std::string invalid_value_text(const nlohmann::json& value, std::string_view expected);

}  // namespace shell

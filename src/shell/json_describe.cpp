/*
 * Turns a JSON value of the wrong kind into refusal text. Both message builders share
 * describe_json and differ only in their opening words; a 5 where a string was wanted gives
 * "invalid type: integer `5`, expected a string".
 */
#include "shell/json_describe.h"

namespace shell {

std::string describe_json(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::string:
            // dump already adds the quotes and escapes, so none are added here.
            return "string " + value.dump();
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        // Reached by the library's remaining kinds, binary and discarded, which parsed JSON text
        // doesn't normally contain.
        default:
            return "bytes";
    }
}

std::string invalid_type_text(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}

std::string invalid_value_text(const nlohmann::json& value, std::string_view expected) {
    return "invalid value: " + describe_json(value) + ", expected " + std::string(expected);
}

}  // namespace shell

/*
 * Turns the JSON payload of a command call into typed values, or into one refusal text.
 * extract_args walks the command's rules in order, settles missing, null and raw-body cases itself
 * and leaves each present value to convert_value. The converted values are stored in Args under
 * their keys, and an operation reads them back through getters that must match the stored type.
 * Bad input from a page therefore ends as a rejection text, while a getter used against the
 * declared rules throws std::logic_error.
 */
#include "shell/args.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "shell/json_describe.h"

namespace shell {

std::string bytes_payload_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Wraps the reason for one argument. A missing "rate" of replay_pp reads: invalid args `rate` for
// command `replay_pp`: command replay_pp missing required key rate.
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view inner) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(inner);
}

namespace {

// The words for what was expected in a refusal. convert_value asks for them for u8, u32 and u64,
// which share one branch there.
const char* kind_name(Kind kind) {
    switch (kind) {
        case Kind::text:
            return "a string";
        case Kind::boolean:
            return "a boolean";
        case Kind::real:
            return "f64";
        case Kind::real32:
            return "f32";
        case Kind::u8:
            return "u8";
        case Kind::u32:
            return "u32";
        case Kind::u64:
            return "u64";
        case Kind::texts:
        case Kind::bytes:
        case Kind::rects:
        case Kind::score_states:
            return "a sequence";
        case Kind::layout_map:
            return "a map";
        default:
            return "a value";
    }
}

// A whole number within [0, max]: the JSON text had no fraction and no exponent.
std::variant<std::uint64_t, std::string> unsigned_value(const nlohmann::json& v, std::uint64_t max,
                                                        const char* name) {
    // The unsigned test must come first: is_number_integer is also true for unsigned numbers, and
    // reading one above the signed 64-bit maximum as int64 would make it negative. Too large a
    // number gets the value text, not the type text.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > max) return invalid_value_text(v, name);
        return n;
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        // The sign is checked before the cast, since -1 cast to unsigned is the largest 64-bit
        // number and would pass the u64 limit.
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return invalid_value_text(v, name);
        return static_cast<std::uint64_t>(n);
    }
    // Numbers parsed as floating point end here too: 3.0 is refused as a wrong type even though
    // its value is whole.
    return invalid_type_text(v, name);
}

// Same order of tests as unsigned_value, for -2147483648 to 2147483647. From parsed JSON,
// 2147483648 is refused in the unsigned branch and -1 is accepted in the signed one. The result is
// widened to 64 bits, so the caller can narrow it to int without loss.
std::variant<std::int64_t, std::string> i32_value(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return invalid_value_text(v, "i32");
        return static_cast<std::int64_t>(n);
    }
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() ||
            n > std::numeric_limits<std::int32_t>::max())
            return invalid_value_text(v, "i32");
        return n;
    }
    return invalid_type_text(v, "i32");
}

}  // namespace

// Nothing is coerced between types: "1" is no number and 1 is no boolean. In a list the first
// element that does not fit refuses the whole argument, and the text describes that element, not
// its position.
std::variant<ArgValue, std::string> convert_value(Kind kind, const nlohmann::json& v) {
    switch (kind) {
        case Kind::text:
            if (!v.is_string()) return invalid_type_text(v, "a string");
            return ArgValue{v.get<std::string>()};
        case Kind::boolean:
            if (!v.is_boolean()) return invalid_type_text(v, "a boolean");
            return ArgValue{v.get<bool>()};
        // is_number accepts whole numbers as well, so 5 becomes 5.0.
        case Kind::real:
            if (!v.is_number()) return invalid_type_text(v, "f64");
            return ArgValue{v.get<double>()};
        case Kind::real32:
            if (!v.is_number()) return invalid_type_text(v, "f32");
            // Rounded to float and widened again, because ArgValue has only a double alternative:
            // 0.1 is stored as about 0.10000000149. Casting it back to float later changes
            // nothing.
            return ArgValue{static_cast<double>(static_cast<float>(v.get<double>()))};
        case Kind::u8:
        case Kind::u32:
        case Kind::u64: {
            // For u64 the limit is the type's own maximum, so only negative numbers and other
            // types can be refused.
            const std::uint64_t max = kind == Kind::u8 ? 255u
                                      : kind == Kind::u32
                                          ? 4294967295u
                                          : std::numeric_limits<std::uint64_t>::max();
            auto r = unsigned_value(v, max, kind_name(kind));
            if (auto* e = std::get_if<std::string>(&r)) return *e;
            return ArgValue{std::get<std::uint64_t>(r)};
        }
        case Kind::texts: {
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            std::vector<std::string> out;
            out.reserve(v.size());
            for (const auto& e : v) {
                if (!e.is_string()) return invalid_type_text(e, "a string");
                out.push_back(e.get<std::string>());
            }
            return ArgValue{std::move(out)};
        }
        case Kind::bytes: {
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            std::vector<std::uint8_t> out;
            out.reserve(v.size());
            for (const auto& e : v) {
                // Each element is held to 0..255 before the cast, so 256 is refused instead of
                // wrapping to 0.
                auto r = unsigned_value(e, 255, "u8");
                if (auto* err = std::get_if<std::string>(&r)) return *err;
                out.push_back(static_cast<std::uint8_t>(std::get<std::uint64_t>(r)));
            }
            return ArgValue{std::move(out)};
        }
        case Kind::rects: {
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            std::vector<framework::Rect> out;
            out.reserve(v.size());
            for (const auto& e : v) {
                if (!e.is_array()) return invalid_type_text(e, "an array of length 4");
                // The element's type is checked before its length, so [10, 20, 300] gets "invalid
                // length 3, expected an array of length 4". Only the 32-bit range of the numbers
                // is checked after that: a negative width passes on as sent.
                if (e.size() != 4)
                    return "invalid length " + std::to_string(e.size()) +
                           ", expected an array of length 4";
                std::array<int, 4> n{};
                for (std::size_t i = 0; i < 4; ++i) {
                    auto r = i32_value(e[i]);
                    if (auto* err = std::get_if<std::string>(&r)) return *err;
                    n[i] = static_cast<int>(std::get<std::int64_t>(r));
                }
                out.push_back(framework::Rect{n[0], n[1], n[2], n[3]});
            }
            return ArgValue{std::move(out)};
        }
        case Kind::score_states: {
            if (!v.is_array()) return invalid_type_text(v, "a sequence");
            std::vector<ScoreState> out;
            out.reserve(v.size());
            for (const auto& e : v) {
                if (!e.is_array()) return invalid_type_text(e, "an array of length 7");
                // The length must be exact, since the loop below fills all seven places by index.
                // The numbers keep the order in which the page sent them.
                if (e.size() != 7)
                    return "invalid length " + std::to_string(e.size()) +
                           ", expected an array of length 7";
                ScoreState s{};
                for (std::size_t i = 0; i < 7; ++i) {
                    auto r = unsigned_value(e[i], 4294967295u, "u32");
                    if (auto* err = std::get_if<std::string>(&r)) return *err;
                    s[i] = static_cast<std::uint32_t>(std::get<std::uint64_t>(r));
                }
                out.push_back(s);
            }
            return ArgValue{std::move(out)};
        }
        case Kind::layout_map: {
            std::string why;
            // The refusal text comes from the reader through `why`, so it is returned as it
            // stands.
            auto map = widget_map_from_json(v, why);
            if (!map) return why;
            return ArgValue{std::move(*map)};
        }
        default:
            // app, sh and raw arrive here. extract_args skips those kinds first, so this answers
            // only a direct call with one of them.
            return std::string("not a JSON argument");
    }
}

// The order of the rules decides which refusal the page sees when several arguments are bad. After
// a rejection, args still holds the values converted before it, so callers must look at rejection
// first.
Extracted extract_args(std::string_view command, const std::vector<ArgRule>& rules,
                       const framework::CommandCall& call) {
    Extracted out;
    static const nlohmann::json empty_object = nlohmann::json::object();
    // A payload that is no object is treated as an empty one: required keys are then missing and
    // optional ones absent. The empty object is static so that the reference can bind to it
    // without copying a payload.
    const nlohmann::json& payload = call.payload.is_object() ? call.payload : empty_object;
    for (const ArgRule& rule : rules) {
        if (rule.kind == Kind::app || rule.kind == Kind::sh || rule.kind == Kind::raw) continue;
        // Tested after the skip above, so a command whose rules are all app, sh or raw accepts a
        // raw body. Any other rule refuses it, an optional one too.
        if (call.raw) {
            out.rejection =
                invalid_args_text(rule.key, command, bytes_payload_text(command, rule.key));
            return out;
        }
        const auto it = payload.find(rule.key);
        // Null counts as missing only for an optional rule. A required null goes on to
        // convert_value, where a text argument, for example, refuses it as a wrong type.
        if (it == payload.end() || (rule.optional && it->is_null())) {
            if (!rule.optional) {
                out.rejection =
                    invalid_args_text(rule.key, command, missing_key_text(command, rule.key));
                return out;
            }
            // The key is stored even when absent, so need() can tell an absent argument from an
            // undeclared one and to_json can show it as null.
            out.args.put(rule.key, std::monostate{});
            continue;
        }
        auto converted = convert_value(rule.kind, *it);
        if (auto* why = std::get_if<std::string>(&converted)) {
            out.rejection = invalid_args_text(rule.key, command, *why);
            return out;
        }
        out.args.put(rule.key, std::move(std::get<ArgValue>(converted)));
    }
    return out;
}

// Goes through the few values in order, and the first entry wins if a key was put twice. The
// pointer is into values_, so a later put may leave it dangling.
const ArgValue* Args::find(std::string_view key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return &v;
    return nullptr;
}

namespace {
// Backs the getters for required arguments. The exact stored type is needed: real() on a u32
// argument throws, because that is held as an unsigned 64-bit number. The result refers into the
// Args, so getters that pass the reference on need the Args to outlive its use.
template <class T>
const T& need(const ArgValue* v, std::string_view key) {
    if (!v) throw std::logic_error("argument " + std::string(key) + " was not declared");
    const T* p = std::get_if<T>(v);
    if (!p)
        throw std::logic_error("argument " + std::string(key) + " is absent or of another kind");
    return *p;
}
// Backs the optional getters. Unlike need(), it gives the same empty answer for an absent,
// undeclared or differently typed argument, so a misspelt key goes unnoticed. A value found is
// copied out and does not depend on the Args.
template <class T>
std::optional<T> maybe(const ArgValue* v) {
    if (!v) return std::nullopt;
    const T* p = std::get_if<T>(v);
    if (!p) return std::nullopt;
    return *p;
}
}  // namespace

// False both for a key that was never declared and for an optional one that was missing or null.
bool Args::has(std::string_view key) const {
    const auto* v = find(key);
    return v && !std::holds_alternative<std::monostate>(*v);
}
const std::string& Args::text(std::string_view key) const {
    return need<std::string>(find(key), key);
}
std::optional<std::string> Args::opt_text(std::string_view key) const {
    return maybe<std::string>(find(key));
}
bool Args::boolean(std::string_view key) const { return need<bool>(find(key), key); }
std::optional<bool> Args::opt_boolean(std::string_view key) const { return maybe<bool>(find(key)); }
double Args::real(std::string_view key) const { return need<double>(find(key), key); }
std::optional<double> Args::opt_real(std::string_view key) const {
    return maybe<double>(find(key));
}
std::uint64_t Args::number(std::string_view key) const {
    return need<std::uint64_t>(find(key), key);
}
std::optional<std::uint64_t> Args::opt_number(std::string_view key) const {
    return maybe<std::uint64_t>(find(key));
}
const std::vector<std::string>& Args::texts(std::string_view key) const {
    return need<std::vector<std::string>>(find(key), key);
}
// Copies the whole list, where texts() lends a reference.
std::optional<std::vector<std::string>> Args::opt_texts(std::string_view key) const {
    return maybe<std::vector<std::string>>(find(key));
}
const std::vector<std::uint8_t>& Args::bytes(std::string_view key) const {
    return need<std::vector<std::uint8_t>>(find(key), key);
}
const std::vector<framework::Rect>& Args::rects(std::string_view key) const {
    return need<std::vector<framework::Rect>>(find(key), key);
}
std::optional<std::vector<framework::Rect>> Args::opt_rects(std::string_view key) const {
    return maybe<std::vector<framework::Rect>>(find(key));
}
const std::vector<ScoreState>& Args::score_states(std::string_view key) const {
    return need<std::vector<ScoreState>>(find(key), key);
}
const WidgetMap& Args::layout_map(std::string_view key) const {
    return need<WidgetMap>(find(key), key);
}

// The object sorts its keys, so the declared order is not kept. If a key was put twice the last
// value shows, while the getters read the first.
nlohmann::json Args::to_json() const {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : values_) {
        nlohmann::json j;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    j = nullptr;
                } else if constexpr (std::is_same_v<T, std::vector<framework::Rect>>) {
                    j = nlohmann::json::array();
                    // Written as [x, y, width, height], the form convert_value reads, so the
                    // output can be fed back in.
                    for (const auto& r : v) j.push_back({r.x, r.y, r.width, r.height});
                } else if constexpr (std::is_same_v<T, WidgetMap>) {
                    // Passing through text gives a plain nlohmann::json value, whatever JSON type
                    // the writer returns.
                    j = nlohmann::json::parse(widget_map_to_json(v).dump());
                } else {
                    // The library's own conversions cover the rest: bytes become a list of
                    // numbers, and score states a list of seven-number lists.
                    j = v;
                }
            },
            value);
        out[key] = std::move(j);
    }
    return out;
}

}  // namespace shell

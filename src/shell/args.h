// The arguments of a command: the kinds a page may send, how each is taken out of the call, the
// refusal texts the pages rely on, and the converted values an operation reads.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/command.h"
#include "framework/geometry.h"
#include "shell/widget_cfg.h"

namespace shell {

enum class Kind : std::uint8_t {
    app,  // the application handle, from the call
    sh,   // the shared state, from the call
    raw,  // the raw request: body bytes and headers
    text,
    boolean,
    real,    // any JSON number as a 64-bit float
    real32,  // any JSON number rounded to a 32-bit float
    u8,
    u32,
    u64,
    texts,         // list of texts
    bytes,         // list of whole numbers 0..255
    rects,         // list of [x, y, width, height], signed 32-bit
    score_states,  // list of seven unsigned 32-bit numbers each
    layout_map,    // label -> WidgetCfg
};

struct ArgRule {
    std::string_view key;  // empty for app, sh and raw
    Kind kind;
    bool optional = false;
};

using ScoreState = std::array<std::uint32_t, 7>;

using ArgValue = std::variant<std::monostate, std::string, bool, double, std::uint64_t,
                              std::vector<std::string>, std::vector<std::uint8_t>,
                              std::vector<framework::Rect>, std::vector<ScoreState>, WidgetMap>;

// The converted JSON arguments of one call, by key, in declared order. An optional argument that
// was missing or null is absent.
class Args {
  public:
    void put(std::string_view key, ArgValue value) {
        values_.emplace_back(std::string(key), std::move(value));
    }

    bool has(std::string_view key) const;
    const std::string& text(std::string_view key) const;
    std::optional<std::string> opt_text(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> opt_boolean(std::string_view key) const;
    double real(std::string_view key) const;
    std::optional<double> opt_real(std::string_view key) const;
    std::uint64_t number(std::string_view key) const;  // u8, u32 and u64
    std::optional<std::uint64_t> opt_number(std::string_view key) const;
    const std::vector<std::string>& texts(std::string_view key) const;
    std::optional<std::vector<std::string>> opt_texts(std::string_view key) const;
    const std::vector<std::uint8_t>& bytes(std::string_view key) const;
    const std::vector<framework::Rect>& rects(std::string_view key) const;
    std::optional<std::vector<framework::Rect>> opt_rects(std::string_view key) const;
    const std::vector<ScoreState>& score_states(std::string_view key) const;
    const WidgetMap& layout_map(std::string_view key) const;

    // Every argument as JSON, absent ones as null (what tests record).
    nlohmann::json to_json() const;

  private:
    const ArgValue* find(std::string_view key) const;
    std::vector<std::pair<std::string, ArgValue>> values_;
};

// Takes the JSON arguments of `rules` out of the call by the rules every command shares. On the
// first failing argument gives its rejection text instead.
struct Extracted {
    Args args;
    std::optional<std::string> rejection;
};
Extracted extract_args(std::string_view command, const std::vector<ArgRule>& rules,
                       const framework::CommandCall& call);

// One value converted as its kind says; the reader's own text when it does not fit.
std::variant<ArgValue, std::string> convert_value(Kind kind, const nlohmann::json& value);

// The three texts of a refused argument.
std::string bytes_payload_text(std::string_view command, std::string_view key);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view inner);

}  // namespace shell

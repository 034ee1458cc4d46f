// Short spellings for the rows of the command table parts.
#pragma once

#include "shell/command_table.h"

namespace shell::rows {

inline ArgRule app() { return {"", Kind::app}; }
inline ArgRule sh() { return {"", Kind::sh}; }
inline ArgRule raw() { return {"", Kind::raw}; }
inline ArgRule arg(std::string_view key, Kind kind) { return {key, kind, false}; }
inline ArgRule opt(std::string_view key, Kind kind) { return {key, kind, true}; }

// A row made without op stays empty: the dispatcher then fails the call with the not-built text
// until Dispatcher::provide puts an operation in. Without a queue, a pool row runs in no set
// order.
inline CommandRow row(std::string_view name, std::vector<ArgRule> args, ResultKind result,
                       Runs runs, Area owner, std::string_view queue = {}, Operation op = {}) {
    return CommandRow{name, std::move(args), result, runs, owner, queue, std::move(op)};
}

}  // namespace shell::rows

// Short spellings for the rows of the command table parts.
#pragma once

#include "shell/command_table.h"

namespace shell::rows {

inline ArgSpec app() { return {"", Kind::app}; }
inline ArgSpec sh() { return {"", Kind::sh}; }
inline ArgSpec raw() { return {"", Kind::raw}; }
inline ArgSpec arg(std::string_view key, Kind kind) { return {key, kind, false}; }
inline ArgSpec opt(std::string_view key, Kind kind) { return {key, kind, true}; }

inline CommandSpec row(std::string_view name, std::vector<ArgSpec> args, ResultKind result,
                       Runs runs, Area owner, std::string_view queue = {}, Operation op = {}) {
    return CommandSpec{name, std::move(args), result, runs, owner, queue, std::move(op)};
}

}  // namespace shell::rows

// The curl runner of the set downloads: the curl program as a child, its arguments as given.
// Header-only so the portable osu! library keeps off the process layer; the program's rows and
// the mirror tests use it.
#pragma once

#include <string>
#include <vector>

#include "osu/maps/download.h"
#include "platform/child_process.h"

namespace osu {

inline CurlRunner child_curl(std::string program) {
    return [program = std::move(program)](const std::vector<std::string>& args) {
        platform::ChildCommand cmd;
        cmd.program = program;
        cmd.args = args;
        const auto run = platform::run_child(cmd);
        return CurlRun{run.stage != platform::ChildRun::Stage::start_failed, run.exit_code,
                       run.error};
    };
}

}  // namespace osu

// The operations of commands whose work another area's library does (the online link's
// requests, uploads and updates; the replay area's pp line). Empty while that library is not
// part of the build, so those rows answer "not built yet".
#pragma once

#include <string_view>

#include "shell/command_table.h"

namespace shell {

// backend_request, update_check, update_install, upload_replay_bytes, upload_skin, replay_pp.
Operation area_operation(std::string_view command);

}  // namespace shell

// The operations of the commands whose work is the online link's (requests, uploads, updates).
// Empty while the online link is not part of the build, so those rows answer "not built yet".
#pragma once

#include <string_view>

#include "shell/command_table.h"

namespace shell {

// backend_request, update_check, update_install, upload_replay_bytes, upload_skin.
Operation online_operation(std::string_view command);

}  // namespace shell

// Where the online link sends its requests: the service's base address (config/service_address,
// which the pages get as BACKEND_URL), the two beatmap mirrors and the curl program. The program
// takes the values fixed at build time (and the test address under the test control socket);
// native tests hand in their own.
#pragma once

#include <string>

namespace online {

struct LinkSettings {
    std::string curl_path;     // absolute, so no planted binary on PATH is ever run
    std::string service_base;  // an https origin without a trailing slash
    std::string mirror_first;  // the mirror a map-set download tries first
    std::string mirror_third;  // the mirror a map-set download tries third
};

// The build's settings (CMake: MIRELOQUIN_CURL, MIRELOQUIN_SERVICE_URL, MIRELOQUIN_MIRROR_*).
const LinkSettings& build_link_settings();

}  // namespace online

// The online service's address, held in one place: the build's (MIRELOQUIN_SERVICE_URL), or, only
// while the test control socket is on, the one a test names in MIRELOQUIN_TEST_SERVICE_URL, so
// an end-to-end test can aim the real program at its fake service. The native requests take it
// from here, and the pages get it as CONFIG.BACKEND_URL in the config.js the program serves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/assets.h"

namespace config {

std::string_view service_address();

// The rule behind service_address: the test address counts only when test_control is set and
// it is an http or https origin (no path, no trailing slash); any other gives the built one.
std::string service_address_from(const char* test_control, const char* test_address,
                                 std::string_view built);

// config.js with its BACKEND_URL set to the address; nothing when the script has no such member.
std::optional<std::string> config_script_with(std::string_view script, std::string_view address);

// The table with /config.js rewritten by config_script_with. The table given back stays valid
// for the life of the process. The table as it was when the entry is missing or has no member.
framework::AssetTable table_with_service_address(framework::AssetTable table,
                                                 std::string_view address);

}  // namespace config

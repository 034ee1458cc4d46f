// Key names as players and osu!stable write them ("Z", "D1", "NumPad4", "OemPeriod",
// "LShiftKey") turned into Windows virtual-key codes, the codes the click-key watch compares.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cursor {

// The virtual-key code of a key name (white space around it ignored), or nothing for a name
// this table does not know.
std::optional<std::uint32_t> key_code_from_name(std::string_view name);

// The virtual-key code of the first line of osu!stable's user settings with that key whose value
// names a known key.
std::optional<std::uint32_t> stable_cfg_key_code(std::string_view text, std::string_view key);

}  // namespace cursor

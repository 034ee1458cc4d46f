// What the native side sees of osu! right now, and why each overlay shows or not.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "overlay/osu_window.h"

namespace overlay {

// `watch` is fresh (it scans on its first query); now_ms is milliseconds since 1970.
nlohmann::json overlay_env(OsuWatch watch, std::uint64_t now_ms);

}  // namespace overlay

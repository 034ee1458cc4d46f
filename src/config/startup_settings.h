// What start-up reads before any window exists: the OSU_OVERLAY_ALWAYS flag, the taskbar setting
// of app.json, the smooth setting of perf.json, and the browser arguments smooth mode sets.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string_view>

namespace config {

// True keeps the hub in the taskbar (minimised without the focus) instead of hiding it.
extern std::atomic<bool> TASKBAR_KEEP;

inline constexpr std::string_view BROWSER_ARGS_VARIABLE = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr std::string_view BROWSER_ARGS =
    "--disable-background-timer-throttling --disable-renderer-backgrounding "
    "--disable-backgrounding-occluded-windows --enable-gpu-rasterization "
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,CalculateNativeWinOcclusion";

// Set when the variable exists and its value is valid UTF-8 (the empty value included).
bool overlay_always_from_env();
// A raw environment value by that rule (nullptr: unset).
bool overlay_always_value(const char* value);

// "taskbar" of app.json when it is a JSON boolean; nothing for every other case.
std::optional<bool> read_taskbar_setting(const std::filesystem::path& app_json);
// False only when perf.json is an object whose "smooth" is the JSON boolean false.
bool read_smooth_setting(const std::optional<std::filesystem::path>& perf_json);

}  // namespace config

// The application configuration: identity, the 17 window records in order, the plugin settings,
// the pages' security policy and the asset table compiled from ui/.
#pragma once

#include <span>
#include <string_view>

#include "framework/app.h"

namespace config {

inline constexpr std::string_view PRODUCT_NAME = "Mireloquin";
inline constexpr std::string_view VERSION = "3.6.31";
inline constexpr std::string_view IDENTIFIER = "com.quorvel.mireloquin";
inline constexpr std::string_view PACKAGE_NAME = "mireloquin-app";
inline constexpr std::string_view LINK_SCHEME = "mireloquin";

// The 17 windows in configuration order.
std::span<const framework::WindowRecord> window_records();
// The record of a label, or nullptr when the label is not one of the 17.
const framework::WindowRecord* window_record(std::string_view label);

// {"deep-link": {...}, "updater": {...}}
nlohmann::json plugin_settings();

// The pages' content-security policy.
std::string_view content_security_policy();

// The table of every file below ui/, made at build time.
framework::AssetTable asset_table();
// The application icons below icons/, by key ("/32x32.png").
framework::AssetTable icon_table();

// The whole configuration, as start-up hands it to the builder.
framework::AppConfig build_app_config();

}  // namespace config

#include "config/service_address.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <vector>

#ifndef MIRELOQUIN_SERVICE_URL
#error "MIRELOQUIN_SERVICE_URL is set by src/config/CMakeLists.txt"
#endif

namespace config {

std::string service_address_from(const char* test_control, const char* test_address,
                                 std::string_view built) {
    if (!test_control || !test_address) return std::string(built);
    static const std::regex origin(R"(https?://[A-Za-z0-9.-]+(:[0-9]{1,5})?)");
    if (!std::regex_match(test_address, origin)) {
        std::fprintf(stderr,
                     "mireloquin: MIRELOQUIN_TEST_SERVICE_URL is not an origin, kept %.*s\n",
                     static_cast<int>(built.size()), built.data());
        return std::string(built);
    }
    return test_address;
}

std::string_view service_address() {
    static const std::string address =
        service_address_from(std::getenv("MIRELOQUIN_TEST_CONTROL"),
                             std::getenv("MIRELOQUIN_TEST_SERVICE_URL"), MIRELOQUIN_SERVICE_URL);
    return address;
}

std::optional<std::string> config_script_with(std::string_view script, std::string_view address) {
    static const std::regex member(R"(BACKEND_URL:\s*'[^'\n]*')");
    const std::string text(script);
    std::smatch found;
    if (!std::regex_search(text, found, member)) return std::nullopt;
    // A JSON string is a script string too, whatever the address holds.
    return found.prefix().str() + "BACKEND_URL: " + nlohmann::json(std::string(address)).dump() +
           found.suffix().str();
}

framework::AssetTable table_with_service_address(framework::AssetTable table,
                                                 std::string_view address) {
    constexpr std::string_view key = "/config.js";
    const auto bytes = table.get(key);
    if (!bytes) return table;
    const auto script = config_script_with(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), address);
    if (!script) {
        std::fprintf(stderr,
                     "mireloquin: ui/config.js has no BACKEND_URL; the pages keep it as it is\n");
        return table;
    }
    // Kept for the process: the table only points at its entries and their bytes.
    static std::mutex kept_lock;
    static std::deque<std::vector<std::uint8_t>> kept_bytes;
    static std::deque<std::vector<framework::AssetEntry>> kept_entries;
    std::lock_guard lock(kept_lock);
    // Stored, not compressed: an encoder here would run on the start-up path (q11 on this file
    // took longer than everything else the configuration does) and the file is a few KiB.
    const auto& packed = kept_bytes.emplace_back(framework::brotli_stored(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(script->data()), script->size())));
    auto& entries = kept_entries.emplace_back(table.entries().begin(), table.entries().end());
    for (auto& entry : entries) {
        if (entry.key == key)
            entry.compressed = std::span<const std::uint8_t>(packed);
    }
    return framework::AssetTable(std::span<const framework::AssetEntry>(entries));
}

}  // namespace config

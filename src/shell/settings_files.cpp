/*
 * Reads and writes two small JSON settings files. Each public operation works out its path, takes
 * that file's lock and holds it through the whole read or write, so threads of this process cannot
 * interleave on one file. Without a data folder, reads give the default and writes report success
 * without touching the disk.
 */
#include "shell/settings_files.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/atomic_write.h"
#include "platform/os_error.h"
#include "platform/read_file.h"
#include "shell/helpers.h"
#include "shell/hub_window.h"

namespace shell {

namespace fs = std::filesystem;

namespace {

// The table lock covers only the lookup. The returned reference stays valid because std::map does
// not move its elements on insertion and nothing is erased. Normalising the path lets
// "a/./app.json" and "a/app.json" share one mutex.
std::mutex& file_lock(const fs::path& file) {
    static std::mutex table_lock;
    static std::map<fs::path, std::mutex> locks;
    std::lock_guard guard(table_lock);
    return locks[file.lexically_normal()];
}

// The false argument makes the parser return a discarded value instead of throwing, so an
// unreadable file and malformed JSON both come out as nothing.
std::optional<nlohmann::json> read_json(const fs::path& file) {
    const auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    auto value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

framework::Status not_saved(const std::string& why) {
    return framework::fail(std::string(SETTING_NOT_SAVED) + why);
}

framework::Status write_whole(const fs::path& file, const std::string& text) {
    std::string why;
    // Owner only: the files sit in the player's own data folder.
    if (!platform::write_file_atomically(file, text, &why, 0600)) return not_saved(why);
    return {};
}

framework::Status make_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    return {};
}

}  // namespace

std::optional<fs::path> app_json_path(const std::optional<fs::path>& data_dir) {
    if (!data_dir) return std::nullopt;
    return *data_dir / "app.json";
}

std::optional<fs::path> perf_json_path(const std::optional<fs::path>& data_dir) {
    if (!data_dir) return std::nullopt;
    return *data_dir / "perf.json";
}

// Smooth mode is on unless the file clearly says otherwise: {"smooth":0} still gives true, since 0
// is not a boolean.
bool smooth_mode_get(const std::optional<fs::path>& data_dir) {
    const auto file = perf_json_path(data_dir);
    if (!file) return true;
    std::lock_guard guard(file_lock(*file));
    const auto value = read_json(*file);
    if (!value || !value->is_object()) return true;
    const auto it = value->find("smooth");
    if (it == value->end() || !it->is_boolean()) return true;
    return it->get<bool>();
}

framework::Status smooth_mode_set(const std::optional<fs::path>& data_dir, bool on) {
    const auto file = perf_json_path(data_dir);
    if (!file) return {};
    std::lock_guard guard(file_lock(*file));
    if (auto made = make_folder(file->parent_path()); !made) return not_saved(made.error());
    return write_whole(*file, on ? "{\"smooth\":true}" : "{\"smooth\":false}");
}

framework::Status taskbar_keep_set(const std::optional<fs::path>& data_dir, bool on) {
    // The flag changes first, so running code sees the choice whatever happens to the file.
    taskbar_keep() = on;
    return write_taskbar_setting(data_dir, on);
}

framework::Status write_taskbar_setting(const std::optional<fs::path>& data_dir, bool on) {
    const auto file = app_json_path(data_dir);
    if (!file) return {};
    std::lock_guard guard(file_lock(*file));
    nlohmann::json object =
        nlohmann::json::object();  // std::map underneath: members sorted by name
    // Starts from the stored object so that its other members survive the rewrite.
    if (auto value = read_json(*file); value && value->is_object()) object = std::move(*value);
    object["taskbar"] = on;
    if (auto made = make_folder(file->parent_path()); !made) return not_saved(made.error());
    return write_whole(*file, object.dump());
}

}  // namespace shell

/*
 * Reads and writes tosu.json and holds the lookup cache that tosu_info uses. Reads turn a missing
 * or broken file into an empty object, and the typed readers turn a missing key or a wrong type
 * into a default, so callers need no checks of their own. A write reads the whole file, changes
 * one key and replaces the file, all under that file's lock.
 */
#include "tosu/settings.h"

#include "platform/os_error.h"
#include "platform/read_file.h"
#include "platform/text.h"
#include "tosu/files.h"

namespace tosu {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json value_of(const json& settings, std::string_view key) {
    if (!settings.is_object()) return nullptr;
    const auto it = settings.find(key);
    return it == settings.end() ? json(nullptr) : *it;
}

// The caller holds file_lock for this file; nothing is locked here, so set_tosu_json can read and
// write under one hold.
json read_unlocked(const fs::path& file) {
    const auto bytes = platform::read_file(file);
    if (!bytes || !platform::utf8_valid(*bytes)) return json::object();
    // With exceptions off, broken text gives a discarded value instead of a throw.
    auto value = json::parse(*bytes, nullptr, false);
    if (value.is_discarded()) return json::object();
    return value;
}

}  // namespace

std::optional<fs::path> tosu_json_path(const std::optional<fs::path>& data_dir) {
    if (!data_dir || data_dir->empty()) return std::nullopt;
    std::error_code ec;
    fs::create_directories(*data_dir, ec);
    if (ec || !fs::is_directory(*data_dir, ec)) return std::nullopt;
    return *data_dir / "tosu.json";
}

json read_tosu_json(const std::optional<fs::path>& file) {
    if (!file) return json::object();
    std::lock_guard guard(file_lock(*file));
    return read_unlocked(*file);
}

// The replace handler turns bytes that are not UTF-8 into U+FFFD, where the default one would
// throw.
std::string tosu_json_text(const json& object) {
    // nlohmann's object is a std::map: keys come out in byte order.
    return object.dump(-1, ' ', false, json::error_handler_t::replace);
}

framework::Status set_tosu_json(const std::optional<fs::path>& file, std::string_view key,
                                json value) {
    if (!file) return {};
    std::lock_guard guard(file_lock(*file));
    json object = read_unlocked(*file);
    if (!object.is_object()) object = json::object();
    object[std::string(key)] = std::move(value);
    return replace_file(*file, tosu_json_text(object));
}

// Just a JSON false switches it off; 0, "false" and null read as true.
bool read_flag_default_true(const json& settings, std::string_view key) {
    const json v = value_of(settings, key);
    return v.is_boolean() ? v.get<bool>() : true;
}

bool read_flag_default_false(const json& settings, std::string_view key) {
    const json v = value_of(settings, key);
    return v.is_boolean() && v.get<bool>();
}

std::optional<std::string> read_text(const json& settings, std::string_view key) {
    const json v = value_of(settings, key);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

bool task_version_current(const json& settings) {
    const json v = value_of(settings, "task_v");
    return v.is_number_unsigned() && v.get<std::uint64_t>() == 2;
}

framework::Result<fs::path> tosu_default_dir(const std::optional<fs::path>& local_data_dir) {
    if (!local_data_dir || local_data_dir->empty())
        return framework::fail("the local data folder of this user could not be found");
    return *local_data_dir / "tosu";
}

TosuState& tosu_state() {
    static TosuState state;
    return state;
}

// The old answer stays in the cache until the next tosu_info searches and overwrites it.
void forget_lookup(TosuState& state) {
    std::lock_guard guard(state.lock);
    state.never_looked = true;
}

}  // namespace tosu

/*
 * Updates clients.json by reading it, changing two keys and writing the whole document back, with
 * one mutex held throughout so that threads of this process cannot lose each other's changes.
 */
#include "overlay/client_record.h"

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/atomic_write.h"

namespace overlay {

void remember_client(const std::optional<std::filesystem::path>& data_dir, const std::string& exe_path, bool stable) {
    if (!data_dir) return;
    static std::mutex file_lock;
    std::lock_guard lock(file_lock);
    std::error_code ec;
    std::filesystem::create_directories(*data_dir, ec);
    const auto path = *data_dir / "clients.json";
    nlohmann::json doc = nlohmann::json::object();
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            // With exceptions off, bad JSON gives a discarded value, which is_object rejects just
            // as it does an array.
            auto read = nlohmann::json::parse(in, nullptr, false);
            if (read.is_object()) doc = std::move(read);
        }
    }
    const char* key = stable ? "stable" : "lazer";
    doc[key] = exe_path;
    doc["last"] = key;
    // Without replace, a path that is not valid UTF-8 would make dump throw.
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)platform::write_file_atomically(path, text);
}

}  // namespace overlay

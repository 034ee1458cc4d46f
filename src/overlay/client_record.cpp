#include "overlay/client_record.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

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
            auto read = nlohmann::json::parse(in, nullptr, false);
            if (read.is_object()) doc = std::move(read);
        }
    }
    const char* key = stable ? "stable" : "lazer";
    doc[key] = exe_path;
    doc["last"] = key;
    const std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto temp = path.string() + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0 &&
                    ::fsync(::fileno(f)) == 0;
    if (std::fclose(f) != 0 || !ok) {
        std::filesystem::remove(temp, ec);
        return;
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace overlay

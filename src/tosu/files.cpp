#include "tosu/files.h"

#include <map>

#include "shell/settings_files.h"

namespace tosu {

std::mutex& file_lock(const std::filesystem::path& file) {
    static std::mutex table_lock;
    static std::map<std::filesystem::path, std::mutex> locks;
    std::lock_guard guard(table_lock);
    return locks[file.lexically_normal()];
}

framework::Status replace_file(const std::filesystem::path& file, const std::string& text) {
    return shell::write_file_atomically(file, text);
}

}  // namespace tosu

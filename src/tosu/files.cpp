/*
 * Hands out one mutex per path and replaces files whole. replace_file takes no lock itself, so
 * callers hold file_lock around their read and write.
 */
#include "tosu/files.h"

#include <map>

#include "platform/atomic_write.h"

namespace tosu {

std::mutex& file_lock(const std::filesystem::path& file) {
    static std::mutex table_lock;
    static std::map<std::filesystem::path, std::mutex> locks;
    // Guards only the lookup. Map nodes do not move, so the returned reference stays valid as
    // other files are added.
    std::lock_guard guard(table_lock);
    return locks[file.lexically_normal()];
}

framework::Status replace_file(const std::filesystem::path& file, const std::string& text) {
    std::string why;
    if (!platform::write_file_atomically(file, text, &why, 0600)) return framework::fail(why);
    return {};
}

}  // namespace tosu

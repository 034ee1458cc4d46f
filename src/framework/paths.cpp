/*
 * Turns environment variables into per-user folder paths, and makes or checks private folders. The
 * path functions only build paths and create nothing: each takes the first variable that
 * folder_var accepts, and fails with unknown_path_text when no candidate is left, except the
 * runtime folder, which ends at /tmp. ensure_private_folder does the creating and finishes by
 * running check_private_folder on the outcome.
 */
#include "framework/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace framework {
namespace {

// A variable counts only when it is set, not empty, and names an absolute folder: a relative
// value would put the program's data wherever it happened to be started.
std::optional<std::filesystem::path> folder_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    std::filesystem::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

Result<std::filesystem::path> under(std::optional<std::filesystem::path> base, std::string_view identifier) {
    if (!base) return fail(std::string(unknown_path_text));
    return *base / std::string(identifier);
}

std::optional<std::filesystem::path> home_or_none() { return folder_var("HOME"); }

std::optional<std::filesystem::path> data_base() {
    if (auto p = folder_var("APPDATA")) return p;
    if (auto p = folder_var("XDG_DATA_HOME")) return p;
    if (auto h = home_or_none()) return *h / ".local" / "share";
    return std::nullopt;
}

}  // namespace

Result<std::filesystem::path> app_data_dir(std::string_view identifier) { return under(data_base(), identifier); }

Result<std::filesystem::path> app_local_data_dir(std::string_view identifier) {
    if (auto p = folder_var("LOCALAPPDATA")) return *p / std::string(identifier);
    return under(data_base(), identifier);
}

Result<std::filesystem::path> app_log_dir(std::string_view identifier) {
    auto local = app_local_data_dir(identifier);
    if (!local) return local;
    return local.value() / "logs";
}

Result<std::filesystem::path> app_cache_dir(std::string_view identifier) {
    if (auto p = folder_var("XDG_CACHE_HOME")) return *p / std::string(identifier);
    if (auto h = home_or_none()) return *h / ".cache" / std::string(identifier);
    return fail(std::string(unknown_path_text));
}

Result<std::filesystem::path> app_runtime_dir(std::string_view identifier) {
    if (auto p = folder_var("XDG_RUNTIME_DIR")) return *p / std::string(identifier);
    std::filesystem::path tmp = folder_var("TMPDIR").value_or("/tmp");
    // The uid keeps users apart in a shared temporary folder: identifier "app" and uid 1000 give
    // /tmp/app-1000 when TMPDIR is unset or relative.
    return tmp / (std::string(identifier) + "-" + std::to_string(::getuid()));
}

Status check_private_folder(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail(dir.string() + ": " + std::strerror(errno));
    // 077 covers the group and other bits: 0750 & 077 is 050, so that folder is refused, while
    // 0700 passes.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return fail(dir.string() + " is not a private folder of this user");
    return {};
}

Status ensure_private_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    // The error is left unread because a parent that could not be made shows up as mkdir failing
    // on the next line.
    std::filesystem::create_directories(dir.parent_path(), ec);
    // EEXIST is let through because the folder may remain from an earlier run; whatever holds the
    // name is examined next.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(dir.string() + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail(dir.string() + ": " + std::strerror(errno));
    // A link or someone else's folder is never used: whoever can write there could answer for
    // the program. Our own folder with a looser mode is tightened.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(dir.string() + " is not a private folder of this user");
    // chmod follows links, so it comes only after lstat has shown a real folder of this user.
    // Comparing all nine bits also repairs a folder that lacks owner bits, such as 0500.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return fail(dir.string() + ": " + std::strerror(errno));
    return check_private_folder(dir);
}

Result<std::filesystem::path> home_dir() {
    if (auto h = home_or_none()) return *h;
    return fail(std::string(unknown_path_text));
}

}  // namespace framework

/*
 * Finds the downloads folder from a non-empty USERPROFILE first, then from the desktop's user
 * folders, and gives nullopt when neither names one.
 */
#include <glib.h>

#include <cstdlib>

#include "platform/known_folders.h"

namespace platform {

std::optional<std::filesystem::path> user_downloads_folder() {
    if (const char* profile = std::getenv("USERPROFILE"); profile && *profile)
        return std::filesystem::path(profile) / "Downloads";
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
        return std::filesystem::path(dir);
    return std::nullopt;
}

}  // namespace platform

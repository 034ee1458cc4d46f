// The desktop's services for files the program keeps or the player picks: the user's media
// folders, a file chooser, opening a file with its handler, showing it in the file manager, a
// file on the clipboard (as a file, for pasting into a chat or a folder), and the trash. Each
// failure is the system's error text; nothing means it worked. The chooser and the clipboard are
// main-thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// USERPROFILE when it is set (tests set it): its Videos and Downloads; else $HOME with the
// desktop's own Videos and Downloads folders (none when the desktop names none).
struct MediaFolders {
    std::optional<std::string> profile;
    std::optional<std::string> videos;
    std::optional<std::string> downloads;
};
MediaFolders user_media_folders();

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;  // shell globs; GTK matches them case-sensitively
};
struct FileChoice {
    std::string title;
    std::string start;  // a folder to open in, used only when it exists
    std::vector<FileFilter> filters;
};
// A file chooser that belongs to no window, is not modal and is kept above, so the program's
// windows stay usable and files can be dragged out of it. done gets the chosen path, or nothing
// when it was cancelled, closed, or could not be shown. Several may be open at once.
void choose_file(const FileChoice& choice, std::function<void(std::optional<std::string>)> done);
// Closes the chooser opened last, while it is open (its done gets nothing).
void close_last_file_chooser();

// file:// URI of a path, or nothing when it cannot be written as one.
std::optional<std::string> file_uri(const std::string& path);
// The file to the desktop's handler for its type; not awaited.
std::optional<std::string> open_file(const std::string& path);
// The file manager's ShowItems over D-Bus; else the file's folder opened.
std::optional<std::string> show_in_file_manager(const std::string& path);
// text/uri-list and x-special/gnome-copied-files ("copy\n<uri>"), kept after exit where a
// clipboard manager runs.
std::optional<std::string> set_clipboard_file(const std::string& path);
// To the user's trash (g_file_trash); the file itself, never what a link names.
std::optional<std::string> move_to_trash(const std::string& path);

}  // namespace platform

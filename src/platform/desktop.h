// The desktop's own services: opening a link or file with the handler the user chose, starting a
// program without waiting for it, the clipboard, and a folder chooser. Each failure is the
// system's error text; nothing means it worked. The clipboard and the chooser are main-thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One URI to the default handler (no shell); not awaited.
std::optional<std::string> open_uri(const std::string& uri);
// argv only; the child is reaped in the background.
std::optional<std::string> start_detached(const std::string& program,
                                          const std::vector<std::string>& args);

// A program started on its own: in its working folder (none: ours), in a session of its own so
// that a signal meant for our process group (a terminal's Ctrl+C) does not end it with us.
struct DetachedStart {
    std::string program;  // absolute, or a bare name searched on PATH
    std::vector<std::string> args;
    std::string working_dir;
    bool new_session = true;
};
struct DetachedChild {
    std::optional<std::string> error;  // the system's error text when it did not start
    int pid = 0;
};
// argv only, never a shell; not awaited, reaped in the background.
DetachedChild start_detached(const DetachedStart& start);
std::optional<std::string> set_clipboard_text(const std::string& text);
// A folder chooser kept above other windows; done gets the folder, or nothing when it was
// cancelled or could not be shown. Several may be open at once.
void choose_folder(const std::string& title, const std::string& start,
                   std::function<void(std::optional<std::string>)> done);

}  // namespace platform

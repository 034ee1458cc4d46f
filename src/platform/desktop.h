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
std::optional<std::string> set_clipboard_text(const std::string& text);
// A folder chooser kept above other windows; done gets the folder, or nothing when it was
// cancelled or could not be shown. Several may be open at once.
void choose_folder(const std::string& title, const std::string& start,
                   std::function<void(std::optional<std::string>)> done);

}  // namespace platform

#include "tosu/counter_folder.h"

#include <mutex>

#include "platform/os_error.h"
#include "platform/read_file.h"
#include "tosu/files.h"

namespace tosu {

namespace fs = std::filesystem;

namespace {

fs::path counter_dir(const fs::path& static_dir) { return static_dir / COUNTER_FOLDER; }

framework::Status write(const fs::path& file, const std::string& text) {
    std::lock_guard guard(file_lock(file));
    return replace_file(file, text);
}

}  // namespace

std::string counter_metadata() {
    return "Name: Mireloquin\r\nAuthor: Mireloquin\r\nVersion: 1.0\r\nResolution: 1920x1080\r\n"
           "Compatibility: tosu\r\nUsage: Shows the overlays of the Mireloquin app inside the "
           "game, placed like in its layout. " +
           std::string(COUNTER_MARKER) + ". The app rewrites this folder; do not edit it.\r\n";
}

std::string counter_page_html(std::string_view key) {
    std::string hex;
    for (char c : key)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
            hex.push_back(c);
    std::string ports;
    for (int p = 24060; p <= 24069; ++p) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    return "<!doctype html>\n"
           "<!-- " +
           std::string(COUNTER_MARKER) +
           ": written by the Mireloquin app, do not edit -->\n"
           "<html><head><meta charset=\"utf-8\"><title>Mireloquin</title>\n"
           "<style>html,body{margin:0;height:100%;overflow:hidden;background:transparent}"
           "iframe{position:fixed;inset:0;width:100%;height:100%;border:0;background:transparent}"
           "</style></head>\n"
           "<body><script>\n"
           "const KEY = \"" +
           hex +
           "\";\n"
           "const PORTS = [" +
           ports +
           "];\n"
           "let frame = null;\n"
           "let port = 0;\n"
           "async function alive(p) {\n"
           "  try {\n"
           "    await fetch('http://127.0.0.1:' + p + '/all.html?k=' + KEY + '&probe=1&ig=1',\n"
           "                {mode: 'no-cors', cache: 'no-store'});\n"
           "    return true;\n"
           "  } catch (e) {\n"
           "    return false;\n"
           "  }\n"
           "}\n"
           "async function tick() {\n"
           "  if (port && await alive(port)) return;\n"
           "  port = 0;\n"
           "  if (frame) { frame.remove(); frame = null; }\n"
           "  for (const p of PORTS) {\n"
           "    if (await alive(p)) { port = p; break; }\n"
           "  }\n"
           "  if (!port) return;\n"
           "  frame = document.createElement('iframe');\n"
           "  frame.src = 'http://127.0.0.1:' + port + '/all.html?k=' + KEY + '&ig=1';\n"
           "  document.body.appendChild(frame);\n"
           "}\n"
           "tick();\n"
           "setInterval(tick, 3000);\n"
           "</script></body></html>\n";
}

bool counter_folder_is_ours(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
    const auto text = platform::read_file(folder / "metadata.txt");
    return text && text->find(COUNTER_MARKER) != std::string::npos;
}

bool counter_folder_state(const fs::path& static_dir) {
    std::error_code ec;
    const auto st = fs::symlink_status(counter_dir(static_dir), ec);
    if (ec || !fs::exists(st)) return false;
    return !counter_folder_is_ours(counter_dir(static_dir));
}

bool counter_page_current(const fs::path& static_dir, std::string_view key) {
    if (!counter_folder_is_ours(counter_dir(static_dir))) return false;
    const auto page = platform::read_file(counter_dir(static_dir) / "index.html");
    return page && *page == counter_page_html(key);
}

framework::Result<fs::path> install_counter_folder(const fs::path& static_dir, std::string_view key,
                                                   std::uint64_t now_seconds) {
    const fs::path dir = counter_dir(static_dir);
    std::error_code ec;
    const auto st = fs::symlink_status(dir, ec);
    if (!ec && fs::exists(st) && !counter_folder_is_ours(dir)) {
        fs::directory_iterator it(dir, ec);
        if (ec || fs::is_symlink(st)) {
            if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
            return framework::fail(platform::os_error_text(ec));
        }
        if (it != fs::directory_iterator()) {
            fs::rename(dir,
                       static_dir /
                           (std::string(COUNTER_FOLDER) + ".backup-" + std::to_string(now_seconds)),
                       ec);
            if (ec) return framework::fail(platform::os_error_text(ec));
        }
    }
    fs::create_directories(dir, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    if (auto w = write(dir / "metadata.txt", counter_metadata()); !w)
        return framework::fail(w.error());
    if (auto w = write(dir / "index.html", counter_page_html(key)); !w)
        return framework::fail(w.error());
    return dir;
}

framework::Result<bool> remove_counter_folder(const fs::path& static_dir) {
    const fs::path dir = counter_dir(static_dir);
    if (!counter_folder_is_ours(dir)) return false;
    // remove_all removes links it meets, never what they point at.
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return framework::fail(platform::os_error_text(ec));
    return true;
}

}  // namespace tosu

/*
 * Finds the two osu! clients, remembers which one ran last and starts them. What was seen earlier
 * is kept in clients.json, which is asked before the usual install folder and the link handlers;
 * osu!lazer's data folder comes from its storage.ini instead. Most lookups answer with an empty
 * optional when something is missing or unreadable, so a caller can go on to its next source.
 * Starting goes from a finder to a start request and then to the starter the caller supplies.
 */
#include "osu/installations/clients.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "osu/installations/settings_files.h"
#include "osu/localmap/stable_index.h"
#include "osu/text.h"
#include "platform/read_file.h"

namespace osu {
namespace {

using nlohmann::json;

// The error code form does not throw for a path that cannot be examined; such a path counts as
// absent.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// A variable counts when it is set, not empty and absolute, as the program's own folders do.
std::optional<fs::path> folder_var(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::optional<fs::path> xdg_data_home() {
    if (auto p = folder_var("XDG_DATA_HOME")) return p;
    if (auto h = folder_var("HOME")) return *h / ".local" / "share";
    return std::nullopt;
}

// The top-level value of clients.json, or none when it cannot be read as JSON.
std::optional<json> read_clients(const std::optional<fs::path>& data_dir) {
    // Even a read creates the data folder when it is missing, because clients_json_path does so.
    const auto path = clients_json_path(data_dir);
    if (!path) return std::nullopt;
    const auto bytes = platform::read_file(*path);
    if (!bytes || !platform::utf8_valid(*bytes)) return std::nullopt;
    json doc = json::parse(*bytes, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

// A missing file, a top level that is no object, an absent key and a value that is not text all
// give the same empty answer.
std::optional<std::string> string_member(const std::optional<fs::path>& data_dir,
                                         std::string_view key) {
    const auto doc = read_clients(data_dir);
    if (!doc || !doc->is_object()) return std::nullopt;
    const auto it = doc->find(key);
    if (it == doc->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The overlay loop and a test may record at once; one lock keeps their rewrites in turn.
std::mutex& clients_write_lock() {
    static std::mutex lock;
    return lock;
}

bool starts_with_mz(const fs::path& exe) {
    std::ifstream in(exe, std::ios::binary);
    char head[2] = {};
    // A file shorter than two bytes fails the read and counts as not starting with MZ.
    return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

}  // namespace

std::optional<fs::path> clients_json_path(const std::optional<fs::path>& data_dir) {
    if (!data_dir) return std::nullopt;
    std::error_code ec;
    fs::create_directories(*data_dir, ec);
    // The second test refuses a path that exists but is not a folder.
    if (ec || !fs::is_directory(*data_dir, ec)) return std::nullopt;
    return *data_dir / "clients.json";
}

std::optional<fs::path> client_path_from_json(const std::optional<fs::path>& data_dir,
                                              std::string_view kind) {
    const auto text = string_member(data_dir, kind);
    // A remembered path whose file is gone counts as not remembered, so the search goes on.
    if (!text || text->empty() || !present(*text)) return std::nullopt;
    return fs::path(*text);
}

std::optional<std::string> last_client(const std::optional<fs::path>& data_dir) {
    return string_member(data_dir, "last");
}

void remember_client(const std::optional<fs::path>& data_dir, const std::string& exe_path,
                     bool stable) {
    const auto path = clients_json_path(data_dir);
    if (!path) return;
    // Held from before the read until after the write: two callers that read the same old text
    // would otherwise each drop the other's change.
    std::lock_guard hold(clients_write_lock());
    json doc = json::object();
    // Starting from the stored object keeps the other client's path and any further members. If it
    // cannot be read as an object, a new one takes its place.
    if (auto read = read_clients(data_dir); read && read->is_object()) doc = std::move(*read);
    const char* kind = stable ? "stable" : "lazer";
    doc[kind] = utf8_lossy(exe_path);
    doc["last"] = kind;
    // Compact, keys in byte order (the object keeps them sorted), no line break at the end.
    const std::string text = doc.dump(-1, ' ', false, json::error_handler_t::replace);
    replace_file(*path, text);
}

std::optional<fs::path> local_user_folder() {
    if (auto p = folder_var("LOCALAPPDATA")) return p;
    return xdg_data_home();
}

std::optional<fs::path> roaming_user_folder() {
    if (auto p = folder_var("APPDATA")) return p;
    return xdg_data_home();
}

std::optional<std::string> no_link_handler_query(const std::string&) { return std::nullopt; }

// Takes the first quoted part: "C:\osu!\osu!.exe" "%1" gives C:\osu!\osu!.exe. Without a closing
// quote the rest of the text is taken, and without any quote there is no candidate.
std::optional<std::string> link_handler_candidate(std::string_view out) {
    const std::size_t first = out.find('"');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = out.find('"', first + 1);
    return std::string(out.substr(first + 1, second == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : second - first - 1));
}

std::optional<fs::path> find_stable_exe(const std::optional<fs::path>& data_dir,
                                        const LinkHandlerQuery& query) {
    // The remembered path comes first, so a client in an unusual folder wins over the default one.
    if (auto remembered = client_path_from_json(data_dir, "stable")) return remembered;
    if (const auto local = local_user_folder()) {
        const fs::path exe = *local / "osu!" / "osu!.exe";
        if (present(exe)) return exe;
    }
    for (const char* key :
         {"HKCU\\Software\\Classes\\osu\\shell\\open\\command", "HKCR\\osu\\shell\\open\\command"}) {
        const auto out = query ? query(key) : std::nullopt;
        if (!out) return std::nullopt;  // the query program cannot start: no second key
        const auto candidate = link_handler_candidate(utf8_lossy(*out));
        // An answer without a usable path moves on to the second key; only a query that gives no
        // answer ends the search.
        if (!candidate || candidate->empty()) continue;
        // The osu link can belong to osu!lazer too, so a path with "osulazer" in any letter case
        // is passed over.
        if (ascii_lower(*candidate).find("osulazer") != std::string::npos) continue;
        if (present(*candidate)) return fs::path(*candidate);
    }
    return std::nullopt;
}

std::optional<fs::path> lazer_data_dir() {
    // Only APPDATA names osu!lazer's base folder on Windows; here the XDG folder stands in.
    const auto roaming = roaming_user_folder();
    if (!roaming) return std::nullopt;
    const fs::path base = *roaming / "osu";
    const auto bytes = platform::read_file(base / "storage.ini");
    // A missing or undecodable storage.ini means the data was not moved, and the base folder is
    // the answer.
    if (!bytes || !platform::utf8_valid(*bytes)) return base;
    std::string_view text = *bytes;
    while (true) {
        const std::size_t lf = text.find('\n');
        // On the last line lf is npos and substr takes all that is left, so a final line without a
        // line break is read too.
        std::string_view line = text.substr(0, lf);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_unicode_space(line);
        // "FullPath" has 8 characters, so the value starts at index 8: "FullPath = /mnt/lazer"
        // leaves "= /mnt/lazer", and the loop below cuts it to "/mnt/lazer".
        if (line.size() >= 8 && line.starts_with("FullPath")) {
            // "FullPath = = E:\lazer" names E:\lazer: every "=" and blank before the value go.
            std::string_view value = trim_unicode_space(line.substr(8));
            while (!value.empty() && value.front() == '=')
                value = trim_unicode_space(value.substr(1));
            // The first FullPath line decides: with an empty value the base folder is used and
            // later lines are not read.
            if (value.empty()) return base;
            return fs::path(std::string(value));
        }
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    return base;
}

StartRequest client_start_request(const fs::path& exe, const std::string& wine_loader) {
    StartRequest req;
    // The loader is used only for a file that begins with MZ, and only when its own path is
    // absolute; a native program is started directly.
    if (!wine_loader.empty() && fs::path(wine_loader).is_absolute() && starts_with_mz(exe)) {
        req.program = wine_loader;
        req.args = {exe.string()};
    } else {
        req.program = exe.string();
    }
    if (exe.has_parent_path()) req.working_dir = exe.parent_path();
    return req;
}

std::optional<std::string> launch_osu(std::string_view which, const ClientFinders& find,
                                      const std::string& wine_loader,
                                      const ProgramStarter& start) {
    std::optional<fs::path> exe;
    if (which == "stable" && find.stable) exe = find.stable();
    else if (which == "lazer" && find.lazer) exe = find.lazer();
    // An unknown name or an unset finder ends here too, with the same text as a client that is not
    // installed.
    if (!exe) return std::string(LAUNCH_NOT_FOUND_TEXT);
    return start(client_start_request(*exe, wine_loader));
}

LauncherInfo launcher_info(const ClientFinders& find) {
    LauncherInfo info;
    // Testing the function first matters: calling an empty std::function throws, whereas here an
    // unset finder just reads as not found.
    info.lazer = find.lazer && find.lazer().has_value();
    info.stable = find.stable && find.stable().has_value();
    return info;
}

}  // namespace osu

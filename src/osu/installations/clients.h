// The two osu! clients on this computer: clients.json (the executables last seen running),
// osu!stable's executable, osu!lazer's data folder, and starting either client. Folders come
// from APPDATA and LOCALAPPDATA when they are set, else from the XDG data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace osu {

namespace fs = std::filesystem;

// "<data dir>/clients.json", creating the data folder; none without a folder or when it cannot
// be made.
std::optional<fs::path> clients_json_path(const std::optional<fs::path>& data_dir);

// The path stored under "stable" or "lazer", only when it names an existing entry.
std::optional<fs::path> client_path_from_json(const std::optional<fs::path>& data_dir,
                                              std::string_view kind);

// "last" as stored, unchecked.
std::optional<std::string> last_client(const std::optional<fs::path>& data_dir);

// Records one running client: its kind's key gets the path, "last" the kind word; other keys
// stay. A file that is null, not JSON or not an object starts again from {}. The file is one
// compact line with the keys in byte order, replaced whole; failures are dropped.
void remember_client(const std::optional<fs::path>& data_dir, const std::string& exe_path,
                     bool stable);

// $LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share: where osu!stable lives by default.
std::optional<fs::path> local_user_folder();
// $APPDATA, else the same XDG folder: where osu!lazer keeps its data by default.
std::optional<fs::path> roaming_user_folder();

// What a query of the osu link handler printed, or none when the query program cannot start.
using LinkHandlerQuery = std::function<std::optional<std::string>(const std::string& key)>;
// This system has no registry: the query never starts.
std::optional<std::string> no_link_handler_query(const std::string& key);

// The handler's executable from the query's output: the text between its first and second
// double quote (or everything after a lone one), as it stands; none without a double quote.
std::optional<std::string> link_handler_candidate(std::string_view query_output);

// clients.json, then <local>/osu!/osu!.exe, then the osu link handler's executable under the
// user's and then the machine's key (one inside an osu!lazer folder is refused). The search
// ends when the query cannot start.
std::optional<fs::path> find_stable_exe(const std::optional<fs::path>& data_dir,
                                        const LinkHandlerQuery& query = no_link_handler_query);

// <roaming>/osu, or the folder the first "FullPath" line of its storage.ini names.
std::optional<fs::path> lazer_data_dir();

// How a client is started; tests record the calls.
struct StartRequest {
    std::string program;
    std::vector<std::string> args;
    std::optional<fs::path> working_dir;
};
using ProgramStarter = std::function<std::optional<std::string>(const StartRequest&)>;

inline constexpr std::string_view LAUNCH_NOT_FOUND_TEXT =
    "couldn't find that osu! \xe2\x80\x94 start it once yourself so the app learns where it is";

// The start of an executable as this system runs it: a Windows program ("MZ" first) through the
// Wine loader when one is set (an absolute path), anything else as it is (so a Windows program
// without a loader meets the system's own refusal of its format). No argument but the loader's
// executable; the executable's folder is the working folder.
StartRequest client_start_request(const fs::path& exe, const std::string& wine_loader);

struct ClientFinders {
    std::function<std::optional<fs::path>()> stable;
    std::function<std::optional<fs::path>()> lazer;
};

// Starts "stable" or "lazer" (exact words) without waiting; none on success, else the text.
std::optional<std::string> launch_osu(std::string_view which, const ClientFinders& find,
                                      const std::string& wine_loader,
                                      const ProgramStarter& start);

struct LauncherInfo {
    bool lazer = false;
    bool stable = false;
};
// osu!lazer is looked for first, then osu!stable.
LauncherInfo launcher_info(const ClientFinders& find);

}  // namespace osu

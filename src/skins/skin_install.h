// Putting an .osk from a page into every osu! client on the PC: a private copy first, unpacked
// with limits into osu!stable's Skins folder, and handed to osu!lazer on its command line, at
// once while it runs, else when it next starts. Waiting hand-offs are kept in skin-imports.json
// so that they survive a restart of the program.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.h"
#include "skins/unpack_osk.h"

namespace skins {

inline constexpr std::size_t OSK_BODY_MIN = 22;
inline constexpr std::size_t OSK_BODY_MAX = 67'108'864;

// The characters of the name that may stand in a file name (no controls, none of \/:*?"<>|),
// at most 80 of them.
std::string strip_name_chars(std::string_view name);
// The first of "<stem>", "<stem> (2)", "<stem> (3)" … in the folder for which neither the path
// nor the path with ".osk" exists; the stem made safe as one file-name component ("Skin" when
// nothing is left).
fs::path unique_skin_path(const fs::path& folder, std::string_view name);

// Whether a running process has exactly this executable path (byte for byte).
bool process_running_at(const fs::path& exe);

struct SkinImportJob {
    std::string exe;
    std::string osk;
    bool operator==(const SkinImportJob&) const = default;
};

// PENDING_SKIN_IMPORTS with its waiter: one thread at a time, looking every interval for the
// first job's osu!lazer; once it runs, every job is started in order and the list is emptied.
class SkinImports {
  public:
    struct Hooks {
        std::function<bool(const std::string& exe)> running_at;
        // None when it started, else the system's text.
        std::function<std::optional<std::string>(const SkinImportJob&)> start;
        std::chrono::milliseconds interval{10'000};
        std::optional<fs::path> store;  // skin-imports.json; none: memory only
    };
    explicit SkinImports(Hooks hooks);

    void add(SkinImportJob job);
    // The stored jobs whose copy still exists, waited for again.
    void reload();
    std::vector<SkinImportJob> pending() const;
    bool busy() const;

  private:
    struct State;
    static void waiter(std::shared_ptr<State> state);
    static void save_locked(State& state);
    void start_waiter();
    std::shared_ptr<State> state_;
};

struct InstallSources {
    fs::path copies_dir;
    std::optional<fs::path> stable_skins;  // osu!stable's Skins folder, when it exists
    std::optional<fs::path> lazer_exe;
    std::function<bool(const fs::path&)> running_at;
    std::function<std::optional<std::string>(const fs::path& exe, const fs::path& osk)> start_lazer;
    SkinImports* imports = nullptr;
    UnpackSettings unpack;
};

struct SkinInstallResult {
    bool stable = false;
    std::string lazer;  // "imported", "later", "none"
};

framework::Result<SkinInstallResult> install_skin(std::string_view name, std::string_view body,
                                                  const InstallSources& sources);

}  // namespace skins

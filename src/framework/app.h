// The application: a handle usable from any thread (windows, events, tray, shortcuts, deep links,
// exit and restart, state), and the builder that assembles it before the event loop runs.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/assets.h"
#include "framework/command.h"
#include "framework/result.h"
#include "framework/runtime.h"
#include "framework/shortcut.h"
#include "framework/tray.h"
#include "framework/window.h"

namespace framework {

// The pages' one origin: the app's own scheme at the host tosu has to allow.
inline constexpr std::string_view PAGE_SCHEME = "app";
inline constexpr std::string_view PAGE_HOST = "mireloquin.localhost";
inline constexpr std::string_view PAGE_ORIGIN = "app://mireloquin.localhost";

struct AppInfo {
    std::string product_name;
    std::string version;     // "3.6.31"
    std::string identifier;  // reverse-domain name; names the data folders
    std::string package_name;
};

struct AppConfig {
    AppInfo info;
    std::vector<WindowRecord> windows;
    std::vector<std::string> icons;  // the bundle icons by name ("icons/32x32.png")
    AssetTable icon_files;           // their bytes by key ("/32x32.png"); the largest PNG is the window icon
    nlohmann::json plugins;          // {"deep-link": ..., "updater": ...}
    AssetTable assets;
    // The content-security policy sent with every page.
    std::string content_security_policy;
    // The window whose page loads first, alone: every other window made before that page has
    // loaded (or before 20 s have passed) waits for it and gets its own page then, or
    // when it is shown, whichever comes first. All pages share one web process and its one main
    // thread; empty, every window gets its page at once.
    std::string first_page;
};

// An event as listeners receive it.
struct Event {
    std::string name;
    nlohmann::json payload;
    std::string source;  // the sending window's label, empty when native code sent it
};

using ListenerId = std::uint64_t;
using EventListener = std::function<void(const Event&)>;

enum class RunEvent { ready, exit_requested, exit };

class AppCore;
class App;

using SetupHook = std::function<Status(App&)>;
using WindowEventHandler = std::function<void(const Window&, const WindowEvent&, bool& prevent_close)>;
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;
using GlobalShortcutHandler = std::function<void(App&, const Shortcut&, ShortcutState)>;
using RunEventHandler = std::function<void(App&, RunEvent)>;

class App {
public:
    App() = default;
    explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    const AppInfo& info() const;
    const AppConfig& config() const;
    // The record of a label among the configured windows, or nothing.
    const WindowRecord* window_record(std::string_view label) const;

    // Windows.
    std::optional<Window> get_window(std::string_view label) const;
    std::vector<Window> windows() const;
    // Creates a window from a record (any thread; waits for the main loop). Fails when the label
    // is taken.
    Result<Window> create_window(const WindowRecord& record) const;
    // Creates the configured window of this label unless it exists.
    Result<Window> create_window(std::string_view label, PageLoad load = PageLoad::now) const;
    Result<std::vector<Monitor>> monitors() const;
    Result<std::optional<Monitor>> primary_monitor() const;
    Result<std::optional<Monitor>> monitor_at(PhysicalPosition point) const;
    Result<PhysicalPosition> cursor_position() const;
    // How transparent windows meet the desktop now: blended by a compositor, or cut to their
    // drawn regions by window shapes; both can change while the program runs.
    Result<SeeThrough> see_through() const;

    // Events: to every window and native listener, or to one window (fails when there is none).
    void emit(std::string_view name, nlohmann::json payload) const;
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) const;
    // Native listeners hear events sent from native code and from pages (on the main thread).
    ListenerId listen(std::string name, EventListener listener) const;
    void unlisten(ListenerId id) const;

    // Tray (one icon). Check items come back in menu order.
    Result<std::vector<TrayCheckItem>> create_tray(TrayOptions options) const;

    // Global shortcuts (any thread). A second grab of a key another program holds fails.
    Status register_shortcut(const Shortcut& shortcut) const;
    Status unregister_shortcut(const Shortcut& shortcut) const;
    bool is_shortcut_registered(const Shortcut& shortcut) const;

    // Deep links: registers the configured schemes with the desktop for this user; the links the
    // process started with; hand a second launch's arguments to the plugin, which raises
    // "deep-link://new-url" with the JSON list of links of the configured schemes.
    Status register_link_schemes() const;
    std::vector<std::string> start_links() const;
    void handle_link_arguments(const std::vector<std::string>& args) const;
    static constexpr std::string_view opened_link_event = "deep-link://new-url";

    // Managed state: one value per type.
    template <class T>
    void manage(std::shared_ptr<T> value) const { put_state(typeid(T), std::move(value)); }
    template <class T>
    std::shared_ptr<T> state() const {
        std::any v = get_state(typeid(T));
        return v.has_value() ? std::any_cast<std::shared_ptr<T>>(v) : nullptr;
    }

    // Lifecycle. exit ends the loop (exit callback, then clean-up) and the process with the code.
    // restart on the main thread starts the program again at once; from another thread it ends
    // the loop, lets the exit callback run, then starts again, and never returns.
    void exit(int code) const;
    [[noreturn]] void restart() const;

    // Threads.
    void run_on_main(std::function<void()> fn) const;
    bool on_main_thread() const;
    Runtime& runtime() const;

    // Runs the event loop; never returns.
    [[noreturn]] void run(RunEventHandler on_run_event) const;

    std::shared_ptr<AppCore> core() const { return core_; }

private:
    void put_state(std::type_index type, std::any value) const;
    std::any get_state(std::type_index type) const;
    std::shared_ptr<AppCore> core_;
};

class Builder {
public:
    Builder& single_instance(SecondInstanceHandler on_second_instance);
    Builder& deep_link();
    Builder& updater();
    Builder& global_shortcut(GlobalShortcutHandler handler);
    Builder& on_window_event(WindowEventHandler handler);
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);

    // Checks for a running instance first (a second launch hands over argv and cwd and the
    // process exits 0), then opens the display and makes the web context. No window yet.
    Result<App> build(AppConfig config, int argc, char** argv);

private:
    SecondInstanceHandler second_instance_;
    bool single_instance_ = false;
    bool deep_link_ = false;
    bool updater_ = false;
    GlobalShortcutHandler shortcut_handler_;
    WindowEventHandler window_event_;
    CommandHandler command_handler_;
    SetupHook setup_;
};

}  // namespace framework

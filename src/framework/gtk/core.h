// The GTK3 + WebKitGTK backend's inside: what an App handle points at. Only framework/gtk/
// includes this header. Everything marked "main" is touched on the main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeindex>
#include <vector>

#include "framework/app.h"

namespace framework {

class Tray;
class ShortcutGrabber;
class InstanceServer;
class PageResources;

struct WindowState {
    WindowRecord record;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    bool drag_drop_enabled = true;
    bool ignore_cursor = false;
    std::optional<std::vector<Rect>> input_region;
    std::optional<std::vector<Rect>> drawn_region;  // what the page paints; the whole window when absent
    bool shaped = false;                            // a bounding shape is on the X window now
    bool focus_on_first_show = true;
    bool unmanaged = false;
    bool show_when_released = false;  // unmanaged, shown once the window manager has let it go
    PhysicalPosition last_position{-100000, -100000};
    PhysicalSize last_size{};
    bool destroyed = false;
    // The page this window waits to load until the first page has loaded, or until its first show
    // when page_when_shown (empty: it has its page).
    std::string waiting_url;
    bool page_when_shown = false;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    AppConfig config;
    Runtime* runtime = nullptr;
    std::thread::id main_thread;
    std::atomic<bool> loop_running{false};
    std::atomic<bool> loop_ended{false};
    std::atomic<int> exit_code{0};
    std::atomic<bool> restart_requested{false};
    std::vector<std::string> argv;     // as the program was started
    std::string program_path;          // the executable as recorded at start-up
    std::string start_cwd;

    // Handlers from the builder.
    SecondInstanceHandler on_second_instance;
    GlobalShortcutHandler on_shortcut;
    WindowEventHandler on_window_event;
    CommandHandler on_command;
    SetupHook setup;
    RunEventHandler on_run_event;
    bool deep_link_plugin = false;
    bool updater_plugin = false;

    // main
    WebKitWebContext* context = nullptr;
    WebKitWebView* first_view = nullptr;
    bool composited_watched = false;  // the screen's composited-changed is connected
    // Until the configuration's first page has loaded, other windows' pages wait (windows.cpp).
    bool first_page_pending = false;
    std::map<std::string, std::shared_ptr<WindowState>> windows;
    GMainLoop* loop = nullptr;
    std::unique_ptr<Tray> tray;
    std::unique_ptr<ShortcutGrabber> shortcuts;
    std::unique_ptr<InstanceServer> instance_server;
    // What the pages made through the page interface (images, menus, trays, updates).
    std::shared_ptr<PageResources> resources;
    // Assets decoded once and answered from memory after (main; scheme.cpp).
    std::map<std::string, std::shared_ptr<GBytes>, std::less<>> kept_assets;
    std::size_t kept_asset_bytes = 0;
    // When an asset was last asked for (monotonic µs), and the timer that lets go of the kept
    // ones once none has been asked for a while.
    gint64 assets_last_asked = 0;
    guint assets_idle_timer = 0;
    // Opens an http(s) link outside the program; tests replace it.
    std::function<void(const std::string&)> open_external;

    // Labels of live windows, readable from any thread.
    std::mutex labels_mutex;
    std::set<std::string> labels;

    std::mutex listeners_mutex;
    std::map<ListenerId, std::pair<std::string, EventListener>> listeners;
    ListenerId next_listener = 1;

    std::mutex state_mutex;
    std::map<std::type_index, std::any> states;

    std::vector<std::string> start_links;
    // Shortcut text -> labels of the windows whose pages registered it (main).
    std::map<std::string, std::set<std::string>> page_shortcuts;

    bool on_main() const { return std::this_thread::get_id() == main_thread; }
    void post(std::function<void()> fn);
    // Runs fn on the main thread and waits for its value; an error once the loop has ended.
    template <class T>
    Result<T> query(std::function<Result<T>()> fn) {
        if (on_main() || !loop_running.load()) {
            if (loop_ended.load() && !on_main()) return fail("the application has ended");
            return fn();
        }
        auto promise = std::make_shared<std::promise<Result<T>>>();
        auto future = promise->get_future();
        post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
        while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
            if (loop_ended.load()) return fail("the application has ended");
        return future.get();
    }

    // Window work (windows.cpp).
    Result<Window> create_window_main(const WindowRecord& record, PageLoad load = PageLoad::now);
    // Gives the waiting windows their pages (the first page has loaded, or the wait is over).
    void release_waiting_pages();
    std::shared_ptr<WindowState> find(const std::string& label);
    void destroy_all_windows();

    // Events (core.cpp).
    void deliver(const std::string& name, const nlohmann::json& payload, const std::string* target,
                 const std::string& source);
    void notify_listeners(const Event& event);
    void end_loop(int code);
    [[noreturn]] void exec_restart();

    // Page requests (scheme.cpp).
    void register_scheme();
};

std::string page_interface_source();
// The page interface for the web view of one window.
std::string page_interface_script(const std::string& label);
// The links of the configured schemes among arguments (argv[0] skipped when skip_first).
std::vector<std::string> deep_link_arguments(const AppConfig& config, const std::vector<std::string>& args, bool skip_first);
// The part of a window's URI after the origin ("/hub.html"), or nothing when it is not the app's.
std::optional<std::string> page_path_of(const std::string& uri);
void open_in_browser(const std::string& uri);

}  // namespace framework

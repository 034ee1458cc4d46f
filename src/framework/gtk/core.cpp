// The application handle, the builder and the event loop's life: start, exit, restart.
#include "framework/gtk/core.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/gtk/console_capture.h"
#include "framework/gtk/instance.h"
#include "framework/start_trace.h"
#include "framework/gtk/page_resources.h"
#include "framework/gtk/shortcuts.h"
#include "framework/gtk/tray.h"
#include "framework/paths.h"
#include "platform/heaps.h"
#include "platform/self_executable.h"

namespace framework {

// ---- AppCore -----------------------------------------------------------------------------------

void AppCore::post(std::function<void()> fn) {
    // The task lives on the heap because it may outlast this call; the destroy notice at the end
    // frees it after it has run. GLib runs it in place when the calling thread owns the main
    // context or can take it, and queues it otherwise, so a caller on the main thread may find the
    // work already done on return.
    auto* box = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* f = static_cast<std::function<void()>*>(data);
            // An exception must not unwind through GLib's C frames, so it is logged and the loop
            // goes on.
            try {
                (*f)();
            } catch (...) {
                std::fprintf(stderr, "mireloquin: main loop task: %s\n", exception_text(std::current_exception()).c_str());
            }
            // Makes the task run once; G_SOURCE_CONTINUE would repeat it.
            return G_SOURCE_REMOVE;
        },
        box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void AppCore::notify_listeners(const Event& event) {
    // Matching listeners are copied under the lock and called after it is released, so a listener
    // may itself call listen or unlisten without a deadlock. One removed while this round runs can
    // therefore still be called once more.
    std::vector<EventListener> matching;
    {
        std::lock_guard lock(listeners_mutex);
        for (auto& [id, entry] : listeners)
            if (entry.first == event.name) matching.push_back(entry.second);
    }
    for (auto& listener : matching) {
        // Caught for each listener, so one that throws does not keep the event from the rest.
        try {
            listener(event);
        } catch (...) {
            std::fprintf(stderr, "mireloquin: listener of %s: %s\n", event.name.c_str(),
                         exception_text(std::current_exception()).c_str());
        }
    }
}

void AppCore::deliver(const std::string& name, const nlohmann::json& payload, const std::string* target,
                      const std::string& source) {
    // The source is not part of what pages receive; only native listeners see it, in the Event
    // built at the end. The replace handler in the dump below turns invalid UTF-8 into U+FFFD
    // where dump would otherwise throw.
    nlohmann::json message = {{"event", name}, {"payload", payload}};
    // The private function the page interface defines in every frame of the app's origin; it
    // passes the event on to same-origin child frames, so replaced __APP__ objects and frames
    // still hear it.
    std::string script = "window.__appDeliver&&window.__appDeliver(" + message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
    // A null target means every window. An event is not stored for a window that is skipped here,
    // so its page will not hear it later.
    for (auto& [label, w] : windows) {
        if (target && label != *target) continue;
        if (!w->view || !w->waiting_url.empty()) continue;  // no page yet to hear it
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
    // Native listeners hear the event whatever the target, even when no window took it.
    notify_listeners(Event{name, payload, source});
}

void AppCore::end_loop(int code) {
    // Stored before the loop is told to quit, because run reads it once g_main_loop_run returns.
    exit_code.store(code);
    if (loop) g_main_loop_quit(loop);
}

void AppCore::exec_restart() {
    // Closed first, as the program that replaces this one makes its own instance claim.
    if (instance_server) instance_server->close();
    std::vector<char*> args;
    // The pointers borrow from argv, which stays unchanged until the exec; the null added after
    // them marks the end of the list for execve.
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // As the user started it: the heap settings made for the web engine are the new start's to set.
    platform::ChildEnvironment env;
    // Exec discards whatever stdio still buffers, so it is written out now.
    std::fflush(nullptr);
    ::execve(program_path.c_str(), args.data(), env.envp());
    // Reached only when execve fails, as it does not return on success. The program cannot go on
    // from here, so it ends at once with code 1.
    std::fprintf(stderr, "mireloquin: restart failed: %s\n", std::strerror(errno));
    std::_Exit(1);
}

void open_in_browser(const std::string& uri) {
    // Only web links leave the program, one URI handed to the desktop's handler, never a shell.
    if (uri.rfind("https://", 0) != 0 && uri.rfind("http://", 0) != 0) return;
    // The handler starts with the user's GLIBC_TUNABLES, not the heap settings made for the web engine.
    GAppLaunchContext* context = g_app_launch_context_new();
    // Three cases: no result leaves the variable as inherited, a result without a value removes
    // it, and one with a value sets it. The change is made on the launch context, so this process
    // keeps its own environment.
    if (auto user = platform::user_tunables()) {
        if (*user) g_app_launch_context_setenv(context, "GLIBC_TUNABLES", (*user)->c_str());
        else g_app_launch_context_unsetenv(context, "GLIBC_TUNABLES");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), context, &error)) {
        std::fprintf(stderr, "mireloquin: cannot open %s: %s\n", uri.c_str(), error ? error->message : "");
        if (error) g_error_free(error);
    }
    g_object_unref(context);
}

std::optional<std::string> page_path_of(const std::string& uri) {
    // The slash belongs to the prefix, so an origin that merely starts with the same text does not
    // match. The cut is one character short of the prefix and keeps that slash: PAGE_ORIGIN
    // followed by "/hub.html" gives "/hub.html". A query or fragment stays in the result.
    const std::string prefix = std::string(PAGE_ORIGIN) + "/";
    if (uri.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    return uri.substr(prefix.size() - 1);
}

// ---- App -----------------------------------------------------------------------------------------

const AppInfo& App::info() const { return core_->config.info; }
const AppConfig& App::config() const { return core_->config; }

const WindowRecord* App::window_record(std::string_view label) const {
    // The pointer leads into the configuration held by the core, so it is valid only while that
    // list is unchanged; callers that hand the record to another thread copy it first.
    for (const auto& r : core_->config.windows)
        if (r.label == label) return &r;
    return nullptr;
}

std::optional<Window> App::get_window(std::string_view label) const {
    // Labels have their own lock, so this works from any thread without asking the main loop. The
    // result is a handle made of core and label, and the window may close while the caller still
    // holds it.
    std::lock_guard lock(core_->labels_mutex);
    if (!core_->labels.count(std::string(label))) return std::nullopt;
    return Window(core_, std::string(label));
}

std::vector<Window> App::windows() const {
    std::lock_guard lock(core_->labels_mutex);
    std::vector<Window> out;
    for (auto& l : core_->labels) out.emplace_back(core_, l);
    return out;
}

Result<Window> App::create_window(const WindowRecord& record) const {
    auto core = core_;
    return core->query<Window>([core, record] { return core->create_window_main(record); });
}

Result<Window> App::create_window(std::string_view label, PageLoad load) const {
    // An existing window is returned as it is, and load then has no effect.
    if (auto w = get_window(label)) return *w;
    const WindowRecord* r = window_record(label);
    if (!r) return fail("no window is configured with the label " + std::string(label));
    auto core = core_;
    WindowRecord record = *r;
    return core->query<Window>([core, record, load]() -> Result<Window> {
        // Looked up again inside the query, because another caller may have made the window since
        // the check above; without it two callers could both go on to create the same label.
        if (core->find(record.label)) return Window(core, record.label);
        return core->create_window_main(record, load);
    });
}

void App::emit(std::string_view name, nlohmann::json payload) const {
    auto core = core_;
    // The name is copied into a string because the view may not outlive this call, while the task
    // may run after it.
    core->post([core, name = std::string(name), payload = std::move(payload)] {
        core->deliver(name, payload, nullptr, "");
    });
}

Status App::emit_to(std::string_view label, std::string_view name, nlohmann::json payload) const {
    // Checked at the time of the call only. If the window closes before the task runs, no page
    // gets the event, though native listeners still do, and the caller has already been told of
    // success.
    if (!get_window(label)) return fail("no window with the label " + std::string(label));
    auto core = core_;
    core->post([core, label = std::string(label), name = std::string(name), payload = std::move(payload)] {
        core->deliver(name, payload, &label, "");
    });
    return {};
}

ListenerId App::listen(std::string name, EventListener listener) const {
    std::lock_guard lock(core_->listeners_mutex);
    // The counter is raised under the same lock as the insertion, so two threads registering at
    // once get different ids.
    ListenerId id = core_->next_listener++;
    core_->listeners.emplace(id, std::make_pair(std::move(name), std::move(listener)));
    return id;
}

void App::unlisten(ListenerId id) const {
    std::lock_guard lock(core_->listeners_mutex);
    core_->listeners.erase(id);
}

void App::put_state(std::type_index type, std::any value) const {
    std::lock_guard lock(core_->state_mutex);
    // One value is kept for each type, so a second put of the same type replaces the first.
    core_->states[type] = std::move(value);
}

std::any App::get_state(std::type_index type) const {
    std::lock_guard lock(core_->state_mutex);
    auto it = core_->states.find(type);
    // Copies the stored any while the lock is held; an empty any means that nothing was put for
    // the type.
    return it == core_->states.end() ? std::any{} : it->second;
}

void App::exit(int code) const {
    auto core = core_;
    // From another thread this returns before the loop has ended.
    if (core->on_main()) core->end_loop(code);
    else core->post([core, code] { core->end_loop(code); });
}

void App::restart() const {
    auto core = core_;
    // On the main thread nothing after this block is reached, since exec_restart either becomes
    // the new program or ends the process.
    if (core->on_main()) {
        // At once, without the exit callback: the program asked for it from inside the loop.
        core->destroy_all_windows();
        core->exec_restart();
    }
    // Set before the loop is asked to end, so that run finds it afterwards. On this path the exit
    // callback does run, and the INT_MAX code is not used, because run restarts before it reads
    // the exit code.
    core->restart_requested.store(true);
    core->post([core] { core->end_loop(INT_MAX); });
    // The process ends (or becomes the new program) from the main thread.
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}

void App::run_on_main(std::function<void()> fn) const {
    // On the main thread fn has finished on return and its exceptions reach the caller; from
    // elsewhere the call returns without waiting and post logs what fn throws.
    if (core_->on_main()) fn();
    else core_->post(std::move(fn));
}

bool App::on_main_thread() const { return core_->on_main(); }

Runtime& App::runtime() const { return *core_->runtime; }

Result<std::vector<TrayCheckItem>> App::create_tray(TrayOptions options) const {
    auto core = core_;
    return core->query<std::vector<TrayCheckItem>>([core, options = std::move(options)]() mutable
                                                       -> Result<std::vector<TrayCheckItem>> {
        if (core->tray) return fail("the tray icon exists already");
        auto tray = std::make_unique<Tray>(core, std::move(options));
        // The tray is handed to the core only after it has started, so a failed start destroys it
        // here and leaves room for another try.
        auto started = tray->start();
        if (!started) return fail(started.error());
        std::vector<TrayCheckItem> items;
        // Only items with a check mark get a handle. It holds the core and the item's id, not a
        // pointer into the tray.
        for (auto& item : tray->items())
            if (item.check) items.emplace_back(core, item.id);
        core->tray = std::move(tray);
        return items;
    });
}

Status TrayCheckItem::set_checked(bool checked) const {
    if (!core_) return fail("no tray item");
    auto core = core_;
    std::string id = id_;
    // Success means only that the change was passed on: without a tray the task does nothing, and
    // the caller does not hear of it.
    core->post([core, id, checked] {
        if (core->tray) core->tray->set_checked(id, checked);
    });
    return {};
}

Result<bool> TrayCheckItem::is_checked() const {
    if (!core_) return fail("no tray item");
    auto core = core_;
    std::string id = id_;
    // Unlike set_checked this needs an answer from the main thread, so it goes through query and
    // can report a missing tray.
    return core->query<bool>([core, id]() -> Result<bool> {
        if (!core->tray) return fail("no tray icon");
        return core->tray->is_checked(id);
    });
}

Status App::register_shortcut(const Shortcut& shortcut) const {
    auto core = core_;
    // The bool is a filler that gives query a value to carry; only success or the error text
    // matters, and both are unpacked into a Status below.
    auto r = core->query<bool>([core, shortcut]() -> Result<bool> {
        if (!core->shortcuts) return fail("global shortcuts are not available");
        auto s = core->shortcuts->grab(shortcut);
        if (!s) return fail(s.error());
        return true;
    });
    if (!r) return fail(r.error());
    return {};
}

Status App::unregister_shortcut(const Shortcut& shortcut) const {
    auto core = core_;
    auto r = core->query<bool>([core, shortcut]() -> Result<bool> {
        if (!core->shortcuts) return fail("global shortcuts are not available");
        auto s = core->shortcuts->ungrab(shortcut);
        if (!s) return fail(s.error());
        return true;
    });
    if (!r) return fail(r.error());
    return {};
}

bool App::is_shortcut_registered(const Shortcut& shortcut) const {
    auto core = core_;
    auto r = core->query<bool>([core, shortcut]() -> Result<bool> {
        return core->shortcuts && core->shortcuts->is_grabbed(shortcut);
    });
    // A query that fails counts as not registered, so the caller cannot tell an error from a free
    // shortcut.
    return r.ok() && r.value();
}

std::vector<std::string> App::start_links() const { return core_->start_links; }

// ---- Builder ------------------------------------------------------------------------------------

Builder& Builder::single_instance(SecondInstanceHandler h) {
    // Kept apart from the handler, so a single instance is enforced even when the handler is
    // empty.
    single_instance_ = true;
    second_instance_ = std::move(h);
    return *this;
}
Builder& Builder::deep_link() {
    deep_link_ = true;
    return *this;
}
Builder& Builder::updater() {
    updater_ = true;
    return *this;
}
Builder& Builder::global_shortcut(GlobalShortcutHandler h) {
    shortcut_handler_ = std::move(h);
    return *this;
}
Builder& Builder::on_window_event(WindowEventHandler h) {
    window_event_ = std::move(h);
    return *this;
}
Builder& Builder::invoke_handler(CommandHandler h) {
    command_handler_ = std::move(h);
    return *this;
}
Builder& Builder::setup(SetupHook h) {
    setup_ = std::move(h);
    return *this;
}

namespace {

std::string executable_path(const char* argv0) {
    // The path the system reports comes first. The fallback resolves argv0 against the current
    // directory, so it has to run before anything changes that directory.
    if (auto path = platform::self_executable_path(); !path.empty()) return path;
    std::error_code ec;
    auto p = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return p.string();
}

// Windows are placed over the game, kept above it and made click-through through X11, and the
// game watch sees X11 windows only: GTK gets its X11 backend alone, so on a Wayland desktop the
// program runs under XWayland beside the game. The web processes start GTK themselves from this
// environment, so GDK_BACKEND names X11 for them too (GTK programs started later inherit it).
Status open_x11_display() {
    ::setenv("GDK_BACKEND", "x11", 1);
    // Like the variable above, this has to come before gtk_init_check, which opens the display.
    gdk_set_allowed_backends("x11");
    // The check variant returns false where gtk_init would end the process, so the caller gets a
    // readable reason.
    bool opened = gtk_init_check(nullptr, nullptr);
    if (opened) return {};
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return fail("no X display: DISPLAY is not set. Mireloquin needs an X11 display (on a Wayland desktop, XWayland)");
    return fail(std::string("cannot open the X display ") + name +
                ". Mireloquin needs an X11 display (on a Wayland desktop, XWayland)");
}

}  // namespace

Result<App> Builder::build(AppConfig config, int argc, char** argv) {
    auto core = std::make_shared<AppCore>();
    // The thread that builds counts as the main thread from here on, so run has to be called on it
    // too.
    core->main_thread = std::this_thread::get_id();
    core->runtime = &Runtime::shared();
    for (int i = 0; i < argc; ++i) core->argv.emplace_back(argv[i]);
    // Recorded now: once an update replaces the file, /proc/self/exe names the deleted old one.
    core->program_path = executable_path(argc > 0 ? argv[0] : nullptr);
    {
        std::error_code ec;
        core->start_cwd = std::filesystem::current_path(ec).string();
    }
    core->config = std::move(config);
    // The handlers are moved out of the builder, so it can supply them to one App only.
    core->on_second_instance = std::move(second_instance_);
    core->on_shortcut = std::move(shortcut_handler_);
    core->on_window_event = std::move(window_event_);
    core->on_command = std::move(command_handler_);
    core->setup = std::move(setup_);
    core->deep_link_plugin = deep_link_;
    core->updater_plugin = updater_;
    core->open_external = open_in_browser;

    App app(core);
    if (deep_link_) core->start_links = deep_link_arguments(core->config, core->argv, true);

    if (single_instance_) {
        // Settled before GTK starts, so a copy that hands its arguments to the running one ends
        // without opening a display or touching the web data folders. A failed runtime folder
        // takes the same path as a failed claim.
        auto dir = app_runtime_dir(core->config.info.identifier);
        auto claim = dir ? claim_instance(core, dir.value(), core->argv, core->start_cwd, std::chrono::seconds(20))
                         : Result<InstanceClaim>(fail(dir.error()));
        // The running copy has taken over the arguments, so for the user this start succeeded and
        // the code is 0.
        if (claim && claim.value().handed) {
            std::fflush(nullptr);
            std::exit(0);
        }
        // A copy that holds the lock but cannot be reached: no second one starts beside it.
        if (claim && !claim.value().unreachable.empty()) return fail("single instance: " + claim.value().unreachable);
        // The server is kept for the program's life. When the claim itself failed, the program
        // still starts, only without the single-instance guarantee.
        if (claim) core->instance_server = std::move(claim.value().server);
        else std::fprintf(stderr, "mireloquin: single instance: %s\n", claim.error().c_str());
    }

    start_mark("single instance settled");
    auto display = open_x11_display();
    if (!display) return fail(display.error());
    start_mark("GTK initialised");

    auto data = app_local_data_dir(core->config.info.identifier);
    auto cache = app_cache_dir(core->config.info.identifier);
    std::string data_dir, cache_dir;
    // A folder that cannot be determined leaves its string empty; the manager then gets null and
    // WebKit uses its default location. Mode 0700 keeps the folder to the user alone.
    if (data) {
        std::error_code ec;
        auto p = data.value() / "webview";
        std::filesystem::create_directories(p, ec);
        ::chmod(p.c_str(), 0700);
        data_dir = p.string();
    }
    if (cache) {
        std::error_code ec;
        auto p = cache.value() / "webview";
        std::filesystem::create_directories(p, ec);
        ::chmod(p.c_str(), 0700);
        cache_dir = p.string();
    }
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
        cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
    core->context = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so this one is given up.
    g_object_unref(manager);
    // Not the document viewer's model: it has no memory cache, so the scripts that WebKit's
    // preload scanner fetched while the page parsed were dropped and asked for again, one by
    // one, as the parser reached each (the hub's 85 twice, the second time in series).
    webkit_web_context_set_cache_model(core->context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    start_mark("web context made");
    console_capture_prepare(core->context);
    // The scheme has to be known to the context before the first window loads a page, and windows
    // are made only in run.
    core->register_scheme();
    core->resources = std::make_shared<PageResources>();
    core->shortcuts = std::make_unique<ShortcutGrabber>(core);
    return app;
}

void App::run(RunEventHandler on_run_event) const {
    auto core = core_;
    core->on_run_event = std::move(on_run_event);
    core->loop = g_main_loop_new(nullptr, FALSE);
    App self = *this;
    core->post([core, self]() mutable {
        // Set here as well as below, since post may run this task in place, before g_main_loop_run
        // is reached.
        core->loop_running.store(true);
        start_mark("loop");
        // The first page's window is made first and the others wait for its page (windows.cpp).
        std::vector<const WindowRecord*> start_windows;
        for (const auto& record : core->config.windows)
            if (record.create) start_windows.push_back(&record);
        // Stable, so the other windows keep their configured order: A, B, C with B as the first
        // page become B, A, C.
        std::stable_partition(start_windows.begin(), start_windows.end(),
                              [&](const WindowRecord* r) { return r->label == core->config.first_page; });
        // True only when the first page's window is really among those made at start. With none
        // configured, or one not created at start, there is no page to wait for.
        core->first_page_pending = !start_windows.empty() && !core->config.first_page.empty() &&
                                   start_windows.front()->label == core->config.first_page;
        for (const WindowRecord* record : start_windows) {
            auto w = core->create_window_main(*record);
            // A window that fails is logged and the others are still made.
            if (!w) std::fprintf(stderr, "mireloquin: window %s: %s\n", record->label.c_str(), w.error().c_str());
            const auto made = core->find(record->label);
            start_mark("window " + record->label +
                       (made && !made->waiting_url.empty() ? " created, its page waiting" : " created and navigated"));
        }
        // If the first page's window could not be made, its page will never come to release the
        // others, so they are released now.
        if (core->first_page_pending && !core->find(core->config.first_page)) core->release_waiting_pages();
        start_mark("setup begins");
        if (core->setup) {
            Status s;
            // A hook that throws is treated like one that returns an error.
            try {
                s = core->setup(self);
            } catch (...) {
                s = fail(exception_text(std::current_exception()));
            }
            if (!s) {
                std::fprintf(stderr, "mireloquin: error while running the setup hook: %s\n", s.error().c_str());
                std::fflush(stderr);
                // Ends the process on the spot with code 101: the exit callback and the cleanup
                // after the loop do not run.
                std::_Exit(101);
            }
        }
        start_mark("setup done");
        // Sent after a successful setup, so the callback can rely on what the hook prepared.
        if (core->on_run_event) core->on_run_event(self, RunEvent::ready);
    });
    core->loop_running.store(true);
    g_main_loop_run(core->loop);
    core->loop_running.store(false);
    core->loop_ended.store(true);
    App app = *this;
    // Called while the windows still exist, so the handler can use them. What it throws is logged,
    // and the cleanup below still runs.
    if (core->on_run_event) {
        try {
            core->on_run_event(app, RunEvent::exit);
        } catch (...) {
            std::fprintf(stderr, "mireloquin: exit handler: %s\n", exception_text(std::current_exception()).c_str());
        }
    }
    if (core->shortcuts) core->shortcuts->release_all();
    core->destroy_all_windows();
    // Comes after the cleanup and does not return, so a requested restart never reaches the exit
    // code.
    if (core->restart_requested.load()) core->exec_restart();
    if (core->instance_server) core->instance_server->close();
    std::fflush(nullptr);
    // run does not return to its caller. _Exit skips static destructors and exit handlers and does
    // not promise to flush stdio, hence the flush before it.
    std::_Exit(core->exit_code.load());
}

}  // namespace framework

namespace framework {

std::string page_interface_script(const std::string& label) {
    // The source is used as a function expression and called with the label. Dumping the label as
    // JSON adds the quotes and escapes, so hub ends the script with ("hub"); and a quote inside a
    // label cannot break it.
    return page_interface_source() + "(" + nlohmann::json(label).dump() + ");";
}

}  // namespace framework

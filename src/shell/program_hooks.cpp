// Joins the shell to the framework: the App behind the Host interface, the desktop services of
// the platform layer, and the hooks main() hands to the builder.
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "config/app_config.h"
#include "framework/paths.h"
#include "framework/program.h"
#include "platform/desktop.h"
#include "shell/app_window.h"
#include "shell/dispatcher.h"
#include "shell/handlers.h"
#include "shell/helpers.h"
#include "shell/program_hooks.h"
#include "shell/setup.h"

namespace shell {

namespace {

using framework::App;

// The platform calls report failure as an optional text, so no text means success here.
Status as_status(const std::optional<std::string>& error) {
    if (error) return framework::fail(*error);
    return {};
}

// Holds its tray item by value, so the shell can keep ticking it through the port after
// create_tray has returned.
class AppCheck : public CheckItemPort {
  public:
    explicit AppCheck(framework::TrayCheckItem item) : item_(std::move(item)) {}
    Status set_checked(bool checked) override { return item_.set_checked(checked); }

  private:
    framework::TrayCheckItem item_;
};

// Passes the shell's desktop requests to the platform layer and turns its optional error texts
// into Status values.
class LinuxDesktop : public DesktopServices {
  public:
    Status open_uri(const std::string& uri) override { return as_status(platform::open_uri(uri)); }
    Status start_program(const std::string& program, const std::string& argument) override {
        return as_status(platform::start_detached(program, {argument}));
    }
    Status copy_to_clipboard(const std::string& text) override {
        return as_status(platform::set_clipboard_text(text));
    }
    void choose_folder(const std::string& title, const std::string& start,
                       std::function<void(std::optional<std::string>)> done) override {
        platform::choose_folder(title, start, std::move(done));
    }
};

// Blocking-pool jobs of one queue run one after another, in the order they were handed over.
class SerialQueues {
  public:
    explicit SerialQueues(framework::Runtime& runtime) : runtime_(runtime) {}
    void push(std::string_view name, std::function<void()> fn) {
        if (name.empty()) {
            // No queue: work that waits on the network runs at once, beside everything else.
            runtime_.spawn_blocking([fn = std::move(fn)] {
                try {
                    fn();
                } catch (const std::exception& e) {
                    std::cerr << "mireloquin: a pool job failed: " << e.what() << "\n";
                } catch (...) {
                    std::cerr << "mireloquin: a pool job failed\n";
                }
            });
            return;
        }
        // The job is queued and the flag tested under one lock, so a queue has at most one drain
        // at a time. With jobs A and B pushed in quick succession, A schedules the drain and B
        // only joins the deque, to be run by that same drain.
        std::lock_guard lock(lock_);
        Queue& q = queues_[std::string(name)];
        q.jobs.push_back(std::move(fn));
        if (q.running) return;
        q.running = true;
        runtime_.spawn_blocking([this, key = std::string(name)] { drain(key); });
    }

  private:
    // running is true from the moment a drain is scheduled until that drain finds the deque empty.
    struct Queue {
        std::deque<std::function<void()>> jobs;
        bool running = false;
    };
    // Runs on a pool thread and takes jobs from the front until none are left. It holds the lock
    // only while taking a job, so a job may itself push to its own queue without deadlock.
    void drain(const std::string& key) {
        while (true) {
            std::function<void()> job;
            {
                std::lock_guard lock(lock_);
                Queue& q = queues_[key];
                if (q.jobs.empty()) {
                    // Cleared under the same lock as the empty test. Were the lock released in
                    // between, a push could still see running as true, schedule nothing and leave
                    // its job waiting for the next push.
                    q.running = false;
                    return;
                }
                job = std::move(q.jobs.front());
                q.jobs.pop_front();
            }
            // An exception must not leave the loop: running would stay true, and no later push to
            // this queue would start a drain.
            try {
                job();
            } catch (const std::exception& e) {
                std::cerr << "mireloquin: a " << key << " job failed: " << e.what() << "\n";
            } catch (...) {
                std::cerr << "mireloquin: a " << key << " job failed\n";
            }
        }
    }
    // Only a reference, so the runtime has to outlive this object and the drains it has scheduled.
    framework::Runtime& runtime_;
    std::mutex lock_;
    // Entries are created on first use and stay, one for each distinct queue name.
    std::map<std::string, Queue> queues_;
};

// Carries out the shell's Host requests through the framework's App. Lookups that find nothing
// become null or an empty optional, and failures become Status or Result values.
class AppHost : public Host {
  public:
    explicit AppHost(App app) : app_(std::move(app)), queues_(app_.runtime()) {}

    std::shared_ptr<WindowPort> window(std::string_view label) override {
        auto w = app_.get_window(label);
        if (!w) return nullptr;
        return app_window(std::move(*w));
    }
    void emit(std::string_view name, nlohmann::json payload) override {
        app_.emit(name, std::move(payload));
    }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        return app_.emit_to(label, name, std::move(payload));
    }
    // Keeps the order in which the framework returns the check items; setup pairs them with the
    // overlay widgets by index.
    Result<std::vector<std::shared_ptr<CheckItemPort>>> create_tray(
        framework::TrayOptions options) override {
        auto made = app_.create_tray(std::move(options));
        if (!made) return framework::fail(made.error());
        std::vector<std::shared_ptr<CheckItemPort>> out;
        for (auto& item : made.value()) out.push_back(std::make_shared<AppCheck>(std::move(item)));
        return out;
    }
    Status register_link_schemes() override { return app_.register_link_schemes(); }
    std::vector<std::string> start_links() override { return app_.start_links(); }
    void handle_link_arguments(const std::vector<std::string>& args) override {
        app_.handle_link_arguments(args);
    }
    // Listeners of the shell see only the payload, so the framework's event type stays out of
    // their signatures.
    void listen(std::string name, std::function<void(const nlohmann::json&)> listener) override {
        app_.listen(std::move(name), [listener = std::move(listener)](const framework::Event& e) {
            listener(e.payload);
        });
    }
    Result<framework::Shortcut> parse_shortcut(std::string_view text) override {
        return framework::parse_shortcut(text);
    }
    void exit(int code) override { app_.exit(code); }
    void restart() override { app_.restart(); }
    void run_task(std::function<void()> fn) override { app_.runtime().spawn(std::move(fn)); }
    void run_blocking(std::string_view queue, std::function<void()> fn) override {
        queues_.push(queue, std::move(fn));
    }
    void run_on_main(std::function<void()> fn) override { app_.run_on_main(std::move(fn)); }
    // Success means only that the thread started. It is detached, so nothing joins it, and
    // whatever body uses must stay alive for as long as it runs.
    Status spawn_thread(std::string name, std::function<void()> body) override {
        try {
            std::thread([name, body = std::move(body)] {
                // An exception that left a thread's function would terminate the whole process, so
                // it ends here as a line on stderr.
                try {
                    body();
                } catch (const std::exception& e) {
                    std::cerr << "mireloquin: thread " << name << " ended: " << e.what() << "\n";
                } catch (...) {
                    std::cerr << "mireloquin: thread " << name << " ended\n";
                }
            }).detach();
        } catch (const std::system_error& e) {
            return framework::fail(e.what());
        }
        return {};
    }
    // The reason for a missing folder is dropped; callers learn only that there is none.
    std::optional<std::filesystem::path> data_dir() override {
        auto d = framework::app_data_dir(config::IDENTIFIER);
        if (!d) return std::nullopt;
        return d.value();
    }
    std::optional<std::filesystem::path> log_dir() override {
        auto d = framework::app_log_dir(config::IDENTIFIER);
        if (!d) return std::nullopt;
        return d.value();
    }
    std::optional<std::filesystem::path> local_data_dir() override {
        auto d = framework::app_local_data_dir(config::IDENTIFIER);
        if (!d) return std::nullopt;
        return d.value();
    }
    DesktopServices& desktop() override { return desktop_; }

  private:
    // Declared before queues_, which is built from this App's runtime; members are initialised in
    // declaration order.
    App app_;
    SerialQueues queues_;
    LinuxDesktop desktop_;
};

// The one program: the host exists from the setup hook on.
struct Program {
    // Guards the creation of host and dispatcher and the handing over of rows.
    std::mutex lock;
    std::unique_ptr<AppHost> host;
    std::unique_ptr<Dispatcher> dispatcher;
    std::shared_ptr<MenuHandler> menu;
    // From the areas that joined, until the host exists.
    std::vector<CommandRow> rows;
    std::vector<Joins::AppHook> app_hooks;

    // Null until ensure has run once. The pointer stays good after the lock is released, because
    // the host is never replaced.
    AppHost* get() {
        std::lock_guard guard(lock);
        return host.get();
    }
    // Whichever hook arrives first creates the host; later calls return the same one. The rows
    // move into the dispatcher at that point, so program_hooks must have stored them before.
    AppHost& ensure(App& app) {
        std::lock_guard guard(lock);
        if (!host) {
            host = std::make_unique<AppHost>(app);
            // The dispatcher starts with a fresh SharedState of its own; the setup hook later
            // replaces it with the one setup fills.
            dispatcher = std::make_unique<Dispatcher>(*host, std::make_shared<SharedState>(),
                                                      std::move(rows));
        }
        return *host;
    }
};

// Never destroyed: worker threads may still be finishing when the process exits.
Program& program() {
    static Program* p = new Program;
    return *p;
}

}  // namespace

}  // namespace shell

namespace shell {

// Stores what the areas joined, then builds the hooks. The hooks reach the host through program(),
// so they share one instance without capturing it.
framework::ProgramHooks program_hooks(bool overlay_always, Joins joins) {
    {
        Program& p = program();
        std::lock_guard guard(p.lock);
        p.rows = joins.take_rows();
        p.app_hooks = joins.take_app_hooks();
    }
    framework::ProgramHooks h;
    h.on_second_instance = [](App& app, const std::vector<std::string>& args, const std::string&) {
        on_second_instance(program().ensure(app), args);
    };
    h.on_global_shortcut = [](App& app, const framework::Shortcut& s,
                              framework::ShortcutState state) {
        on_global_shortcut(program().ensure(app), s, state, [] { return now_ms(); });
    };
    h.on_window_event = [](const framework::Window& w, const framework::WindowEvent& e,
                           bool& prevent_close) {
        if (e.kind != framework::WindowEvent::Kind::close_requested) return;
        // Uses get instead of ensure: a close request before the host exists leaves prevent_close
        // untouched and creates nothing.
        if (AppHost* host = program().get()) on_close_requested(*host, w.label(), prevent_close);
    };
    h.invoke_handler = [](framework::CommandCall call, framework::Responder reply) {
        Program& p = program();
        // Until a host exists there is no dispatcher to ask, so the call is answered as an unknown
        // command.
        if (!p.get()) {
            reply.fail("Command " + call.name + " not found");
            return;
        }
        p.dispatcher->dispatch(std::move(call), std::move(reply));
    };
    h.setup = [overlay_always](App& app) -> framework::Status {
        Program& p = program();
        AppHost& host = p.ensure(app);
        // The areas' own hooks run before setup, and so before its threads, tray and windows.
        for (const auto& hook : p.app_hooks) hook(app);
        auto outcome = setup(
            host, overlay_always,
            [&p, &app](std::shared_ptr<SharedState> sh) {
                // The framework and the dispatcher get the same SharedState. setup calls this
                // before it starts the overlay loop and does not keep it, so capturing app by
                // reference is enough.
                app.manage(sh);
                p.dispatcher->set_shared_state(std::move(sh));
            },
            std::cerr);
        if (!outcome) return framework::fail(outcome.error());
        // Reached only when setup succeeded; after a failure menu stays null.
        p.menu = outcome.value().menu;
        return {};
    };
    h.on_run_event = [](App& app, framework::RunEvent event) {
        if (event == framework::RunEvent::exit) on_exit(program().ensure(app));
    };
    return h;
}

}  // namespace shell

/*
 * Connects the overlay to the shell: it fills the shell's table of callbacks, provides the page
 * commands, and keeps the desk, shortcut facility and hub desk that both work through. install
 * sets up the callbacks and commands and leaves attach_app to fill the three slots when the app is
 * handed over. Handlers look the slots up at each call and cope with an empty one by doing
 * nothing, doing a reduced job or answering with a failure. Window connections are kept per
 * thread, so watches are made on the thread that uses them.
 */
#include "overlay/install.h"

#include <mutex>
#include <thread>

#include "overlay/banner.h"
#include "overlay/click_through.h"
#include "overlay/edit_mode.h"
#include "overlay/hotkeys.h"
#include "overlay/hub.h"
#include "overlay/layout.h"
#include "overlay/layout_commands.h"
#include "overlay/loop.h"
#include "overlay/osu_window.h"
#include "overlay/perf.h"
#include "overlay/status.h"
#include "shell/helpers.h"
#include "shell/hub_window.h"

#ifdef MIRELOQUIN_OVERLAY_WITH_FRAMEWORK
#include "overlay/app_desk.h"
#include "overlay/app_hub.h"
#endif

namespace overlay {

namespace {

// Guards the three slots below. It is held only while they are filled or a pointer is copied out,
// never during work on the desk or hub.
std::mutex desk_lock;
std::shared_ptr<Desk> desk_slot;
std::shared_ptr<Shortcuts> shortcuts_slot;
std::shared_ptr<HubDesk> hub_slot;  // never replaced: the hub's short threads hold on to it

// Returns a shared copy, so the caller's facility stays alive even if attach_app replaces the slot
// meanwhile. Null when nothing is attached.
std::shared_ptr<Shortcuts> attached_shortcuts() {
    std::lock_guard lock(desk_lock);
    return shortcuts_slot;
}

std::shared_ptr<HubDesk> attached_hub() {
    std::lock_guard lock(desk_lock);
    return hub_slot;
}

std::optional<std::filesystem::path> cfg_path(shell::Host& host) { return overlay_cfg_path(host.data_dir()); }

// The returned function answers nothing on success and a sentence for the user on failure. It
// holds the host by reference, so the host must outlive it.
Saver saver_for(shell::Host& host) {
    return [&host](const shell::WidgetMap& map) -> std::optional<std::string> {
        std::string why;
        if (save_overlay_cfg(cfg_path(host), map, &why)) return std::nullopt;
        return "The layout could not be saved: " + (why.empty() ? std::string("no app data folder") : why);
    };
}

// One display connection per thread.
platform::OtherWindows* thread_windows() {
    // The connection lasts until its thread ends. The pointer handed out is borrowed: it must not
    // be deleted, nor used after that thread is gone.
    thread_local std::unique_ptr<platform::OtherWindows> windows = platform::open_other_windows();
    return windows.get();
}

// The watch borrows this thread's connection, so it belongs on the thread that made it.
OsuWatch fresh_watch() { return osu_watch_new(platform::make_process_list(), thread_windows()); }

// The osu! window, else the primary monitor.
OsuWindowRect osu_area_or_monitor(Desk& desk) {
    OsuWatch watch = fresh_watch();
    // The qualified name picks the shared template from edit_mode.h; this wrapper only adds a
    // watch for the calling thread.
    return overlay::osu_area_or_monitor(desk, watch);
}

void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Short helper threads own what they touch and never let an exception out.
template <typename Body>
void detach(Body body) {
    // Two layers of catching are needed: starting a thread can itself throw, and an exception
    // leaving a thread's body would end the whole program.
    try {
        std::thread([body = std::move(body)]() mutable {
            try {
                body();
            } catch (...) {
            }
        }).detach();
    } catch (...) {
        // no thread to be had: the step is skipped
    }
}

// The thread owns a share of the window object, which therefore outlives the pauses of the nudge
// even if others let go of it.
void start_nudge(std::shared_ptr<OverlayWindow> window) {
    detach([window = std::move(window)] {
        nudge_window_repaint(*window, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
    });
}

// The result borrows the desk and host, so the caller must hold both while using it. The editing
// flag is shared with the loop, which sees a change without being told.
EditEnv edit_env(shell::SharedState& sh, shell::Host& host, Desk& desk) {
    EditEnv env;
    env.desk = &desk;
    env.editing = sh.edit_mode;
    env.fresh_watch = fresh_watch;
    env.wall_ms = shell::now_ms;
    env.refocus_osu_later = [] {
        // The refocus thread keeps only a reference to the hub desk after this shared copy is
        // gone; that holds because hub_slot is never replaced.
        if (const auto hub = attached_hub()) refocus_osu_later(*hub);
    };
    env.open_app_window = [&host] { shell::open_app_window(host); };
    return env;
}

}  // namespace

void attach_app([[maybe_unused]] const framework::App& app) {
#ifdef MIRELOQUIN_OVERLAY_WITH_FRAMEWORK
    std::lock_guard lock(desk_lock);
    desk_slot = make_app_desk(app);
    shortcuts_slot = make_app_shortcuts(app);
    // A second attach renews the desk and shortcuts but keeps the first hub desk, whose threads
    // may still be sleeping.
    if (!hub_slot) hub_slot = make_app_hub_desk(app, thread_windows);
    static std::once_flag banner_listener;
    // Registered once however often an app is attached. The captured app reference is used only
    // inside this call, not by the listener, which accepts the ready event from the banner window
    // alone.
    std::call_once(banner_listener, [&app] {
        app.listen(std::string(BANNER_READY_EVENT), [](const framework::Event& e) {
            if (e.source == "banner") BANNER_PAGE_READY.store(true);
        });
    });
#endif
}

std::shared_ptr<Desk> attached_desk() {
    std::lock_guard lock(desk_lock);
    return desk_slot;
}

namespace {

void fill_neighbours(shell::Neighbours& n) {
    n.toggle_hub = [](shell::Host&) {
        // The hub is looked up at call time, because these callbacks are filled in before an app
        // is attached. Without a hub the call does nothing.
        if (const auto hub = attached_hub()) toggle_hub(*hub);
    };
    n.show_hub_window_mode = [](shell::Host&, bool osu_check) {
        if (const auto hub = attached_hub()) show_hub_window_mode(*hub, osu_check);
    };
    n.init_hub_window = [](shell::Host&) {
        if (const auto hub = attached_hub()) init_hub_window(*hub);
    };
    n.start_typing_mode_toggle = [](shell::Host&, bool on) {
        start_typing_mode_toggle(on, [](bool value) {
            const auto hub = attached_hub();
            if (!hub) return;
            hub->detach([value] {
                // Looked up inside the thread, so both stay alive until the change is done. A null
                // shortcut facility is passed on, and then only the event and the card go out.
                const auto desk = attached_desk();
                const auto shortcuts = attached_shortcuts();
                toggle_typing_mode(shortcuts.get(),
                                   [&desk](std::string_view name, nlohmann::json payload) {
                                       if (desk) desk->emit(name, std::move(payload));
                                   },
                                   value);
            });
        });
    };
    n.load_overlay_cfg = [](shell::Host& host) { return load_overlay_cfg(cfg_path(host)); };
    n.save_overlay_cfg = [](shell::Host& host, const shell::WidgetMap& map) { save_overlay_cfg(cfg_path(host), map); };
    n.find_osu_window = [] {
        OsuWatch watch = osu_watch_new(platform::make_process_list(), thread_windows());
        const auto r = find_osu_window(watch);
        return shell::OsuWindowRect{r.found, r.x, r.y, r.w, r.h};
    };
    n.osu_watch = [] {
        // The watch and its window facility belong to the thread that asks.
        struct Watched {
            // Must stay above the watch, which borrows it: members are built top down and
            // destroyed bottom up, so the connection outlives its user.
            std::unique_ptr<platform::OtherWindows> windows = platform::open_other_windows();
            OsuWatch watch = osu_watch_new(platform::make_process_list(), windows.get());
        };
        // Copies of this function share one Watched, so what a look finds out about the process is
        // still there for the next one.
        return shell::OsuLooker([w = std::make_shared<Watched>()] {
            shell::OsuLook look;
            // Comes first, because the fields below are read from what this search leaves in the
            // watch.
            const OsuWindowRect window = find_osu_window(w->watch);
            look.process = w->watch.knows_osu();
            look.pid = w->watch.pid;
            look.exe_path = w->watch.exe_path;
            look.stable = osu_is_stable(w->watch);
            look.window = window.found;
            // The client area is asked for only when there is a window; otherwise look.client
            // keeps its default.
            if (window.found) {
                const OsuWindowRect c = osu_client_rect(w->watch);
                look.client = shell::OsuWindowRect{c.found, c.x, c.y, c.w, c.h};
            }
            return look;
        });
    };
    n.click_through_loop = [](shell::Host&) {
        const auto desk = attached_desk();
        if (!desk) return;
        platform::OtherWindows* windows = thread_windows();
        // Lives outside the loop so its state carries over from one cycle to the next.
        ClickThrough loop;
        for (;;) {
            // About 30 cycles a second. The pause stands outside the try, so a cycle that keeps
            // failing still can't spin without rest.
            sleep_ms(33);
            try {
                // Without a window connection the cursor position is reported as unknown rather
                // than guessed.
                loop.cycle([windows] { return windows ? windows->cursor_position() : std::nullopt; },
                           [&desk](const std::string& label, bool through) {
                               // False tells the cycle that no such window exists, so nothing was
                               // switched.
                               auto w = desk->window(label);
                               if (!w) return false;
                               (void)w->set_ignore_cursor_events(through);
                               return true;
                           },
                           [&desk](const std::string& label, const std::optional<std::vector<framework::Rect>>& drawn) {
                               if (auto w = desk->window(label)) (void)w->set_drawn_region(drawn);
                           });
            } catch (...) {
                // the next cycle tries again
            }
        }
    };
    n.overlay_loop_thread = [&n](shell::Host& host, shell::OverlayThreadInputs inputs) {
        // desk and shortcuts are held here for as long as the loop runs, because LoopInputs gets
        // only their raw pointers.
        const auto desk = attached_desk();
        if (!desk) return;
        const auto shortcuts = attached_shortcuts();
        platform::OtherWindows* windows = thread_windows();
        LoopInputs in;
        in.shortcuts = shortcuts.get();
        in.desk = desk.get();
        in.watch = osu_watch_new(platform::make_process_list(), windows);
        in.windows = windows;
        in.own_pid = platform::current_process_id();
        // The inputs carry the layout, edit flag, popped labels and stream state from the shell
        // into the loop.
        in.layout = inputs.widget_cfg;
        in.editing = inputs.edit_mode;
        in.popped = inputs.popped_labels;
        in.stream = inputs.stream_state;
        in.always = inputs.overlay_always;
        in.save_layout = saver_for(host);
        in.remember_client = [&host, &n](const std::string& path, bool stable) {
            n.remember_client(host.data_dir(), path, stable);
        };
        in.show_hub_window_mode = [] {
            // No osu! check here, so a remembered window is shown straight away when the loop asks
            // for it.
            if (const auto hub = attached_hub()) show_hub_window_mode(*hub, false);
        };
        in.start_nudge = start_nudge;
        OverlayLoop loop(std::move(in));
        overlay_visibility_loop(loop, sleep_ms);
    };
}

void provide_rows(shell::Joins& j) {
    using shell::Args;
    using shell::CallContext;
    using R = framework::Responder;
    // The layout comes as JSON text and is parsed first, so the page receives an object and not a
    // quoted string.
    j.provide("get_overlay_cfg", [](CallContext& c, const Args&, const R& reply) { reply.ok(nlohmann::json::parse(get_overlay_cfg(c.sh))); });
    j.provide("set_overlay_cfg", [](CallContext& c, const Args& a, const R& reply) {
        // A returned text is an error and becomes the command's failure; nothing returned means
        // success. The early return keeps the reply to one.
        if (auto failed = set_overlay_cfg(c.sh, a.layout_map("cfg"), saver_for(c.host)))
            return reply.fail(*failed);
        reply.ok(nullptr);
    });
    j.provide("set_widget_enabled", [](CallContext& c, const Args& a, const R& reply) {
        set_widget_enabled(c.sh, a.text("label"), a.boolean("enabled"), saver_for(c.host));
        reply.ok(nullptr);
    });
    j.provide("toggle_widget", [](CallContext& c, const Args& a, const R& reply) {
        toggle_widget(c.sh, a.text("label"), saver_for(c.host));
        reply.ok(nullptr);
    });
    j.provide("set_widget_position", [](CallContext& c, const Args& a, const R& reply) {
        set_widget_position(c.sh, a.text("label"), a.real("fx"), a.real("fy"), a.opt_real("ax"), a.opt_real("ay"),
                            saver_for(c.host));
        reply.ok(nullptr);
    });
    j.provide("reset_widget_position", [](CallContext& c, const Args& a, const R& reply) {
        reset_widget_position(c.sh, a.text("label"), saver_for(c.host));
        reply.ok(nullptr);
    });
    j.provide("pop_state", [](CallContext& c, const Args& a, const R& reply) {
        if (const auto desk = attached_desk()) pop_state(c.sh, *desk, a.text("label"), a.boolean("open"));
        else {
            // Without a desk there is no window to handle, but the set of popped labels is still
            // kept up to date under its lock.
            std::lock_guard lock(c.sh.popped_labels->lock);
            if (a.boolean("open")) c.sh.popped_labels->labels.insert(a.text("label"));
            else c.sh.popped_labels->labels.erase(a.text("label"));
        }
        reply.ok(nullptr);
    });
    j.provide("set_hit_regions", [](CallContext&, const Args& a, const R& reply) {
        set_hit_regions(a.text("label"), a.boolean("interactive"), a.rects("rects"), a.opt_rects("drawn"));
        reply.ok(nullptr);
    });
    j.provide("overlay_env", [](CallContext&, const Args&, const R& reply) {
        reply.ok(overlay_env(osu_watch_new(platform::make_process_list(), thread_windows()), shell::now_ms()));
    });
    j.provide("perf_usage", [](CallContext&, const Args&, const R& reply) {
        PerfSources s;
        // Handed over as functions, so perf_usage decides when to read the process list and memory
        // figures.
        s.make_list = [] { return platform::make_process_list(); };
        s.own_pid = platform::current_process_id();
        s.processors = platform::logical_processor_count();
        s.private_bytes = platform::process_private_bytes;
        reply.ok(perf_usage(s));
    });
    j.provide("banner_show", [](CallContext&, const Args& a, const R& reply) {
        const auto desk = attached_desk();
        // False tells the page that no banner was shown.
        if (!desk) {
            reply.ok(false);
            return;
        }
        reply.ok(banner_show(*desk, osu_area_or_monitor(*desk), a.text("text"), a.number("ms"), banner_timer()));
    });
    j.provide("set_hub_key", [](CallContext&, const Args& a, const R& reply) {
        const auto desk = attached_desk();
        const auto shortcuts = attached_shortcuts();
        // Both are needed: shortcuts to try the key, and the desk to announce or clear a busy
        // notice.
        if (!desk || !shortcuts) {
            reply.fail("set_hub_key: the global-shortcut facility is not available");
            return;
        }
        const auto choice = set_hub_key(
            *shortcuts, [&desk](std::string_view name, nlohmann::json payload) { desk->emit(name, std::move(payload)); },
            a.text("key"));
        // The answer is the key actually in use, which can differ from the request: "  " comes
        // back as the default, "Shift+KeyO".
        if (choice.ok) reply.ok(choice.text);
        else reply.fail(choice.text);
    });
    // One body serves both commands; edit is captured by value, so each handler keeps its own
    // choice after the loop ends.
    for (const bool edit : {true, false})
        j.provide(edit ? "set_edit_mode" : "set_backdrop", [edit](CallContext& c, const Args& a, const R& reply) {
            const bool on = a.boolean("on");
            if (const auto desk = attached_desk()) {
                // Built for this one call. The desk pointer inside stays valid because the shared
                // copy above lives until the command returns.
                EditEnv env = edit_env(c.sh, c.host, *desk);
                if (edit) set_edit_mode(env, on);
                else set_backdrop(env, on);
            } else if (edit) {
                c.sh.edit_mode->store(on);  // no windows to arrange, but the loop and OBS pages follow
            }
            reply.ok(nullptr);
        });
    j.provide("toast_overlay", [](CallContext&, const Args& a, const R& reply) {
        if (const auto desk = attached_desk()) desk->emit("notice-push", toast_card(a.text("text")));
        reply.ok(nullptr);
    });
    j.provide("close_hub", [](CallContext&, const Args&, const R& reply) {
        if (const auto hub = attached_hub()) close_hub(*hub);
        else HUB_OPEN.store(false);
        reply.ok(nullptr);
    });
    j.provide("show_hub_panel", [](CallContext&, const Args&, const R& reply) {
        if (const auto hub = attached_hub()) show_hub_panel(*hub);
        reply.ok(nullptr);
    });
}

}  // namespace

void install(shell::Joins& j) {
    fill_neighbours(j.neighbours());
    provide_rows(j);
    j.on_app([](const framework::App& app) { attach_app(app); });
}

}  // namespace overlay

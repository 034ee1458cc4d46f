// A Host that records what the shell asks of it: window requests, events, the tray, links,
// threads and desktop services. Work handed to tasks, the pool or the main loop is queued and run
// when the test says (run_all), so ordering can be checked.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/host.h"

namespace shell::testing {

// One window as the shell and the areas see it. Each request is noted in `calls` (and handed to
// `on_call` when a test keeps one log of several fakes); a minimised window is still mapped.
struct FakeWindow : WindowPort {
    std::string name;
    // Starts equal to `name`; a test can set it apart to model a webview whose label differs from
    // its window's.
    std::string view;
    bool visible = false;
    bool maximized = false;
    bool minimized = false;
    // Entries must match the strings passed to `answer`, such as "outer_size". Only queries look
    // here; requests like show() succeed regardless.
    std::set<std::string> failing;  // queries that answer an error
    framework::PhysicalPosition position{10, 20};
    framework::PhysicalSize size{1000, 700};
    std::vector<std::string> calls;
    std::function<void(const std::string&)> on_call;

    // Every query, as a window that has gone answers them.
    static std::set<std::string> every_query() {
        // Keep in step with the names given to `answer`. current_monitor is absent because it
        // doesn't go through `answer` and still succeeds.
        return {"is_visible", "is_maximized", "is_minimized", "outer_position", "outer_size"};
    }

    // `name` is declared before `view`, so the label is copied first and moved second. Swapping
    // the two fields would leave `name` built from a moved-from string.
    explicit FakeWindow(std::string label) : name(label), view(std::move(label)) {}
    std::string label() const override { return name; }
    std::string webview_label() const override { return view; }
    Status note(std::string what) {
        // The callback runs before the move below empties `what`. At that moment `calls` doesn't
        // yet hold the entry.
        if (on_call) on_call(what);
        calls.push_back(std::move(what));
        return {};
    }
    static std::string size_text(const framework::Size& s) {
        // The casts drop fractions, so a logical 800.5 by 600 is noted as "logical 800x600".
        return std::string(s.logical ? "logical " : "physical ") + std::to_string(int(s.width)) +
               "x" + std::to_string(int(s.height));
    }
    Status show() override {
        visible = true;
        // Showing also ends the minimised state but leaves `maximized` alone, so a window
        // maximised before hide() is still maximised after show().
        minimized = false;
        return note("show");
    }
    Status hide() override {
        // `minimized` is kept, so a hidden window can still answer true to is_minimized.
        visible = false;
        return note("hide");
    }
    Status unminimize() override {
        minimized = false;
        return note("unminimize");
    }
    Status minimize_inactive() override {
        visible = true;
        minimized = true;
        return note("minimize_inactive");
    }
    Status maximize() override {
        maximized = true;
        return note("maximize");
    }
    Status unmaximize() override {
        maximized = false;
        return note("unmaximize");
    }
    Status set_focus() override { return note("set_focus"); }
    Status center() override { return note("center"); }
    Status set_always_on_top(bool on) override {
        return note(std::string("always_on_top ") + (on ? "1" : "0"));
    }
    Status set_skip_taskbar(bool on) override {
        return note(std::string("skip_taskbar ") + (on ? "1" : "0"));
    }
    Status set_resizable(bool on) override {
        return note(std::string("resizable ") + (on ? "1" : "0"));
    }
    Status set_focusable(bool on) override {
        return note(std::string("focusable ") + (on ? "1" : "0"));
    }
    Status set_min_size(std::optional<framework::Size> s) override {
        return note("min_size " + (s ? size_text(*s) : std::string("none")));
    }
    Status set_position(framework::Position p) override {
        // outer_position answers in physical pixels, and no scale is applied here, so a logical
        // position is only noted in `calls` and the stored one stays as it was.
        if (!p.logical) position = {int(p.x), int(p.y)};
        return note("position " + std::string(p.logical ? "logical " : "physical ") +
                    std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
    Status set_size(framework::Size s) override {
        // Same rule as for positions: a logical size is noted, yet outer_size goes on answering
        // the last physical one.
        if (!s.logical) size = {std::uint32_t(s.width), std::uint32_t(s.height)};
        return note("size " + size_text(s));
    }
    template <class T>
    Result<T> answer(const char* query, T value) {
        // The error text is built from the query name, for example "is_visible failed", so a test
        // can tell which query went wrong.
        if (failing.count(query)) return framework::fail(std::string(query) + " failed");
        return value;
    }
    Result<bool> is_visible() override { return answer("is_visible", visible); }
    Result<bool> is_maximized() override { return answer("is_maximized", maximized); }
    Result<bool> is_minimized() override { return answer("is_minimized", minimized); }
    Result<framework::PhysicalPosition> outer_position() override {
        return answer("outer_position", position);
    }
    Result<framework::PhysicalSize> outer_size() override { return answer("outer_size", size); }
    Result<std::optional<framework::Monitor>> current_monitor() override {
        return std::optional<framework::Monitor>(framework::Monitor{"screen", {}, {}, {}, 1.0});
    }
};

struct FakeCheck : CheckItemPort {
    std::string id;
    bool checked = false;
    explicit FakeCheck(std::string i, bool c) : id(std::move(i)), checked(c) {}
    Status set_checked(bool c) override {
        checked = c;
        return {};
    }
};

struct FakeDesktop : DesktopServices {
    std::vector<std::string> opened;
    std::vector<std::pair<std::string, std::string>> started;
    std::vector<std::string> copied;
    std::vector<std::pair<std::string, std::string>> dialogs;
    // Callbacks from choose_folder, at the same index as their entry in `dialogs`. Nothing here
    // calls them: the test answers by calling one with a path, or with nullopt for no choice.
    std::vector<std::function<void(std::optional<std::string>)>> open_dialogs;
    std::optional<std::string> fail_with;

    // `fail_with` is not cleared by use, so while it is set each of the three requests below fails
    // with it. They record their arguments first, so failed attempts can be checked too.
    Status result() { return fail_with ? Status(framework::fail(*fail_with)) : Status(); }
    Status open_uri(const std::string& uri) override {
        opened.push_back(uri);
        return result();
    }
    Status start_program(const std::string& p, const std::string& a) override {
        started.emplace_back(p, a);
        return result();
    }
    Status copy_to_clipboard(const std::string& t) override {
        copied.push_back(t);
        return result();
    }
    void choose_folder(const std::string& title, const std::string& start,
                       std::function<void(std::optional<std::string>)> done) override {
        dialogs.emplace_back(title, start);
        open_dialogs.push_back(std::move(done));
    }
};

struct Emitted {
    std::string target;  // empty: every window
    std::string name;
    nlohmann::json payload;
};

struct FakeHost : Host {
    // std::less<> lets find() and count() take a string_view without building a std::string.
    std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows;
    std::vector<Emitted> events;
    std::vector<std::string> log;  // the order of notable calls
    std::optional<framework::TrayOptions> tray;
    std::vector<std::shared_ptr<FakeCheck>> checks;
    std::optional<std::string> tray_error;
    std::optional<std::string> scheme_error;
    std::vector<std::string> links_at_start;
    std::vector<std::vector<std::string>> link_arguments;
    std::map<std::string, std::function<void(const nlohmann::json&)>> listeners;
    std::vector<std::string> threads;
    // Bodies at the same index as their names in `threads`. run_all doesn't touch them; a test
    // that wants one to run must call it.
    std::vector<std::function<void()>> thread_bodies;
    std::deque<std::pair<std::string, std::function<void()>>> queued;  // (where, job)
    std::vector<int> exits;
    int restarts = 0;
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> logs;
    FakeDesktop desk;

    std::shared_ptr<FakeWindow> add_window(const std::string& label) {
        auto w = std::make_shared<FakeWindow>(label);
        // Adding a label again replaces the map entry, while code still holding the old pointer
        // keeps the old window alive.
        windows[label] = w;
        return w;
    }

    std::shared_ptr<WindowPort> window(std::string_view label) override {
        const auto it = windows.find(label);
        // An unknown label gives null, so callers must check before use.
        return it == windows.end() ? nullptr : it->second;
    }
    void emit(std::string_view name, nlohmann::json payload) override {
        events.push_back({"", std::string(name), std::move(payload)});
        log.push_back("emit " + std::string(name));
    }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        events.push_back({std::string(label), std::string(name), std::move(payload)});
        log.push_back("emit_to " + std::string(label) + " " + std::string(name));
        // The event is recorded before this check, so `events` also holds those sent to a window
        // that isn't there, and the caller still gets the error.
        if (!windows.count(label)) return framework::fail("window not found");
        return {};
    }
    Result<std::vector<std::shared_ptr<CheckItemPort>>> create_tray(
        framework::TrayOptions options) override {
        log.push_back("tray");
        // On failure the attempt is in `log`, but `tray` and `checks` are unchanged.
        if (tray_error) return framework::fail(*tray_error);
        std::vector<std::shared_ptr<CheckItemPort>> out;
        for (const auto& item : options.items) {
            // Plain items are skipped, so the result is indexed by check item: for plain, check,
            // check it holds two entries, and entry 0 is the second item.
            if (!item.check) continue;
            auto c = std::make_shared<FakeCheck>(item.id, item.checked);
            // The test and the shell share the same object, so a set_checked by the shell shows up
            // in `checks`.
            checks.push_back(c);
            out.push_back(c);
        }
        // Moved only now because the loop above reads options.items.
        tray = std::move(options);
        return out;
    }
    Status register_link_schemes() override {
        log.push_back("register_link_schemes");
        if (scheme_error) return framework::fail(*scheme_error);
        return {};
    }
    std::vector<std::string> start_links() override { return links_at_start; }
    void handle_link_arguments(const std::vector<std::string>& args) override {
        link_arguments.push_back(args);
    }
    void listen(std::string name, std::function<void(const nlohmann::json&)> l) override {
        log.push_back("listen " + name);
        // One listener is kept per name; a later one replaces the earlier.
        listeners[name] = std::move(l);
    }
    Result<framework::Shortcut> parse_shortcut(std::string_view text) override {
        framework::Shortcut s;
        std::string rest(text);
        // Takes one modifier off the front per turn: "Ctrl+Shift+K" sets control, then shift, and
        // leaves "K" as the key. Names are case-sensitive, so "ctrl+K" fails with "bad modifier".
        // "Ctrl+" leaves nothing and fails with "no key".
        while (true) {
            const auto plus = rest.find('+');
            if (plus == std::string::npos) break;
            const std::string mod = rest.substr(0, plus);
            if (mod == "Shift")
                s.modifiers |= framework::mod_shift;
            else if (mod == "Ctrl")
                s.modifiers |= framework::mod_control;
            else if (mod == "Alt")
                s.modifiers |= framework::mod_alt;
            else
                return framework::fail("bad modifier");
            rest = rest.substr(plus + 1);
        }
        if (rest.empty()) return framework::fail("no key");
        s.code = rest;
        return s;
    }
    void exit(int code) override {
        // Unlike a real exit this returns, so the caller's code after it still runs in a test.
        exits.push_back(code);
        log.push_back("exit " + std::to_string(code));
    }
    void restart() override {
        ++restarts;
        log.push_back("restart");
    }
    void run_task(std::function<void()> fn) override { queued.emplace_back("task", std::move(fn)); }
    void run_blocking(std::string_view queue, std::function<void()> fn) override {
        queued.emplace_back("pool " + std::string(queue), std::move(fn));
    }
    void run_on_main(std::function<void()> fn) override {
        queued.emplace_back("main", std::move(fn));
    }
    Status spawn_thread(std::string name, std::function<void()> body) override {
        log.push_back("thread " + name);
        threads.push_back(std::move(name));
        thread_bodies.push_back(std::move(body));
        return {};
    }
    std::optional<std::filesystem::path> data_dir() override { return data; }
    std::optional<std::filesystem::path> log_dir() override { return logs; }
    DesktopServices& desktop() override { return desk; }

    // Runs queued work (and whatever it queues) in order; gives where each job ran.
    std::vector<std::string> run_all() {
        // Tasks, pool and main-loop jobs share one first-in, first-out queue and run on the
        // calling thread. A task that queues a main-loop job gives {"task", "main"}. A job that
        // keeps queuing itself would never let this end.
        std::vector<std::string> where;
        while (!queued.empty()) {
            // The job is moved out and its entry removed before it runs, so a nested run_all from
            // inside the job won't meet the same entry again.
            auto [w, fn] = std::move(queued.front());
            queued.pop_front();
            where.push_back(w);
            fn();
        }
        return where;
    }
};

}  // namespace shell::testing

// Fake process list, fake other-program windows and a recording window facility, so the overlay's
// logic runs without a display and tests read the ordered requests and events.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "overlay/desk.h"
#include "platform/other_windows.h"
#include "platform/processes.h"

namespace overlay::testing {

// Polls done about every 10 ms until it returns true or the limit runs out. The steady clock keeps
// the deadline fixed even if the system time is changed during a test.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts, and a zero limit still asks once.
    return done();
}

// State shared by a test and its FakeProcessList: the list itself is usually moved into the code
// under test, so the test keeps this pointer to change the processes or count the refreshes.
struct Processes {
    std::vector<platform::ProcessInfo> list;
    int refreshes = 0;
};

class FakeProcessList : public platform::ProcessList {
public:
    explicit FakeProcessList(std::shared_ptr<Processes> p) : p_(std::move(p)) {}
    void refresh() override {
        ++p_->refreshes;
        // The copy makes edits to the shared list invisible until the next refresh, so code that
        // forgets to refresh keeps seeing the old processes.
        snapshot_ = p_->list;
    }
    const std::vector<platform::ProcessInfo>& processes() const override { return snapshot_; }

private:
    std::shared_ptr<Processes> p_;
    std::vector<platform::ProcessInfo> snapshot_;
};

inline platform::ProcessInfo process(std::uint32_t pid, std::string path) {
    platform::ProcessInfo p;
    p.pid = pid;
    // Cuts at the last slash of either kind: "/games/osu!.exe" has it at index 6, so the name is
    // "osu!.exe". A path without a slash is used whole as the name.
    const auto cut = path.find_last_of("/\\");
    p.names.push_back(cut == std::string::npos ? path : path.substr(cut + 1));
    p.paths.push_back(path);
    return p;
}

class FakeWindows : public platform::OtherWindows {
public:
    std::vector<platform::TopWindow> windows;
    std::uint32_t foreground = 0;
    std::vector<std::string> calls;
    std::optional<std::pair<int, int>> cursor{{0, 0}};
    bool exclusive = false;

    // A pid of 0 matches every window. Hidden and minimised windows are returned too, so the
    // caller has to filter them by their flags.
    std::vector<platform::TopWindow> top_windows(std::uint32_t only_pid) override {
        std::vector<platform::TopWindow> out;
        for (const auto& w : windows)
            if (only_pid == 0 || w.pid == only_pid) out.push_back(w);
        return out;
    }
    std::uint32_t foreground_pid() override { return foreground; }
    // Derives the inner area from the outer rectangle, taking 20 pixels off the top and 1 off each
    // other side: an outer 0,0 1920x1080 gives 1,20 1918x1059. An unknown id, or a window without
    // an outer rectangle, gives no value.
    std::optional<platform::ScreenRect> client_rect(std::uint64_t id) override {
        for (const auto& w : windows)
            if (w.id == id && w.outer) return platform::ScreenRect{w.outer->x + 1, w.outer->y + 20, w.outer->w - 2, w.outer->h - 21};
        return std::nullopt;
    }
    bool is_iconic(std::uint64_t id) override {
        for (const auto& w : windows)
            if (w.id == id) return w.iconic;
        return false;
    }
    // This and the next two requests are only recorded. They leave the iconic flags and the
    // foreground pid alone, so a test that needs the effect must set those fields itself.
    void restore(std::uint64_t id) override { calls.push_back("restore " + std::to_string(id)); }
    void activate(std::uint64_t id) override { calls.push_back("activate " + std::to_string(id)); }
    void minimize(std::uint64_t id) override { calls.push_back("minimize " + std::to_string(id)); }
    std::optional<std::pair<int, int>> cursor_position() override { return cursor; }
    bool exclusive_fullscreen() override { return exclusive; }

    // The display server's stacking order, topmost first; a restack moves windows in it as the
    // server would move windows no window manager holds.
    std::vector<platform::StackedWindow> order;
    int order_reads = 0;
    std::vector<platform::StackedWindow> stacking_order() override {
        ++order_reads;
        return order;
    }
    // Logs the request, then applies it to order; a below of 0 means the very top. With order
    // 1,2,3,4, ids 4,2 and below 1, the log line is "restack 4 2 below 1" and the order becomes
    // 1,4,2,3. Ids that order does not hold appear in the log line but are not added to the order.
    void restack(const std::vector<std::uint64_t>& ids, std::uint64_t below) override {
        std::string line = "restack";
        for (const auto id : ids) line += " " + std::to_string(id);
        if (below) line += " below " + std::to_string(below);
        calls.push_back(line);
        std::vector<platform::StackedWindow> moved, rest;
        for (const auto& w : order)
            (std::find(ids.begin(), ids.end(), w.id) != ids.end() ? moved : rest).push_back(w);
        // The split above kept the old relative order; the caller's ids decide the new one,
        // topmost first, so the moved windows are sorted by their place in ids.
        std::sort(moved.begin(), moved.end(), [&ids](const auto& a, const auto& b) {
            return std::find(ids.begin(), ids.end(), a.id) < std::find(ids.begin(), ids.end(), b.id);
        });
        auto at = rest.begin();
        if (below) at = std::find_if(rest.begin(), rest.end(), [below](const auto& w) { return w.id == below; }) + 1;
        rest.insert(at, moved.begin(), moved.end());
        order = rest;
    }
    // Each wait hands the next scripted change of the order (or nothing); no time passes.
    std::vector<std::function<void()>> changes;
    int waits = 0, wakes = 0;
    bool wait_for_restack(std::chrono::milliseconds) override {
        ++waits;
        if (changes.empty()) throw std::runtime_error("no more changes");  // ends a test's run
        // The change is taken out of the list before it runs, so it can append further changes
        // without disturbing the one being executed. The wait that throws has already been counted
        // in waits.
        auto change = std::move(changes.front());
        changes.erase(changes.begin());
        change();
        return true;
    }
    void wake() override { ++wakes; }
};

inline platform::TopWindow top(std::uint64_t id, std::uint32_t pid, int x, int y, int w, int h, bool visible = true,
                               bool iconic = false) {
    return platform::TopWindow{id, pid, visible, iconic, platform::ScreenRect{x, y, w, h}};
}

// Every request and event in one ordered log: "live show", "live position 10,20", "emit osu-focus
// true", "live <- win-visible false".
struct Log {
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
    std::vector<std::string> take() {
        auto out = std::move(lines);
        // A moved-from vector has no guaranteed content, so it is cleared explicitly; the next
        // take() then returns only lines added since this one.
        lines.clear();
        return out;
    }
};

class FakeOverlayWindow : public OverlayWindow {
public:
    FakeOverlayWindow(std::string label, std::shared_ptr<Log> log) : label_(std::move(label)), log_(std::move(log)) {}
    std::atomic<bool> visible{false};
    framework::PhysicalPosition position{0, 0};
    framework::PhysicalSize size{300, 100};
    bool destroyed = false;
    bool fail_position_read = false;
    // Like a window under an X11 window manager: a move lands after the first read that follows it
    // (after `late_reads` reads: a busy manager).
    bool moves_late = false;
    // With 1, after a move to 10,20 the first read still gives the old spot and the second gives
    // 10,20. With 2, the first two reads give the old spot.
    int late_reads = 1;
    int reads_pending = 0;
    std::optional<framework::PhysicalPosition> pending_move;

    // Every request that ends here reports success, so a test sees the request only through the
    // shared log, prefixed with this window's label.
    Status note(const std::string& what) {
        log_->add(label_ + " " + what);
        return {};
    }
    Status show() override {
        visible = true;
        return note("show");
    }
    Status hide() override {
        visible = false;
        return note("hide");
    }
    Status destroy() override {
        destroyed = true;
        return note("destroy");
    }
    Status set_focus() override { return note("focus"); }
    // A late move only becomes pending and leaves position unchanged. A different target replaces
    // the pending one and restarts the countdown; the same target leaves the countdown running.
    // The log line is written at once in both modes, so it shows when the move was asked for, not
    // when it landed.
    Status set_position(int x, int y) override {
        if (moves_late) {
            // Asked again for the spot it is on its way to, the first request still lands first.
            if (!pending_move || pending_move->x != x || pending_move->y != y) reads_pending = late_reads;
            pending_move = framework::PhysicalPosition{x, y};
        } else {
            position = {x, y};
        }
        return note("position " + std::to_string(x) + "," + std::to_string(y));
    }
    Status set_size(int w, int h) override {
        size = {std::uint32_t(w), std::uint32_t(h)};
        return note("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    Status set_always_on_top(bool on) override { return note(std::string("on_top ") + (on ? "1" : "0")); }
    Status set_ignore_cursor_events(bool on) override { return note(std::string("ignore_cursor ") + (on ? "1" : "0")); }
    Result<bool> is_visible() override { return visible.load(); }
    Result<framework::PhysicalPosition> outer_position() override {
        // A failing read returns before the countdown, so it does not bring a pending move any
        // closer.
        if (fail_position_read) return framework::fail("gone");
        // The old position is saved before the pending move is applied, because the read that
        // makes a move land must still report where the window was.
        const auto now = position;
        if (pending_move && --reads_pending <= 0) {
            position = *pending_move;
            pending_move.reset();
        }
        return now;
    }
    Result<framework::PhysicalSize> outer_size() override { return size; }
    bool unmanaged = false;
    std::uint64_t id = 0;  // 0: no native window
    Status set_unmanaged(bool on) override {
        unmanaged = on;
        return note(std::string("unmanaged ") + (on ? "1" : "0"));
    }
    Result<std::uint64_t> native_id() override {
        if (id == 0) return framework::fail("not realised");
        return id;
    }

private:
    std::string label_;
    std::shared_ptr<Log> log_;
};

class FakeDesk : public Desk {
public:
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::map<std::string, std::shared_ptr<FakeOverlayWindow>> windows;
    std::vector<framework::Monitor> monitor_list{
        framework::Monitor{"screen", {0, 0}, {1920, 1080}, {0, 0, 1920, 1040}, 1.0}};
    bool can_build = true;

    // Puts a ready window in place without a "build" line, for tests that start with it open. The
    // window writes to the desk's own log, which keeps requests and events in one order. An
    // existing entry under the label is replaced.
    std::shared_ptr<FakeOverlayWindow> add(const std::string& label) {
        auto w = std::make_shared<FakeOverlayWindow>(label, log);
        windows[label] = w;
        return w;
    }
    std::shared_ptr<OverlayWindow> window(std::string_view label) override {
        const auto it = windows.find(std::string(label));
        // A destroyed window counts as gone, though its entry stays in the map, where a test can
        // still inspect it.
        if (it == windows.end() || it->second->destroyed) return nullptr;
        return it->second;
    }
    std::shared_ptr<OverlayWindow> build_overlay_window(std::string_view label) override {
        // A live window is handed back unchanged, with no log line and even when can_build is
        // false. A destroyed one falls through and is replaced by a new window.
        if (auto w = window(label)) return w;
        if (!can_build) return nullptr;
        log->add(std::string(label) + " build");
        return add(std::string(label));
    }
    Result<std::vector<framework::Monitor>> monitors() override { return monitor_list; }
    Result<std::optional<framework::Monitor>> primary_monitor() override {
        // Having no monitor is a successful answer without a value, not an error; otherwise the
        // first in the list is the primary.
        if (monitor_list.empty()) return std::optional<framework::Monitor>{};
        return std::optional<framework::Monitor>(monitor_list.front());
    }
    Result<std::optional<framework::Monitor>> monitor_at(framework::PhysicalPosition p) override {
        // The right and bottom edges are exclusive: on the default screen x 1919 is inside and
        // 1920 is not, so adjoining monitors never both match. The sizes are cast to int to keep
        // the comparison signed for monitors at negative coordinates.
        for (const auto& m : monitor_list)
            if (p.x >= m.position.x && p.x < m.position.x + int(m.size.width) && p.y >= m.position.y &&
                p.y < m.position.y + int(m.size.height))
                return std::optional<framework::Monitor>(m);
        return std::optional<framework::Monitor>{};
    }
    void emit(std::string_view name, nlohmann::json payload) override {
        log->add("emit " + std::string(name) + " " + payload.dump());
    }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        // Logged before the label is looked up, so an event sent to a label that was never added
        // still shows in the log although the call fails.
        log->add(std::string(label) + " <- " + std::string(name) + " " + payload.dump());
        if (!windows.count(std::string(label))) return framework::fail("no window");
        return {};
    }
    std::vector<StackWish> wishes;  // one per pass
    void keep_over_game(StackWish wish) override { wishes.push_back(std::move(wish)); }
    framework::SeeThrough desktop{true, true};
    Result<framework::SeeThrough> see_through() override { return desktop; }
};

}  // namespace overlay::testing

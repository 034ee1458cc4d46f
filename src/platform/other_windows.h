// Other programs' top-level windows, the foreground window, the cursor position and the window
// actions the overlay asks for. One instance per thread: each holds its own display connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct TopWindow {
    std::uint64_t id = 0;
    std::uint32_t pid = 0;  // 0 when the window names no process
    bool visible = false;   // mapped
    bool iconic = false;    // minimised
    std::optional<ScreenRect> outer;  // frame included; nothing when it cannot be read
};

// One window of the display server's own stacking order: a child of the root (a window
// manager's frame, or a window no window manager holds), with the process its window, or the
// window the frame holds, names (0 when none does).
struct StackedWindow {
    std::uint64_t id = 0;
    std::uint64_t client = 0;  // the window the frame holds; the window itself when unframed
    std::uint32_t pid = 0;
    bool operator==(const StackedWindow&) const = default;
};

class OtherWindows {
public:
    virtual ~OtherWindows() = default;
    // Top-level windows, topmost first; with a process id, only that process's windows (the
    // others are not looked at, which saves most of the server round trips).
    virtual std::vector<TopWindow> top_windows(std::uint32_t only_pid = 0) = 0;
    // The owner of the foreground window; 0 when there is none or it names no process.
    virtual std::uint32_t foreground_pid() = 0;
    // The client area in screen coordinates.
    virtual std::optional<ScreenRect> client_rect(std::uint64_t id) = 0;
    virtual bool is_iconic(std::uint64_t id) = 0;
    virtual void restore(std::uint64_t id) = 0;
    virtual void activate(std::uint64_t id) = 0;
    virtual void minimize(std::uint64_t id) = 0;
    virtual std::optional<std::pair<int, int>> cursor_position() = 0;
    // A program holding the screen in exclusive mode; the X11 desktop has none.
    virtual bool exclusive_fullscreen() = 0;

    // The stacking order of the display's top-level windows, topmost first, as the display
    // server holds it (windows the window manager does not stack included).
    virtual std::vector<StackedWindow> stacking_order() { return {}; }
    // Puts these windows (topmost first) over every other top-level window, or, with a sibling,
    // directly below it. Only windows no window manager holds move this way.
    virtual void restack(const std::vector<std::uint64_t>& ids, std::uint64_t below = 0) {
        (void)ids;
        (void)below;
    }
    // Waits until a top-level window may have moved in the stacking order (one was restacked,
    // mapped, unmapped or reparented), wake() is called, or the limit passes; true for the
    // first two. wake() may be called from any thread.
    virtual bool wait_for_restack(std::chrono::milliseconds limit) {
        (void)limit;
        return false;
    }
    virtual void wake() {}
};

// Nothing when there is no display to talk to.
std::unique_ptr<OtherWindows> open_other_windows();

}  // namespace platform

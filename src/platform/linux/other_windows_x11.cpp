// Other programs' windows through Xlib and the window manager's EWMH properties: the stacking
// list for the enumeration, _NET_WM_PID for the owner, _NET_WM_STATE_HIDDEN for minimised,
// _NET_FRAME_EXTENTS for the outer rectangle, _NET_ACTIVE_WINDOW for the foreground. The
// stacking order itself is the server's (XQueryTree), which also holds the windows no window
// manager stacks.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/other_windows.h"

namespace platform {

namespace {

// Errors about windows that vanished between two calls are normal on our own connections;
// Xlib's default handler would end the process. Errors of other connections (GDK's) go on to the
// handler that was there before.
std::mutex our_displays_lock;
// Guarded by our_displays_lock. A connection is listed from just after it opens until just before
// it closes.
std::vector<Display*> our_displays;
XErrorHandler previous_handler = nullptr;

// Returning 0 drops the error, and the failed call then shows up as a false or empty result that
// the methods below check. The lock is released before the older handler runs, so that handler is
// free to take its time or call back.
int x_error(Display* d, XErrorEvent* e) {
    {
        std::lock_guard lock(our_displays_lock);
        for (Display* ours : our_displays)
            if (ours == d) return 0;
    }
    return previous_handler ? previous_handler(d, e) : 0;
}

// Owns one X connection and an eventfd. Apart from wake(), which touches the eventfd alone, the
// methods share the connection and the unlocked known_ and watching_, so they belong on one thread
// at a time.
class X11Windows final : public OtherWindows {
public:
    explicit X11Windows(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        // One round trip for all the names.
        const char* names[] = {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_STATE",
                               "_NET_WM_STATE_HIDDEN", "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS"};
        Atom atoms[7] = {};
        // False creates names the server does not know yet, so the atoms are usable even before a
        // window manager has set any of these properties.
        XInternAtoms(d_, const_cast<char**>(names), 7, False, atoms);
        stacking_ = atoms[0];
        client_list_ = atoms[1];
        pid_ = atoms[2];
        state_ = atoms[3];
        hidden_ = atoms[4];
        active_ = atoms[5];
        extents_ = atoms[6];
        // Without an eventfd the waits still work, but wake() does nothing and only a restack or
        // the limit ends them.
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~X11Windows() override {
        if (wake_fd_ >= 0) ::close(wake_fd_);
        {
            std::lock_guard lock(our_displays_lock);
            std::erase(our_displays, d_);
        }
        XCloseDisplay(d_);
    }

    // Lists windows topmost first; an only_pid of 0 means every process.
    std::vector<TopWindow> top_windows(std::uint32_t only_pid) override {
        std::vector<TopWindow> out;
        auto ids = cardinals(root_, stacking_, XA_WINDOW, 4096);
        // The plain client list is a fallback for window managers without the stacking one; its
        // order says nothing about stacking.
        if (ids.empty()) ids = cardinals(root_, client_list_, XA_WINDOW, 4096);
        // The stacking list runs bottom to top.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            const Window w = static_cast<Window>(*it);
            TopWindow t;
            t.id = w;
            t.pid = pid_of(w);
            // Tested before the other queries, which each cost a round trip to the server.
            if (only_pid != 0 && t.pid != only_pid) continue;
            XWindowAttributes attrs;
            // The window may have closed since the list was read; it is then left out.
            if (!XGetWindowAttributes(d_, w, &attrs)) continue;
            t.visible = attrs.map_state == IsViewable;
            t.iconic = is_iconic(w);
            if (const auto r = screen_rect(w, attrs)) {
                const auto ext = cardinals(w, extents_, XA_CARDINAL, 4);
                ScreenRect outer = *r;
                // The extents come as left, right, top, bottom. A client area of 800x600 at (100,
                // 130) with extents 1, 1, 30, 1 gives an outer rectangle of 802x631 at (99, 100).
                // Without the property the client area itself is used.
                if (ext.size() == 4) {
                    outer.x -= static_cast<int>(ext[0]);
                    outer.y -= static_cast<int>(ext[2]);
                    outer.w += static_cast<int>(ext[0] + ext[1]);
                    outer.h += static_cast<int>(ext[2] + ext[3]);
                }
                t.outer = outer;
            }
            out.push_back(t);
        }
        return out;
    }

    std::uint32_t foreground_pid() override {
        const auto active = cardinals(root_, active_, XA_WINDOW, 1);
        // 0 stands for no active window, and pid_of also gives 0 when the window names no process.
        if (active.empty() || active[0] == 0) return 0;
        return pid_of(static_cast<Window>(active[0]));
    }

    std::optional<ScreenRect> client_rect(std::uint64_t id) override {
        const Window w = static_cast<Window>(id);
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(d_, w, &attrs)) return std::nullopt;
        return screen_rect(w, attrs);
    }

    bool is_iconic(std::uint64_t id) override {
        // A window that has vanished has no readable state and counts as not minimised.
        for (const auto a : cardinals(static_cast<Window>(id), state_, XA_ATOM, 64))
            if (a == hidden_) return true;
        return false;
    }

    // No separate request is made to unminimise; activation has to bring the window back.
    void restore(std::uint64_t id) override { activate(id); }

    void activate(std::uint64_t id) override {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = static_cast<Window>(id);
        e.xclient.message_type = active_;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;  // a pager-like request: the window manager honours it
        e.xclient.data.l[1] = CurrentTime;
        // Sent to the root window with these two masks because that is where a window manager
        // listens for requests. The change is therefore asked for, not done, when this returns.
        XSendEvent(d_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d_);
    }

    void minimize(std::uint64_t id) override {
        // This too is a message to the window manager, and the flush sends it without waiting for
        // an answer.
        XIconifyWindow(d_, static_cast<Window>(id), DefaultScreen(d_));
        XFlush(d_);
    }

    std::optional<std::pair<int, int>> cursor_position() override {
        Window root_ret, child;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        // False means the pointer is on another screen of the display.
        if (!XQueryPointer(d_, root_, &root_ret, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        return std::pair{rx, ry};
    }

    bool exclusive_fullscreen() override { return false; }

    std::vector<StackedWindow> stacking_order() override {
        std::vector<StackedWindow> out;
        Window root_ret = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d_, root_, &root_ret, &parent, &children, &count)) return out;
        // The server lists the children bottom first. What a top-level window holds is looked up
        // once: a frame keeps its client for its whole life.
        std::map<Window, StackedWindow> kept;
        // Walks from the last child down, so the result is topmost first. The test comes before
        // the decrement takes effect, so a count of 0 ends the loop at once.
        for (unsigned i = count; i-- > 0;) {
            const Window w = children[i];
            const auto it = known_.find(w);
            const StackedWindow s = it != known_.end() ? it->second : look_up(w);
            kept.emplace(w, s);
            out.push_back(s);
        }
        if (children) XFree(children);
        // Only windows seen in this pass are carried over, so entries of closed windows do not
        // pile up.
        known_ = std::move(kept);
        return out;
    }

    // Puts `ids`, topmost first, directly under `below`, or on top of everything when `below` is
    // 0. X restacks siblings only, so these must be children of the root and not clients inside
    // frames.
    void restack(const std::vector<std::uint64_t>& ids, std::uint64_t below) override {
        if (ids.empty()) return;
        std::vector<Window> list;
        // XRestackWindows leaves the first window of the list where it is and lines up the rest
        // beneath it. With `below` S and ids A, B the list is S, A, B; with no `below`, A is
        // raised first and then anchors B.
        if (below != 0) list.push_back(static_cast<Window>(below));
        else XRaiseWindow(d_, static_cast<Window>(ids.front()));
        for (const auto id : ids) list.push_back(static_cast<Window>(id));
        if (list.size() > 1) XRestackWindows(d_, list.data(), static_cast<int>(list.size()));
        XFlush(d_);
    }

    // True means the order may have changed or wake() was called; false means the limit passed.
    // Callers cannot tell the first two apart.
    bool wait_for_restack(std::chrono::milliseconds limit) override {
        if (!watching_) {
            XSelectInput(d_, root_, SubstructureNotifyMask | PropertyChangeMask);
            // A round trip: the server takes the selection before any other client's next change,
            // so a change made once this first call returned is never missed.
            XSync(d_, False);
            watching_ = true;
        }
        XFlush(d_);
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            bool moved = false;
            // Events may already sit in Xlib's own queue, where poll on the socket would not see
            // them, so the queue is emptied before each sleep. A burst of changes also ends in a
            // single return.
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                moved = moved || restacking(e);
            }
            if (moved) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd fds[2] = {{ConnectionNumber(d_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            // After an interruption the loop starts again and works out the remaining time afresh,
            // so signals do not lengthen the wait.
            if (::poll(fds, wake_fd_ >= 0 ? 2 : 1, static_cast<int>(left.count())) < 0) continue;
            if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
                // Reading sets the counter back to zero, so several wakes count as one. A wake
                // sent before the wait began is still there and ends it immediately.
                std::uint64_t v = 0;
                (void)!::read(wake_fd_, &v, sizeof v);
                return true;
            }
        }
    }

    // Uses no Xlib call, so another thread may interrupt a wait without sharing the connection.
    void wake() override {
        const std::uint64_t one = 1;
        if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
    }

private:
    bool restacking(const XEvent& e) const {
        switch (e.type) {
            case ConfigureNotify:
            case MapNotify:
            case UnmapNotify:
            case ReparentNotify:
            case CirculateNotify:
            case DestroyNotify: return true;
            // Other root properties change often and are read and ignored; only the stacking list
            // matters.
            case PropertyNotify: return e.xproperty.atom == stacking_;
            default: return false;
        }
    }

    // The window itself names its process, or the frame holds a window that does (one or two
    // levels down).
    StackedWindow look_up(Window w) {
        StackedWindow s{w, w, pid_of(w)};
        if (s.pid != 0) return s;
        std::vector<Window> level{w};
        // The first round looks at the children and the second at the grandchildren, stopping at
        // the first window that names a process.
        for (int depth = 0; depth < 2 && s.pid == 0; ++depth) {
            std::vector<Window> next;
            for (const Window parent : level) {
                Window root_ret = 0, up = 0;
                Window* children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(d_, parent, &root_ret, &up, &children, &count)) continue;
                for (unsigned i = 0; i < count && s.pid == 0; ++i) {
                    // The top-level window stays in the first field, since that is the one to
                    // restack; the second becomes the window that named the process.
                    if (const auto pid = pid_of(children[i]); pid != 0) s = StackedWindow{w, children[i], pid};
                    next.push_back(children[i]);
                }
                if (children) XFree(children);
                if (s.pid != 0) break;
            }
            level = std::move(next);
        }
        return s;
    }

    // The window's own area in screen coordinates, from attributes already read.
    std::optional<ScreenRect> screen_rect(Window w, const XWindowAttributes& attrs) {
        int x = 0, y = 0;
        Window child;
        // The position in the attributes is relative to the parent, often a frame, so the window's
        // corner is translated to the root instead.
        if (!XTranslateCoordinates(d_, w, root_, 0, 0, &x, &y, &child)) return std::nullopt;
        return ScreenRect{x, y, attrs.width, attrs.height};
    }

    // Reads a property of 32-bit items. The result is empty when the property is missing, has
    // another type or its window is gone, so callers need no separate error path.
    std::vector<unsigned long> cardinals(Window w, Atom property, Atom type, long max_items) {
        std::vector<unsigned long> out;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, property, 0, max_items, False, type, &actual, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            // Xlib hands over 32-bit items as longs, which are 8 bytes each on 64-bit systems;
            // reading them as 32-bit integers would give wrong values.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
        if (data) XFree(data);
        return out;
    }

    std::uint32_t pid_of(Window w) {
        const auto v = cardinals(w, pid_, XA_CARDINAL, 1);
        return v.empty() ? 0 : static_cast<std::uint32_t>(v[0]);
    }

    Display* d_;
    Window root_;
    int wake_fd_ = -1;
    bool watching_ = false;
    // Top-level windows of the last stacking_order call with what look_up found for them, which
    // saves repeated tree queries.
    std::map<Window, StackedWindow> known_;
    Atom stacking_, client_list_, pid_, state_, hidden_, active_, extents_;
};

}  // namespace

std::unique_ptr<OtherWindows> open_other_windows() {
    // The handler is process-wide. Installing it twice would make x_error its own previous handler
    // and send foreign errors round in a loop.
    static std::once_flag once;
    std::call_once(once, [] {
        previous_handler = XSetErrorHandler(x_error);
    });
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    {
        std::lock_guard lock(our_displays_lock);
        // Registered before the constructor sends its first requests, so their errors are already
        // recognised as ours.
        our_displays.push_back(d);
    }
    return std::make_unique<X11Windows>(d);
}

}  // namespace platform

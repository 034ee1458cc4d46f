// The pointer, the keyboard and the mouse's raw moves on X11. Keys named by Windows virtual-key
// codes are looked up by the KeySym of the same key on a US layout (the OEM keys too), in a table
// resolved when the reader opens and again whenever the server reports a new keyboard mapping.
// The pointer and the keymap read together go over a second, XCB connection, where both requests
// leave at once and share one round trip (Xlib waits for each reply before the next request).
// Between readings the sampler asks whether anything can have changed: XInput 2's raw key and
// button events on the Xlib connection tell it without a round trip. The foreground window's
// owner is followed on the XCB connection from PropertyNotify of the root's _NET_ACTIVE_WINDOW
// and of that window's _NET_WM_PID (XCB hands errors about vanished windows back instead of
// ending the process, as Xlib's default handler would).
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/pointer_keys.h"

namespace platform {

namespace {

// The KeySym of each virtual-key code the key-name table can give; 0 for the rest.
std::array<KeySym, 256> keysym_table() {
    std::array<KeySym, 256> t{};
    t[0x08] = XK_BackSpace;
    t[0x09] = XK_Tab;
    t[0x0D] = XK_Return;
    t[0x14] = XK_Caps_Lock;
    t[0x20] = XK_space;
    t[0x25] = XK_Left;
    t[0x26] = XK_Up;
    t[0x27] = XK_Right;
    t[0x28] = XK_Down;
    for (int i = 0; i <= 9; ++i) {
        t[0x30 + i] = XK_0 + i;
        t[0x60 + i] = XK_KP_0 + i;
    }
    for (int i = 0; i < 26; ++i) t[0x41 + i] = XK_a + i;
    for (int i = 0; i < 24; ++i) t[0x70 + i] = XK_F1 + i;
    t[0xA0] = XK_Shift_L;
    t[0xA1] = XK_Shift_R;
    t[0xA2] = XK_Control_L;
    t[0xA3] = XK_Control_R;
    t[0xA4] = XK_Alt_L;
    t[0xA5] = XK_Alt_R;
    t[0xBA] = XK_semicolon;
    t[0xBB] = XK_equal;
    t[0xBC] = XK_comma;
    t[0xBD] = XK_minus;
    t[0xBE] = XK_period;
    t[0xBF] = XK_slash;
    t[0xC0] = XK_grave;
    t[0xDB] = XK_bracketleft;
    t[0xDC] = XK_backslash;
    t[0xDD] = XK_bracketright;
    t[0xDE] = XK_apostrophe;
    t[0xE2] = XK_less;
    return t;
}

class X11PointerKeys final : public PointerKeys {
  public:
    explicit X11PointerKeys(Display* d) : d_(d), root_(DefaultRootWindow(d)) {
        reload_layout();
        // The same server and screen as the Xlib connection (both follow DISPLAY).
        c_ = xcb_connect(DisplayString(d_), nullptr);
        if (xcb_connection_has_error(c_)) {
            xcb_disconnect(c_);
            c_ = nullptr;
        }
    }
    ~X11PointerKeys() override {
        if (c_) xcb_disconnect(c_);
        XCloseDisplay(d_);
    }

    std::optional<PointerReading> pointer() override {
        Window root_ret = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d_, DefaultRootWindow(d_), &root_ret, &child, &rx, &ry, &wx, &wy, &mask))
            return std::nullopt;
        return PointerReading{rx, ry, (mask & Button1Mask) != 0, (mask & Button3Mask) != 0};
    }

    std::pair<bool, bool> keys_held(std::uint32_t key1, std::uint32_t key2) override {
        follow_mapping_changes();
        char keys[32];
        XQueryKeymap(d_, keys);
        return {held(reinterpret_cast<const unsigned char*>(keys), key1),
                held(reinterpret_cast<const unsigned char*>(keys), key2)};
    }

    Reading pointer_and_keys(std::uint32_t key1, std::uint32_t key2) override {
        // What was told before the question leaves is answered by it; what comes after it is
        // not, and marks the inputs changed again.
        follow_mapping_changes();
        inputs_changed_ = false;
        if (!c_) return PointerKeys::pointer_and_keys(key1, key2);
        // Only the events already read: none piles up, and no extra read of the socket.
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) take(e);
        const auto pointer_asked = xcb_query_pointer(c_, root_);
        const auto keymap_asked = xcb_query_keymap(c_);
        xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(c_, pointer_asked, nullptr);
        xcb_query_keymap_reply_t* k = xcb_query_keymap_reply(c_, keymap_asked, nullptr);
        Reading out;
        if (p && p->same_screen)
            out.pointer = PointerReading{p->root_x, p->root_y, (p->mask & Button1Mask) != 0,
                                         (p->mask & Button3Mask) != 0};
        if (k) out.keys = {held(k->keys, key1), held(k->keys, key2)};
        std::free(p);
        std::free(k);
        return out;
    }

    void reload_layout() override {
        static const auto syms = keysym_table();
        for (std::size_t vk = 0; vk < syms.size(); ++vk)
            codes_[vk] = syms[vk] ? XKeysymToKeycode(d_, syms[vk]) : 0;
    }

    bool inputs_may_have_changed() override {
        if (!listening_tried_) {
            listening_tried_ = true;
            listen_to_inputs();
            return true;
        }
        if (xi_opcode_ < 0) return true;
        follow_mapping_changes();
        return inputs_changed_;
    }

    std::optional<std::uint32_t> foreground_pid() override {
        if (!c_) return std::nullopt;
        // The raw key events pile up on the Xlib connection while nothing reads the keys.
        follow_mapping_changes();
        if (!following_active_) follow_active_window();
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) take(e);
        if (active_changed_) {
            active_changed_ = false;
            const auto v = cardinal(root_, net_active_, XCB_ATOM_WINDOW);
            const xcb_window_t now = v.value_or(0);
            if (now != active_) {
                // Only this connection's interest in the old window ends; errors about windows
                // that are gone come back as events and are dropped.
                const std::uint32_t none = 0, wanted = XCB_EVENT_MASK_PROPERTY_CHANGE |
                                                       XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                if (active_ != 0)
                    xcb_change_window_attributes(c_, active_, XCB_CW_EVENT_MASK, &none);
                if (now != 0) xcb_change_window_attributes(c_, now, XCB_CW_EVENT_MASK, &wanted);
                active_ = now;
                pid_changed_ = true;
            }
        }
        if (pid_changed_) {
            // Read after the interest was taken: a change from here on is told.
            pid_changed_ = false;
            active_pid_ =
                active_ != 0 ? cardinal(active_, net_wm_pid_, XCB_ATOM_CARDINAL).value_or(0) : 0;
        }
        return active_pid_;
    }

  private:
    // XInput 2.1 or later delivers raw events even while another client grabs the keyboard or the
    // pointer; without it every call answers "may have changed".
    void listen_to_inputs() {
        int opcode = 0, first_event = 0, first_error = 0;
        if (!XQueryExtension(d_, "XInputExtension", &opcode, &first_event, &first_error)) return;
        int major = 2, minor = 2;
        if (XIQueryVersion(d_, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
            return;
        unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
        unsigned char device_bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw_bits, XI_RawKeyPress);
        XISetMask(raw_bits, XI_RawKeyRelease);
        XISetMask(raw_bits, XI_RawButtonPress);
        XISetMask(raw_bits, XI_RawButtonRelease);
        // A keyboard detached with a key held changes the core state with no key event. (Not
        // XI_DeviceChanged: it comes whenever another device drives the pointer, a move too.)
        XISetMask(device_bits, XI_HierarchyChanged);
        XIEventMask masks[2] = {{XIAllMasterDevices, static_cast<int>(sizeof raw_bits), raw_bits},
                                {XIAllDevices, static_cast<int>(sizeof device_bits), device_bits}};
        if (XISelectEvents(d_, DefaultRootWindow(d_), masks, 2) != Success) return;
        XSync(d_, False);
        xi_opcode_ = opcode;
        inputs_changed_ = true;
    }

    void follow_active_window() {
        following_active_ = true;
        static constexpr std::string_view active = "_NET_ACTIVE_WINDOW", pid = "_NET_WM_PID";
        const auto a = xcb_intern_atom(c_, 0, active.size(), active.data());
        const auto p = xcb_intern_atom(c_, 0, pid.size(), pid.data());
        xcb_intern_atom_reply_t* ar = xcb_intern_atom_reply(c_, a, nullptr);
        xcb_intern_atom_reply_t* pr = xcb_intern_atom_reply(c_, p, nullptr);
        net_active_ = ar ? ar->atom : xcb_atom_t{XCB_ATOM_NONE};
        net_wm_pid_ = pr ? pr->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(ar);
        std::free(pr);
        // This connection's own interest in the root; the first read comes after it.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        active_changed_ = true;
    }

    // One 32-bit item of a property of that type; nothing when it is missing, of another type, or
    // the window is gone.
    std::optional<std::uint32_t> cardinal(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
        if (property == XCB_ATOM_NONE) return std::nullopt;
        xcb_generic_error_t* err = nullptr;
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, 1), &err);
        std::free(err);
        std::optional<std::uint32_t> out;
        if (r && r->type == type && r->format == 32 && xcb_get_property_value_length(r) >= 4)
            out = *static_cast<const std::uint32_t*>(xcb_get_property_value(r));
        std::free(r);
        return out;
    }

    // One event of the XCB connection.
    void take(xcb_generic_event_t* e) {
        switch (e->response_type & 0x7F) {
            case XCB_PROPERTY_NOTIFY: {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                if (p->window == root_ && p->atom == net_active_) active_changed_ = true;
                if (p->window == active_ && active_ != 0 && p->atom == net_wm_pid_)
                    pid_changed_ = true;
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* g = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
                if (g->window == active_ && active_ != 0) pid_changed_ = true;
                break;
            }
            case XCB_MAPPING_NOTIFY:
                inputs_changed_ = true;
                break;
            default:
                break;  // errors about windows that are gone, other root properties
        }
        std::free(e);
    }

    // Whether the key of a virtual-key code is down in a 32-byte keymap.
    bool held(const unsigned char* keys, std::uint32_t vk) const {
        if (vk >= codes_.size()) return false;
        const KeyCode c = codes_[vk];
        return c != 0 && (keys[c / 8] & (1u << (c % 8))) != 0;
    }

    // MappingNotify reaches every client without being asked for; the raw input events only once
    // inputs_may_have_changed() has asked for them.
    void follow_mapping_changes() {
        // A look at the socket first: most calls find nothing, and XPending would take Xlib's
        // lock and read twice to say so. Nothing waits to be sent on this connection (its
        // requests are round trips), so skipping XPending's flush loses nothing.
        if (XEventsQueued(d_, QueuedAlready) == 0) {
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
        }
        bool changed = false;
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
                changed = true;
            } else if (e.type == GenericEvent && e.xcookie.extension == xi_opcode_) {
                inputs_changed_ = true;
            }
        }
        if (changed) {
            reload_layout();
            inputs_changed_ = true;
        }
    }

    Display* d_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    std::array<KeyCode, 256> codes_{};
    bool listening_tried_ = false;
    int xi_opcode_ = -1;  // XInput's, once its raw events are selected
    bool inputs_changed_ = true;
    bool following_active_ = false;
    xcb_atom_t net_active_ = XCB_ATOM_NONE, net_wm_pid_ = XCB_ATOM_NONE;
    xcb_window_t active_ = 0;
    std::uint32_t active_pid_ = 0;
    bool active_changed_ = false, pid_changed_ = false;
};

struct Valuators {
    bool absolute = false;
    double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

class X11RawMouse final : public RawMouseListener {
  public:
    bool run(const std::function<void(const RawReport&)>& report) override {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        bool gone = false;
        const bool ok = listen(d, report, gone);
        // Closing a connection whose server has gone would end the process in Xlib's handler.
        if (!gone) XCloseDisplay(d);
        return ok;
    }

  private:
    // Waits for the next event without letting Xlib read a closed connection (its I/O error
    // handler would end the whole program); false once the server has gone.
    static bool wait_event(Display* d) {
        while (XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (::poll(&p, 1, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
        }
        return true;
    }

    static bool listen(Display* d, const std::function<void(const RawReport&)>& report,
                       bool& gone) {
        int opcode = 0, first_event = 0, first_error = 0;
        if (!XQueryExtension(d, "XInputExtension", &opcode, &first_event, &first_error))
            return false;
        int major = 2, minor = 2;
        if (XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
            return false;
        // Raw moves of the master pointers (each names the device it came from); device changes
        // can only be asked for across all devices.
        unsigned char raw_bits[XIMaskLen(XI_LASTEVENT)] = {};
        unsigned char hierarchy_bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(raw_bits, XI_RawMotion);
        XISetMask(hierarchy_bits, XI_HierarchyChanged);
        XIEventMask masks[2] = {
            {XIAllMasterDevices, static_cast<int>(sizeof raw_bits), raw_bits},
            {XIAllDevices, static_cast<int>(sizeof hierarchy_bits), hierarchy_bits}};
        if (XISelectEvents(d, DefaultRootWindow(d), masks, 2) != Success) return false;
        XFlush(d);
        std::map<int, Valuators> devices;
        for (;;) {
            if (!wait_event(d)) {
                gone = true;
                return true;
            }
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != GenericEvent || e.xcookie.extension != opcode) continue;
            if (!XGetEventData(d, &e.xcookie)) continue;
            if (e.xcookie.evtype == XI_HierarchyChanged) {
                devices.clear();  // a device id may now name another device
            } else if (e.xcookie.evtype == XI_RawMotion) {
                const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
                auto it = devices.find(raw->sourceid);
                if (it == devices.end())
                    it = devices.emplace(raw->sourceid, describe(d, raw->sourceid)).first;
                RawReport r;
                if (decode(*raw, it->second, r)) report(r);
            }
            XFreeEventData(d, &e.xcookie);
        }
    }

    static Valuators describe(Display* d, int id) {
        Valuators v;
        int n = 0;
        XIDeviceInfo* info = XIQueryDevice(d, id, &n);
        if (!info) return v;
        for (int i = 0; i < info[0].num_classes; ++i) {
            if (info[0].classes[i]->type != XIValuatorClass) continue;
            const auto* c = reinterpret_cast<const XIValuatorClassInfo*>(info[0].classes[i]);
            if (c->number == 0) {
                v.absolute = c->mode == XIModeAbsolute;
                v.min_x = c->min;
                v.max_x = c->max;
            } else if (c->number == 1) {
                v.min_y = c->min;
                v.max_y = c->max;
            }
        }
        XIFreeDeviceInfo(info);
        return v;
    }

    // Valuators 0 and 1 of the event: moves of a relative device, or a position of an absolute
    // one as a fraction of its range.
    static bool decode(const XIRawEvent& raw, const Valuators& v, RawReport& out) {
        double val[2] = {0, 0};
        bool has[2] = {false, false};
        const double* value = raw.raw_values;
        for (int i = 0; i < raw.valuators.mask_len * 8; ++i) {
            if (!XIMaskIsSet(raw.valuators.mask, i)) continue;
            if (i < 2) {
                val[i] = *value;
                has[i] = true;
            }
            ++value;
        }
        if (!has[0] && !has[1]) return false;
        out.absolute = v.absolute;
        if (!v.absolute) {
            out.x = val[0];
            out.y = val[1];
            return true;
        }
        if (!(v.max_x > v.min_x) || !(v.max_y > v.min_y)) return false;
        // An absolute report that leaves one axis out keeps nothing of it; skip it.
        if (!has[0] || !has[1]) return false;
        out.x = (val[0] - v.min_x) / (v.max_x - v.min_x);
        out.y = (val[1] - v.min_y) / (v.max_y - v.min_y);
        return true;
    }
};

}  // namespace

std::unique_ptr<PointerKeys> open_pointer_keys() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    return std::make_unique<X11PointerKeys>(d);
}

std::unique_ptr<RawMouseListener> make_raw_mouse_listener() {
    return std::make_unique<X11RawMouse>();
}

namespace {

RawScreens read_screens(Display* d, bool randr) {
    const int screen = DefaultScreen(d);
    RawScreens s;
    s.desktop_w = DisplayWidth(d, screen);
    s.desktop_h = DisplayHeight(d, screen);
    s.primary_w = s.desktop_w;
    s.primary_h = s.desktop_h;
    if (!randr) return s;
    const Window root = DefaultRootWindow(d);
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
        const RROutput primary = XRRGetOutputPrimary(d, root);
        if (XRROutputInfo* out = primary ? XRRGetOutputInfo(d, res, primary) : nullptr) {
            if (out->crtc)
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, out->crtc)) {
                    s.primary_w = static_cast<int>(crtc->width);
                    s.primary_h = static_cast<int>(crtc->height);
                    XRRFreeCrtcInfo(crtc);
                }
            XRRFreeOutputInfo(out);
        }
        XRRFreeScreenResources(res);
    }
    return s;
}

// The geometry on a connection of its own that listens for RandR's changes: read once, and
// again only when a screen, output or CRTC changed (the sampler asks on every tick).
struct ScreenWatch {
    std::mutex lock;
    Display* display = nullptr;
    bool randr = false;
    int randr_event = 0;
    std::optional<RawScreens> screens;
};

}  // namespace

std::optional<RawScreens> raw_screens() {
    static ScreenWatch watch;
    std::lock_guard guard(watch.lock);
    if (!watch.display) {
        watch.display = XOpenDisplay(nullptr);
        if (!watch.display) return std::nullopt;
        int error = 0;
        watch.randr = XRRQueryExtension(watch.display, &watch.randr_event, &error);
        if (watch.randr)
            XRRSelectInput(watch.display, DefaultRootWindow(watch.display),
                           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
        watch.screens.reset();
    }
    bool changed = false;
    while (XPending(watch.display) > 0) {  // what has come in already: no round trip
        XEvent event;
        XNextEvent(watch.display, &event);
        if (!watch.randr) continue;
        XRRUpdateConfiguration(&event);
        changed = changed || event.type == watch.randr_event + RRScreenChangeNotify ||
                  event.type == watch.randr_event + RRNotify;
    }
    if (!watch.screens || changed) watch.screens = read_screens(watch.display, watch.randr);
    return watch.screens;
}

}  // namespace platform

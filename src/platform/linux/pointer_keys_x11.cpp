// The pointer, the keyboard and the mouse's raw moves on X11. Keys named by Windows virtual-key
// codes are looked up by the KeySym of the same key on a US layout (the OEM keys too), in a table
// resolved when the reader opens and again whenever the server reports a new keyboard mapping.
// The pointer and the keymap read together go over a second, XCB connection, where both requests
// leave at once and share one round trip (Xlib waits for each reply before the next request).
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>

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
    explicit X11PointerKeys(Display* d) : d_(d) {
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
        if (!c_) return PointerKeys::pointer_and_keys(key1, key2);
        follow_mapping_changes();
        // Events reach this connection too (MappingNotify, which the Xlib one follows): only
        // those already read are dropped, so that none piles up.
        while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) std::free(e);
        const auto pointer_asked = xcb_query_pointer(c_, DefaultRootWindow(d_));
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

  private:
    // Whether the key of a virtual-key code is down in a 32-byte keymap.
    bool held(const unsigned char* keys, std::uint32_t vk) const {
        if (vk >= codes_.size()) return false;
        const KeyCode c = codes_[vk];
        return c != 0 && (keys[c / 8] & (1u << (c % 8))) != 0;
    }

    // MappingNotify reaches every client without being asked for.
    void follow_mapping_changes() {
        bool changed = false;
        while (XPending(d_) > 0) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == MappingNotify) {
                XRefreshKeyboardMapping(&e.xmapping);
                changed = true;
            }
        }
        if (changed) reload_layout();
    }

    Display* d_;
    xcb_connection_t* c_ = nullptr;
    std::array<KeyCode, 256> codes_{};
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

std::optional<RawScreens> raw_screens() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::nullopt;
    const int screen = DefaultScreen(d);
    RawScreens s;
    s.desktop_w = DisplayWidth(d, screen);
    s.desktop_h = DisplayHeight(d, screen);
    s.primary_w = s.desktop_w;
    s.primary_h = s.desktop_h;
    int ev = 0, err = 0;
    if (XRRQueryExtension(d, &ev, &err)) {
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
    }
    XCloseDisplay(d);
    return s;
}

}  // namespace platform

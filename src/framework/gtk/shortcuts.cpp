/*
 * Turns shortcuts into X11 key grabs on the root window, and the key events they bring back into
 * calls to the core's handler and messages to pages. grab() and ungrab() keep grabbed_ in step
 * with the X server; the GDK filter hands raw key events to key_event(), which matches presses
 * against grabbed_ and releases against down_. Both directions meet on Shortcut::text(), so a
 * shortcut rebuilt from an event must give the same text as the registered one. Without an X11
 * display nothing is installed and grab() fails.
 */
#include "framework/gtk/shortcuts.h"

#include "framework/gtk/core.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; framework::Status is meant below

#include <cstdio>

namespace framework {
namespace {

constexpr unsigned modifier_mask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
// Caps Lock and Num Lock must not stop a shortcut: every grab is made with each of them.
constexpr unsigned lock_variants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned x_mods(std::uint8_t m) {
    unsigned out = 0;
    if (m & mod_shift) out |= ShiftMask;
    if (m & mod_control) out |= ControlMask;
    if (m & mod_alt) out |= Mod1Mask;
    if (m & mod_super) out |= Mod4Mask;
    return out;
}

std::uint8_t our_mods(unsigned state) {
    std::uint8_t out = 0;
    if (state & ShiftMask) out |= mod_shift;
    if (state & ControlMask) out |= mod_control;
    if (state & Mod1Mask) out |= mod_alt;
    if (state & Mod4Mask) out |= mod_super;
    return out;
}

// Null on Wayland or with no display open; available_ then stays false.
Display* x_display() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d || !GDK_IS_X11_DISPLAY(d)) return nullptr;
    return gdk_x11_display_get_xdisplay(d);
}

GdkFilterReturn filter(GdkXEvent* xev, GdkEvent*, gpointer data) {
    auto* e = static_cast<XEvent*>(xev);
    if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
    auto* grabber = static_cast<ShortcutGrabber*>(data);
    grabber->key_event(static_cast<int>(e->xkey.keycode), e->xkey.state, e->type == KeyPress);
    // The event is only observed: GTK still gets it for its own windows.
    return GDK_FILTER_CONTINUE;
}

}  // namespace

ShortcutGrabber::ShortcutGrabber(std::shared_ptr<AppCore> core) : core_(core) {
    Display* dpy = x_display();
    if (!dpy) return;
    available_ = true;
    Bool supported = False;
    // Without this a held key sends release/press pairs; with it, presses repeat alone.
    XkbSetDetectableAutoRepeat(dpy, True, &supported);
    // A null window means the events of every window, needed because grabbed keys are reported on
    // the root window. The destructor must pass the same function and data to take the filter off.
    gdk_window_add_filter(nullptr, filter, this);
}

ShortcutGrabber::~ShortcutGrabber() {
    if (available_) gdk_window_remove_filter(nullptr, filter, this);
}

Status ShortcutGrabber::grab(const Shortcut& s) {
    if (!available_) return fail("global shortcuts need an X11 display");
    if (grabbed_.count(s.text())) return {};
    auto evdev = evdev_code(s.code);
    if (!evdev) return fail("Failed to register shortcut " + s.text() + ": unknown key");
    Display* dpy = x_display();
    GdkDisplay* gd = gdk_display_get_default();
    ::Window root = DefaultRootWindow(dpy);
    // X keycodes are evdev codes plus 8: the A key is evdev 30 and X 38. key_event() takes the 8
    // off again.
    int keycode = *evdev + 8;
    gdk_x11_display_error_trap_push(gd);
    for (unsigned v : lock_variants) XGrabKey(dpy, keycode, x_mods(s.modifiers) | v, root, False, GrabModeAsync, GrabModeAsync);
    // X errors arrive later than the request; the round trip brings them in while the trap is
    // still set, so a refused grab becomes a code here.
    XSync(dpy, False);
    int error = gdk_x11_display_error_trap_pop(gd);
    if (error) {
        // Some of the four variants may have been granted before one was refused, so all are given
        // back.
        gdk_x11_display_error_trap_push(gd);
        for (unsigned v : lock_variants) XUngrabKey(dpy, keycode, x_mods(s.modifiers) | v, root);
        XSync(dpy, False);
        gdk_x11_display_error_trap_pop_ignored(gd);
        if (error == BadAccess)
            return fail("Failed to register shortcut " + s.text() + ": another program holds it (BadAccess)");
        return fail("Failed to register shortcut " + s.text() + ": X error " + std::to_string(error));
    }
    grabbed_[s.text()] = s;
    return {};
}

Status ShortcutGrabber::ungrab(const Shortcut& s) {
    auto it = grabbed_.find(s.text());
    if (it == grabbed_.end()) return fail("Shortcut " + s.text() + " is not registered");
    Display* dpy = x_display();
    GdkDisplay* gd = gdk_display_get_default();
    int keycode = *evdev_code(s.code) + 8;
    gdk_x11_display_error_trap_push(gd);
    for (unsigned v : lock_variants) XUngrabKey(dpy, keycode, x_mods(s.modifiers) | v, DefaultRootWindow(dpy));
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(gd);
    grabbed_.erase(it);
    return {};
}

bool ShortcutGrabber::is_grabbed(const Shortcut& s) const { return grabbed_.count(s.text()) > 0; }

void ShortcutGrabber::release_all() {
    // ungrab() erases from grabbed_, which would invalidate the iterator of a loop over it.
    auto copy = grabbed_;
    for (auto& [text, s] : copy) ungrab(s);
}

void ShortcutGrabber::key_event(int keycode, unsigned state, bool pressed) {
    auto core = core_.lock();
    if (!core) return;
    std::optional<Shortcut> hit;
    if (pressed) {
        auto code = w3c_code_for_evdev(keycode - 8);
        if (!code) return;
        // Lock bits are masked out: Control with Num Lock is state 4 | 16 = 20, and only the 4 is
        // left to match.
        Shortcut s{our_mods(state & modifier_mask), std::string(*code)};
        if (!grabbed_.count(s.text())) return;
        hit = s;
        down_[keycode] = s;
    } else {
        // The release belongs to the press, whatever modifiers were let go first.
        auto it = down_.find(keycode);
        if (it == down_.end()) return;
        hit = it->second;
        down_.erase(it);
    }
    App app(core);
    ShortcutState st = pressed ? ShortcutState::pressed : ShortcutState::released;
    if (core->on_shortcut) {
        // An exception must not unwind through GDK's C code, which called the filter.
        try {
            core->on_shortcut(app, *hit, st);
        } catch (...) {
            std::fprintf(stderr, "mireloquin: shortcut handler: %s\n", exception_text(std::current_exception()).c_str());
        }
    }
    auto pages = core->page_shortcuts.find(hit->text());
    if (pages != core->page_shortcuts.end()) {
        nlohmann::json payload = {{"shortcut", hit->text()}, {"state", pressed ? "Pressed" : "Released"}};
        for (const auto& label : pages->second) core->deliver("global-shortcut://pressed", payload, &label, "");
    }
}

}  // namespace framework

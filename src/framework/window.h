// Windows: the record a window is made from, the handle through which any thread asks for window
// actions and queries, and the events a window reports. Actions from other threads are posted to
// the main loop in call order; queries wait for the main loop to answer (on the main thread they
// run directly), and answer an error once the loop has ended.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/geometry.h"
#include "framework/result.h"

namespace framework {

// Everything a window is made from. Defaults are the plain window a toolkit would make; the
// program's configuration sets every field for its 17 windows.
struct WindowRecord {
    std::string label;
    std::string title;
    std::string url;  // a page of the asset table, relative ("hub.html", "gadget.html?w=chat")
    double width = 800;   // logical pixels
    double height = 600;
    std::optional<double> x, y;
    std::optional<double> min_width, min_height, max_width, max_height;
    bool focus = true;  // takes the keyboard focus when first shown
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool create = true;  // created by the framework when the application starts
    bool drag_drop_enabled = true;  // the framework takes file drops; the page sees none
    bool decorations = true;
    bool visible = true;
    bool skip_taskbar = false;
    bool shadow = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focusable = true;
    bool center = false;
    bool fullscreen = false;
    bool maximized = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
};

// When a window made hidden loads its page: at once, or when it is first shown. A page that waits
// for its show holds nothing in the web process until then, and hears no event sent before it
// has loaded; it asks for what it shows as it loads.
enum class PageLoad { now, when_shown };

struct WindowEvent {
    enum class Kind { close_requested, destroyed, moved, resized, focused, unfocused };
    Kind kind = Kind::moved;
    PhysicalPosition position;  // moved
    PhysicalSize size;          // resized
};

class AppCore;

// A handle to one window by label. Copies are cheap; a handle whose window has gone answers
// "window not found" to every call.
class Window {
public:
    Window() = default;
    Window(std::shared_ptr<AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}

    const std::string& label() const { return label_; }

    // Actions (any thread).
    Status show() const;             // shows and activates
    Status show_inactive() const;    // shows without taking the focus
    Status hide() const;
    Status close() const;            // as if the user closed it: a close-requested event first
    Status destroy() const;          // ends it without asking
    Status minimize() const;
    Status minimize_inactive() const;  // minimised into the taskbar, focus left where it is
    Status unminimize() const;
    Status maximize() const;
    Status unmaximize() const;
    Status toggle_maximize() const;
    Status set_focus() const;
    Status center() const;
    Status start_dragging() const;   // a system move, as from a press on a title bar
    Status set_fullscreen(bool on) const;
    Status set_ignore_cursor_events(bool ignore) const;  // click-through
    // Clicks reach the window only inside these rectangles (physical pixels, window-relative);
    // an empty list lets every click through, nullopt restores the whole window.
    Status set_input_region(std::optional<std::vector<Rect>> region) const;
    // What the page paints (physical pixels, window-relative), for a transparent window. Where
    // the desktop cannot blend a window with what lies under it (no compositor), the window is
    // cut to these rectangles so that everything else shows through; with a compositor it stays
    // whole. nullopt: the whole window paints.
    Status set_drawn_region(std::optional<std::vector<Rect>> region) const;
    Status set_position(Position position) const;
    Status set_size(Size size) const;
    Status set_min_size(std::optional<Size> size) const;
    Status set_max_size(std::optional<Size> size) const;
    Status set_title(std::string title) const;
    Status set_always_on_top(bool on) const;
    // Kept out of the window manager's hands (X11 override-redirect): not framed, not stacked
    // or focused by it, so no window of another program ranks above it by the manager's rules;
    // it is moved, stacked and dragged by the program alone. A shown window is mapped again.
    Status set_unmanaged(bool on) const;
    Status set_always_on_bottom(bool on) const;
    Status set_skip_taskbar(bool skip) const;
    Status set_decorations(bool on) const;
    Status set_shadow(bool on) const;
    Status set_resizable(bool on) const;
    Status set_maximizable(bool on) const;
    Status set_minimizable(bool on) const;
    Status set_closable(bool on) const;
    Status set_focusable(bool on) const;
    Status set_visible_on_all_workspaces(bool on) const;
    Status set_content_protected(bool on) const;
    Status set_drag_drop_enabled(bool on) const;
    Status set_transparent(bool on) const;
    Status navigate(std::string url) const;  // a page of the asset table
    Status reload() const;
    Status eval(std::string script) const;   // in the window's main frame

    // Queries (wait for the main loop).
    Result<bool> is_visible() const;
    Result<bool> is_focused() const;
    Result<bool> is_minimized() const;
    Result<bool> is_maximized() const;
    Result<bool> is_fullscreen() const;
    Result<bool> is_decorated() const;
    Result<bool> is_resizable() const;
    Result<bool> is_focusable() const;
    Result<bool> is_always_on_top() const;
    Result<std::string> title() const;
    Result<std::string> url() const;
    Result<PhysicalPosition> outer_position() const;
    Result<PhysicalPosition> inner_position() const;
    Result<PhysicalSize> outer_size() const;
    Result<PhysicalSize> inner_size() const;
    Result<double> scale_factor() const;
    Result<std::optional<Monitor>> current_monitor() const;
    // X11 window id (0 when the window is not realised): lets platform code match it.
    Result<unsigned long> native_id() const;

private:
    std::shared_ptr<AppCore> core_;
    std::string label_;
};

}  // namespace framework

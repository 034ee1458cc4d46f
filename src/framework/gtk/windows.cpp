// Windows and their web views: made from records, changed by requests posted from any thread,
// queried on the main loop. Every view is related to the first, so all windows share one web
// process, one web context and so one origin's storage.
#include "framework/gtk/core.h"
#include "framework/gtk/page_resources.h"

#include "framework/gtk/console_capture.h"
#include "framework/start_trace.h"

#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; framework::Status is meant below

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace framework {
namespace {

// Shared by request and ask, so a missing window gives the same error text whether it was to be
// changed or queried.
const char* const not_found = "window not found";

// GTK measures in logical pixels while this API speaks physical ones: values going out are
// multiplied by this factor, values coming in are divided by it. The floor of 1 keeps it usable as
// a divisor.
int scale_of(GtkWidget* w) { return std::max(1, gtk_widget_get_scale_factor(w)); }

// GDK reports monitor rectangles in logical pixels, so each number is multiplied by the monitor's
// own scale: 1920x1080 at scale 2 is reported as 3840x2160. The work area is the part left free by
// panels and docks. A monitor without a model gets an empty name.
Monitor monitor_info(GdkMonitor* m) {
    Monitor out;
    const char* model = gdk_monitor_get_model(m);
    out.name = model ? model : "";
    int scale = std::max(1, gdk_monitor_get_scale_factor(m));
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &wa);
    out.position = {g.x * scale, g.y * scale};
    out.size = {static_cast<std::uint32_t>(g.width * scale), static_cast<std::uint32_t>(g.height * scale)};
    out.work_area = {wa.x * scale, wa.y * scale, wa.width * scale, wa.height * scale};
    out.scale_factor = scale;
    return out;
}

// Turns physical rectangles into one region in the logical pixels GDK expects. Positions are
// divided as integers, sizes rounded up so that a thin strip does not vanish: at scale 2, x 4 and
// width 5 become x 2 and width 3, and a width of 1 stays 1. An empty list gives an empty region,
// which is not the same as having no region. The caller owns the result and must destroy it.
cairo_region_t* device_region(const std::vector<Rect>& rects, int scale) {
    cairo_region_t* region = cairo_region_create();
    for (const Rect& r : rects) {
        cairo_rectangle_int_t rect{r.x / scale, r.y / scale, (r.width + scale - 1) / scale, (r.height + scale - 1) / scale};
        cairo_region_union_rectangle(region, &rect);
    }
    return region;
}

// Chooses which part of the window takes the pointer, from three states: ignore_cursor gives an
// empty region, so clicks fall through to what lies below; no input_region gives a null shape, so
// the whole window takes input again; otherwise the stored rectangles count. Call it after
// changing either field.
void apply_input_shape(WindowState& w) {
    GdkWindow* gw = gtk_widget_get_window(w.window);
    // There is no GdkWindow to shape until the widget is realized; on_realize calls this again, so
    // the fields may be set at any time.
    if (!gw) return;
    // Tested before input_region and without touching it, so the stored region counts again as
    // soon as ignore_cursor is cleared.
    if (w.ignore_cursor) {
        cairo_region_t* empty = cairo_region_create();
        gdk_window_input_shape_combine_region(gw, empty, 0, 0);
        cairo_region_destroy(empty);
        return;
    }
    if (!w.input_region) {
        gdk_window_input_shape_combine_region(gw, nullptr, 0, 0);
        return;
    }
    cairo_region_t* region = device_region(*w.input_region, scale_of(w.window));
    gdk_window_input_shape_combine_region(gw, region, 0, 0);
    cairo_region_destroy(region);
}

// WebKit told to do without its own compositing (WEBKIT_DISABLE_COMPOSITING_MODE, which it reads
// as off only when unset or "0") lays each update of a page over the view's last frame: what a
// see-through page clears stays in the view, and its translucent parts darken with every update.
bool views_keep_cleared_pixels() {
    // Read once, on the first call; a later change to the environment has no effect on this
    // process.
    static const bool keep = [] {
        const char* v = std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE");
        return v && std::strcmp(v, "0") != 0;
    }();
    return keep;
}

// Without a compositor the X server puts a window's pixels on the screen as they are, the clear
// ones black: a transparent window is then cut to what its page paints (the X Shape extension's
// bounding shape), so the windows below show everywhere else. A compositor blends the whole
// window instead, and the shape goes, unless the view keeps what its page cleared: cut, what the
// page no longer draws never reaches the screen.
void apply_bounding_shape(WindowState& w) {
    GdkWindow* gw = gtk_widget_get_window(w.window);
    if (!gw) return;
    // A compositor alone is not enough to drop the shape: if the view keeps cleared pixels, the
    // window counts as not blended and stays cut even while composited.
    const bool blended = gdk_screen_is_composited(gdk_window_get_screen(gw)) && !views_keep_cleared_pixels();
    // An absent drawn_region means the page has not said what it paints, and the window stays
    // whole. A present but empty one cuts the window down to nothing.
    const bool cut = w.record.transparent && w.drawn_region && !blended &&
                     gdk_display_supports_shapes(gdk_window_get_display(gw));
    if (!cut) {
        // The shape is reset just when this function had set one, which is what shaped remembers
        // between calls.
        if (w.shaped) gdk_window_shape_combine_region(gw, nullptr, 0, 0);
        w.shaped = false;
        return;
    }
    cairo_region_t* region = device_region(*w.drawn_region, scale_of(w.window));
    gdk_window_shape_combine_region(gw, region, 0, 0);
    cairo_region_destroy(region);
    w.shaped = true;
}

// Rebuilds the size hints from the record, whose limits are in logical pixels. GDK's hints come in
// pairs, so one given dimension needs a filler for the other: a minimum width of 400 alone becomes
// 400x0, a maximum width of 800 alone becomes 800x100000.
void apply_size_limits(WindowState& w) {
    GdkGeometry geo{};
    int mask = 0;
    const WindowRecord& r = w.record;
    if (r.min_width || r.min_height) {
        geo.min_width = static_cast<int>(r.min_width.value_or(0));
        geo.min_height = static_cast<int>(r.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (r.max_width || r.max_height) {
        geo.max_width = static_cast<int>(r.max_width.value_or(100000));
        geo.max_height = static_cast<int>(r.max_height.value_or(100000));
        mask |= GDK_HINT_MAX_SIZE;
    }
    // With no limits left the mask is 0 and the geometry null, which removes hints set by an
    // earlier call.
    gtk_window_set_geometry_hints(GTK_WINDOW(w.window), nullptr, mask ? &geo : nullptr, static_cast<GdkWindowHints>(mask));
}

// A fixed-size window takes its size from its size request; a resizable one from resize.
void apply_size(WindowState& w, int width, int height) {
    // The branch below reads the record, so record.resizable must be up to date before this is
    // called. Passing -1 clears an old size request, which would otherwise remain the smallest
    // size a now resizable window could shrink to.
    GtkWindow* win = GTK_WINDOW(w.window);
    if (!w.record.resizable) gtk_widget_set_size_request(w.window, width, height);
    else gtk_widget_set_size_request(w.window, -1, -1);
    // gtk_window_resize accepts positive sizes only, hence the floor of 1.
    gtk_window_resize(win, std::max(1, width), std::max(1, height));
}

// A transparent window takes the screen's RGBA visual whenever there is one, composited or not:
// the visual is fixed once the window is realized, and a compositor may start later.
void set_transparent(WindowState& w, bool on) {
    // Creation calls this twice: before the view exists, to choose the visual in time, and again
    // afterwards, to set the view's background. Turned on for a realized window, it can change
    // just the painting and the background, not the visual.
    GdkScreen* screen = gtk_widget_get_screen(w.window);
    GdkVisual* visual = on ? gdk_screen_get_rgba_visual(screen) : nullptr;
    // Without an RGBA visual on this screen the window falls back to the system's one.
    if (!gtk_widget_get_realized(w.window)) gtk_widget_set_visual(w.window, visual ? visual : gdk_screen_get_system_visual(screen));
    gtk_widget_set_app_paintable(w.window, on);
    if (w.view) {
        // Alpha 0 lets the window show through wherever the page paints nothing; an opaque window
        // gets plain white there.
        GdkRGBA bg = on ? GdkRGBA{0, 0, 0, 0} : GdkRGBA{1, 1, 1, 1};
        webkit_web_view_set_background_color(w.view, &bg);
    }
}

// Answers true when the view must not go to the address. The program's own pages and the two
// about: documents may load in place; anything else is handed to open_external, if that is set,
// and refused in the view either way.
bool refuse_navigation(AppCore* core, const std::string& uri) {
    if (page_path_of(uri)) return false;
    // The rfind at position 0 is a prefix test. Frames filled from a srcdoc attribute load under
    // about:srcdoc, so refusing it would leave them blank.
    if (uri == "about:blank" || uri.rfind("about:srcdoc", 0) == 0) return false;
    // Outside links are the system browser's, one URI, no shell; every other scheme is dropped.
    if (core->open_external) core->open_external(uri);
    return true;
}

// Returning TRUE means the decision has been made here, FALSE leaves it to WebKit's default, which
// lets the load go on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* core = static_cast<AppCore*>(data);
    // Response decisions are objects of another type, so they must leave before the cast below.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // WebKit may return a null address, from which a std::string must not be built; it becomes an
    // empty string.
    std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    // A new-window link to one of the program's own pages is dropped without effect, since just
    // addresses outside the program go to open_external.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // target=_blank and the like: never a new window of ours.
        if (!page_path_of(uri) && core->open_external) core->open_external(uri);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (refuse_navigation(core, uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Handles script calls that ask for a new view. An outside address still reaches the system
// browser, but the null result tells WebKit that no view was made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* core = static_cast<AppCore*>(data);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && !page_path_of(uri) && core->open_external) core->open_external(uri);
    return nullptr;  // window.open never makes a window
}

// When the web process ends, the view has nothing left to draw its page with; a reload starts a
// process again. The views share one process, so its end concerns every window, and each view's
// own handler brings back its own page.
void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    webkit_web_view_reload(view);
}

// These two drag handlers run before WebKit's own. With drag_drop_enabled set they answer TRUE,
// which ends the signal so the page never sees the drag; the status of 0 tells the source that no
// drop is accepted here. The flag is read on each event, so a change applies at once.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    auto* w = static_cast<WindowState*>(data);
    if (!w->drag_drop_enabled) return FALSE;  // the page handles drops itself
    gdk_drag_status(ctx, static_cast<GdkDragAction>(0), time);
    return TRUE;
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer data) {
    auto* w = static_cast<WindowState*>(data);
    if (!w->drag_drop_enabled) return FALSE;
    // The drop is closed as unsuccessful and without deleting the source's data; a drag left
    // unfinished would keep the source waiting.
    gtk_drag_finish(ctx, FALSE, FALSE, time);
    return TRUE;
}

// What a window's signal handlers receive. The GTK window owns it and frees it with itself. It
// holds the label rather than the state, so each handler looks the window up afresh and copes with
// one that has left the map; the shared core stays alive as long as the window object does.
struct Handlers {
    std::shared_ptr<AppCore> core;
    std::string label;
};

// In the start trace only: each page's load as the view reports it, the same marks the start-up
// benchmark's bare program writes, so the two starts compare stage by stage.
void on_load_changed_traced(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
    // A redirect has no name here, leaves the pointer null and writes no mark.
    const char* what = ev == WEBKIT_LOAD_STARTED ? "load started" : ev == WEBKIT_LOAD_COMMITTED ? "load committed"
                     : ev == WEBKIT_LOAD_FINISHED ? "loaded" : nullptr;
    if (what) start_mark("window " + static_cast<const Handlers*>(data)->label + " page " + what);
}

// Calls the program's window event handler, if there is one. Exceptions stop here because the
// callers are signal handlers run from GTK's C code, through which a C++ exception must not pass.
// The handler may set prevent, which counts for close_requested; the other events pass none and
// get a dummy to write to.
void fire(const Handlers* h, WindowEvent ev, bool* prevent = nullptr) {
    bool dummy = false;
    if (h->core->on_window_event) {
        try {
            h->core->on_window_event(Window(h->core, h->label), ev, prevent ? *prevent : dummy);
        } catch (...) {
            std::fprintf(stderr, "mireloquin: window event handler: %s\n", exception_text(std::current_exception()).c_str());
        }
    }
}

void deliver_to(AppCore* core, const std::string& label, const char* name, nlohmann::json payload) {
    core->deliver(name, std::move(payload), &label, label);
}

// Decides on a request to close, from the window manager or from Window::close. The program is
// asked first, even for a window that is not closable, and may veto. FALSE lets GTK destroy the
// window, which leads to on_destroy. Window::destroy does not pass through here.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    bool prevent = false;
    fire(h, WindowEvent{WindowEvent::Kind::close_requested, {}, {}}, &prevent);
    if (prevent) return TRUE;
    // Looked up after the handler has run, since the handler may have changed closable or
    // destroyed the window.
    auto w = h->core->find(h->label);
    if (w && !w->record.closable) return TRUE;
    return FALSE;  // GTK destroys it
}

// One GTK signal reports both moves and resizes, and often repeats old values. Comparing with
// last_position and last_size splits it into separate events and drops repeats. The program's
// handler hears of a change before the page does.
gboolean on_configure(GtkWidget* widget, GdkEventConfigure* ev, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    auto w = h->core->find(h->label);
    // Events can arrive before create_window_main has entered the window in the map, or after
    // on_destroy has removed it.
    if (!w) return FALSE;
    int scale = scale_of(widget);
    int x = 0, y = 0;
    // The position comes from GTK, not from the event, while the size is the event's own, the area
    // without the manager's frame.
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    PhysicalPosition pos{x * scale, y * scale};
    PhysicalSize size{static_cast<std::uint32_t>(ev->width * scale), static_cast<std::uint32_t>(ev->height * scale)};
    if (!(pos == w->last_position)) {
        // Stored before the handlers run, so a further event caused by a handler is compared with
        // the new position and not reported twice.
        w->last_position = pos;
        fire(h, WindowEvent{WindowEvent::Kind::moved, pos, {}});
        deliver_to(h->core.get(), h->label, "window://moved", {{"x", pos.x}, {"y", pos.y}});
    }
    if (!(size == w->last_size)) {
        w->last_size = size;
        fire(h, WindowEvent{WindowEvent::Kind::resized, {}, size});
        deliver_to(h->core.get(), h->label, "window://resized", {{"width", size.width}, {"height", size.height}});
    }
    // FALSE passes the event on to GTK, which needs it to lay out the window's contents.
    return FALSE;
}

// The program gets two kinds of event, focused and unfocused; the page gets one event name with
// true or false as its payload.
gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    fire(h, WindowEvent{WindowEvent::Kind::focused, {}, {}});
    deliver_to(h->core.get(), h->label, "window://focus", true);
    return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    fire(h, WindowEvent{WindowEvent::Kind::unfocused, {}, {}});
    deliver_to(h->core.get(), h->label, "window://focus", false);
    return FALSE;
}

// A fresh GdkWindow knows nothing of the override-redirect flag or the shapes, so they are put on
// it from the state. The realize inside create_window_main comes before the window is in the map
// and does nothing here; at that point no request has set anything yet.
void on_realize(GtkWidget*, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    if (auto w = h->core->find(h->label)) {
        if (w->unmanaged) gdk_window_set_override_redirect(gtk_widget_get_window(w->window), TRUE);
        apply_input_shape(*w);
        apply_bounding_shape(*w);
    }
}

// A compositor that starts or stops changes how every transparent window must meet the desktop:
// cut to its drawn region without one, whole with one; each is painted again either way.
void on_composited_changed(GdkScreen*, gpointer data) {
    // Connected once, on the screen, so it must go through the whole map itself.
    auto* core = static_cast<AppCore*>(data);
    for (auto& [label, w] : core->windows) {
        if (!w->window || !w->record.transparent) continue;
        apply_bounding_shape(*w);
        gtk_widget_queue_draw(w->window);
    }
}

// Every destroyed window ends here, whether closed by the user, by a request or by
// destroy_all_windows. The state leaves the map, the label leaves the set that other threads
// check, and resources owned by the label are closed. The program hears of it last, so by then its
// handler finds the label free and requests to the window fail.
void on_destroy(GtkWidget*, gpointer data) {
    auto* h = static_cast<Handlers*>(data);
    auto core = h->core;
    auto it = core->windows.find(h->label);
    if (it != core->windows.end()) {
        // Others may still hold this state through a shared pointer, such as a running request or
        // the copy in destroy_all_windows. The nulls tell them that the widgets are gone.
        it->second->destroyed = true;
        it->second->view = nullptr;
        it->second->window = nullptr;
        core->windows.erase(it);
    }
    {
        // The set is read from other threads in request, so it has a lock; the map of windows is
        // used on the main loop alone and has none.
        std::lock_guard lock(core->labels_mutex);
        core->labels.erase(h->label);
    }
    if (core->resources) core->resources->close_owned_by(h->label);
    fire(h, WindowEvent{WindowEvent::Kind::destroyed, {}, {}});
}

// Returns a new settings object that the caller must unref. Pages may play media without a click
// first, and scripts may not open windows on their own.
WebKitSettings* make_settings(const WindowRecord& record) {
    WebKitSettings* s = webkit_settings_new();
    webkit_settings_set_enable_javascript(s, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(s, FALSE);
    // Here and on the next line the variable's presence counts, not its value: set to 0 or to
    // nothing, it still switches the feature on.
    webkit_settings_set_enable_developer_extras(s, std::getenv("MIRELOQUIN_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(s, std::getenv("MIRELOQUIN_CONSOLE") != nullptr);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(s, FALSE);
    (void)record;
    // The hub keeps running its timers while hidden: it is the program's always-running engine.
    WebKitFeatureList* features = webkit_settings_get_all_features();
    // The switches are found by walking WebKit's feature list and comparing identifiers. One that
    // the installed WebKit does not have simply never matches.
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* f = webkit_feature_list_get(features, i);
        std::string id = webkit_feature_get_identifier(f);
        if (id == "HiddenPageDOMTimerThrottling" || id == "HiddenPageDOMTimerThrottlingAutoIncreases" ||
            id == "HiddenPageCSSAnimationSuspension" || id == "DOMTimersThrottling")
            webkit_settings_set_feature_enabled(s, f, FALSE);
    }
    webkit_feature_list_unref(features);
    return s;
}

// Each window needs a manager of its own because the script is built for its label. It runs before
// any script of the page and in all frames, but the allow list limits it to addresses under
// PAGE_ORIGIN, so a frame from elsewhere does not get the interface. The caller must unref the
// result.
WebKitUserContentManager* make_content_manager(const std::string& label) {
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    const std::string source = page_interface_script(label);
    const std::string pattern = std::string(PAGE_ORIGIN) + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(ucm, script);
    webkit_user_script_unref(script);
    return ucm;
}

// The address of one of the program's pages, from its path with or without the leading '/'
// (page_path_of gives the path back).
std::string page_uri(std::string_view path) {
    // One leading slash is dropped, so "/a.html" and "a.html" give the same address, and an empty
    // path gives the origin followed by a slash. Whatever is passed in is appended as a path, so
    // the result starts with PAGE_ORIGIN.
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return std::string(PAGE_ORIGIN) + "/" + std::string(path);
}

// Gives a window that waits for its page that page; false when it has one already.
bool load_waiting_page(WindowState& w) {
    // A non-empty waiting_url is the sign that a window still waits. Showing, reloading and
    // releasing all come here, and whichever is first loads the page.
    if (!w.view || w.waiting_url.empty()) return false;
    const std::string url = std::move(w.waiting_url);
    // A moved-from string has no guaranteed content, so it is cleared outright, before the load
    // starts; a second caller then sees that nothing waits.
    w.waiting_url.clear();
    webkit_web_view_load_uri(w.view, url.c_str());
    return true;
}

// A window waiting for its page gets it when it is first shown, whatever shows it.
void on_show_waiting(GtkWidget*, gpointer data) {
    // The signal stays connected for the window's whole life; from the second show on, no address
    // waits and nothing happens.
    auto* h = static_cast<Handlers*>(data);
    auto w = h->core->find(h->label);
    if (w && load_waiting_page(*w))
        start_mark("window " + h->label +
                   (w->page_when_shown ? " first shown: its page now" : " shown before the first page loaded: its page now"));
}

// How long the other windows wait at most for the first page, should it never finish loading.
constexpr guint first_page_wait_ms = 20000;

// The view reports every later load here too, but first_page_pending is false after the first
// release, so those pass through. WebKit also reports a failed load as finished, so the others
// need not wait out the timer in that case.
void on_first_page_load(WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
    auto* core = static_cast<AppCore*>(data);
    if (ev != WEBKIT_LOAD_FINISHED || !core->first_page_pending) return;
    start_mark("first page loaded: the other pages now");
    core->release_waiting_pages();
}

// The timer is not cancelled when the first page loads in time; it then finds the flag cleared and
// does nothing. It runs once.
gboolean on_first_page_wait_over(gpointer data) {
    auto* core = static_cast<AppCore*>(data);
    if (core->first_page_pending) {
        start_mark("first page still loading: the other pages now");
        core->release_waiting_pages();
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void AppCore::release_waiting_pages() {
    // Cleared before the loop, so a window created from now on loads its page directly instead of
    // waiting for a release that has already happened. Windows that wait for their first show are
    // left waiting.
    first_page_pending = false;
    for (auto& [label, w] : windows)
        if (!w->page_when_shown) load_waiting_page(*w);
}

// For the main loop only, as the map has no lock. The shared pointer keeps the state alive after
// the window has left the map, so a holder must still check that its window pointer is not null.
std::shared_ptr<WindowState> AppCore::find(const std::string& label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

void AppCore::destroy_all_windows() {
    // Destroying a window runs on_destroy, which erases it from the map; looping over the map
    // itself would break the iterator. The copy also keeps the states alive, and the check skips
    // windows that a handler has destroyed in the meantime.
    auto copy = windows;
    for (auto& [label, w] : copy)
        if (w->window) gtk_widget_destroy(w->window);
}

// Runs on the main loop and refuses a bad label before anything is made. The order matters: the
// visual is chosen before the window is realized, the signals are connected before events can
// come, the window enters the map before its page can load, and it is shown last.
Result<Window> AppCore::create_window_main(const WindowRecord& record, PageLoad load) {
    if (record.label.empty()) return fail("a window needs a label");
    if (windows.count(record.label)) return fail("a window with the label " + record.label + " already exists");
    auto self = shared_from_this();
    auto w = std::make_shared<WindowState>();
    // The state keeps its own copy of the record, which later requests update and which the size,
    // limit and transparency functions read.
    w->record = record;
    w->drag_drop_enabled = record.drag_drop_enabled;
    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    w->window = win;
    GtkWindow* gw = GTK_WINDOW(win);
    gtk_window_set_title(gw, record.title.c_str());
    gtk_window_set_decorated(gw, record.decorations);
    gtk_window_set_resizable(gw, record.resizable);
    gtk_window_set_skip_taskbar_hint(gw, record.skip_taskbar);
    gtk_window_set_skip_pager_hint(gw, record.skip_taskbar);
    gtk_window_set_keep_above(gw, record.always_on_top);
    gtk_window_set_keep_below(gw, record.always_on_bottom);
    gtk_window_set_accept_focus(gw, record.focusable);
    gtk_window_set_focus_on_map(gw, record.focus);
    gtk_window_set_deletable(gw, record.closable);
    if (record.visible_on_all_workspaces) gtk_window_stick(gw);
    if (!config.icon_files.entries().empty()) {
        // The largest PNG among the icons is the window icon.
        for (auto it = config.icon_files.entries().rbegin(); it != config.icon_files.entries().rend(); ++it) {
            // The entries are walked from the last to the first, and the first PNG that can be
            // decoded wins. The length test keeps a short name from making the subtraction wrap
            // around.
            if (it->key.size() < 4 || it->key.substr(it->key.size() - 4) != ".png") continue;
            auto bytes = config.icon_files.get(it->key);
            if (!bytes) continue;
            // The stream borrows the bytes without copying them, so it must be finished with while
            // bytes is still in scope.
            GInputStream* in = g_memory_input_stream_new_from_data(bytes->data(), static_cast<gssize>(bytes->size()), nullptr);
            GdkPixbuf* pix = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
            g_object_unref(in);
            // An image that cannot be decoded gives null, and the loop goes on to the next.
            if (pix) {
                gtk_window_set_icon(gw, pix);
                g_object_unref(pix);
                break;
            }
        }
    }
    // Has to come before the realize further down, after which the visual can no longer be
    // changed.
    set_transparent(*w, record.transparent);
    // All windows share one connection to the screen's signal; a second would make every change be
    // handled twice.
    if (!composited_watched) {
        composited_watched = true;
        g_signal_connect(gtk_widget_get_screen(win), "composited-changed", G_CALLBACK(on_composited_changed), this);
    }

    WebKitSettings* settings = make_settings(record);
    WebKitUserContentManager* ucm = make_content_manager(record.label);
    WebKitWebView* view;
    // The first view gets the web context directly; later ones take context and process from the
    // view they are related to, and therefore name no context themselves.
    if (first_view) {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first_view, "settings", settings,
                                            "user-content-manager", ucm, nullptr));
    } else {
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                            "user-content-manager", ucm, nullptr));
        first_view = view;
        g_object_ref(first_view);  // later views stay related to it even if its window goes
    }
    // The view holds its own references to both objects, so the ones made here are given up.
    g_object_unref(settings);
    g_object_unref(ucm);
    w->view = view;
    set_transparent(*w, record.transparent);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));

    // Tied to the window through its object data and deleted with it, so the signals connected
    // below can share the one pointer.
    auto* handlers = new Handlers{self, record.label};
    g_object_set_data_full(G_OBJECT(win), "mireloquin-handlers", handlers,
                           [](gpointer p) { delete static_cast<Handlers*>(p); });
    g_signal_connect(win, "delete-event", G_CALLBACK(on_delete), handlers);
    g_signal_connect(win, "configure-event", G_CALLBACK(on_configure), handlers);
    g_signal_connect(win, "focus-in-event", G_CALLBACK(on_focus_in), handlers);
    g_signal_connect(win, "focus-out-event", G_CALLBACK(on_focus_out), handlers);
    g_signal_connect(win, "realize", G_CALLBACK(on_realize), handlers);
    g_signal_connect(win, "destroy", G_CALLBACK(on_destroy), handlers);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), nullptr);
    if (start_tracing()) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed_traced), handlers);
    // The drag handlers get the bare state without a reference; it must stay in the map for as
    // long as the view can receive events.
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), w.get());
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), w.get());
    console_capture_view(view, record.label);

    int width = static_cast<int>(std::lround(record.width));
    int height = static_cast<int>(std::lround(record.height));
    gtk_window_set_default_size(gw, width, height);
    // Needs the widget's resizable setting and the record to agree, as they do here; a fixed-size
    // window gets its size from this call.
    apply_size(*w, width, height);
    apply_size_limits(*w);
    // Both coordinates are needed; with one missing, the position is ignored and center decides. A
    // full position wins over center.
    if (record.x && record.y) gtk_window_move(gw, static_cast<int>(*record.x), static_cast<int>(*record.y));
    else if (record.center) gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    if (record.maximized) gtk_window_maximize(gw);
    if (record.fullscreen) gtk_window_fullscreen(gw);
    // Shown inside a window that is still hidden, so showing the window later is enough to make
    // the page appear.
    gtk_widget_show(GTK_WIDGET(view));
    // Realizing now gives even a hidden window its GdkWindow, so shapes can be set and native_id
    // answered before the first show.
    gtk_widget_realize(win);

    windows[record.label] = w;
    {
        // This set repeats the map's labels for other threads, which may not read the map itself.
        std::lock_guard lock(labels_mutex);
        labels.insert(record.label);
    }
    const std::string page = page_uri(record.url);
    // Waiting for the show makes sense just for a window that starts hidden; for a visible record
    // the option is ignored.
    w->page_when_shown = load == PageLoad::when_shown && !record.visible;
    if (w->page_when_shown || (first_page_pending && record.label != config.first_page)) {
        // The first page has the web process's one main thread to itself until it has loaded; a
        // window made to wait for its show waits past that too.
        w->waiting_url = page;
        // Connected before the show at the end, so a window with a visible record gets its page at
        // once even while the first page is still loading. A hidden one waits for its show, for a
        // release or for a reload.
        g_signal_connect(win, "show", G_CALLBACK(on_show_waiting), handlers);
    } else {
        // With the flag still set, this branch is reached by the first page alone. It starts both
        // ways out of the wait: its load finishing, or the time limit.
        if (first_page_pending) {
            g_signal_connect(view, "load-changed", G_CALLBACK(on_first_page_load), this);
            g_timeout_add(first_page_wait_ms, on_first_page_wait_over, this);
        }
        webkit_web_view_load_uri(view, page.c_str());
    }
    if (record.visible) gtk_widget_show(win);
    return Window(self, record.label);
}

// ---- Window requests and queries ---------------------------------------------------------------

namespace {

using Action = std::function<Status(AppCore&, WindowState&)>;

// On the main loop the action runs at once and its own status comes back. From another thread the
// answer says only that the label existed and the action was posted: a set_size with width 0 fails
// on the main loop but reports success from elsewhere. Calls posted earlier may not have run yet
// when this returns.
Status request(const std::shared_ptr<AppCore>& core, const std::string& label, Action action) {
    if (!core) return fail(not_found);
    if (core->on_main()) {
        // The local shared pointer keeps the state alive through the action, which may destroy the
        // window and so remove it from the map.
        auto w = core->find(label);
        if (!w || !w->window) return fail(not_found);
        return action(*core, *w);
    }
    {
        // A quick check that needs no trip to the main loop; the lock is let go before posting.
        std::lock_guard lock(core->labels_mutex);
        if (!core->labels.count(label)) return fail(not_found);
    }
    // The window can go between the check and this run, so it is looked up again by label; if it
    // has gone, the action is dropped silently.
    core->post([core, label, action = std::move(action)] {
        auto w = core->find(label);
        if (w && w->window) action(*core, *w);
    });
    return {};
}

// The reading counterpart of request: the function goes through core->query, and the window is
// looked up when it runs, not when the caller asks. The result is either the value or the
// not_found error.
template <class T>
Result<T> ask(const std::shared_ptr<AppCore>& core, const std::string& label, std::function<Result<T>(WindowState&)> fn) {
    if (!core) return fail(not_found);
    return core->query<T>([core, label, fn = std::move(fn)]() -> Result<T> {
        auto w = core->find(label);
        if (!w || !w->window) return fail(not_found);
        return fn(*w);
    });
}

GtkWindow* gw(WindowState& w) { return GTK_WINDOW(w.window); }

// Reads the state the window manager has set on the GdkWindow; a window that is not realized
// counts as not minimized.
bool iconified(WindowState& w) {
    GdkWindow* g = gtk_widget_get_window(w.window);
    return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ICONIFIED);
}

// After the unmap of a window the manager held, the window stays in the manager's frame until
// the manager has let it go; mapped there as unmanaged, it would be left unmapped by the move
// back to the root. So an unmanaged window is shown only once it is a child of the root again.
bool held_by_manager(GdkWindow* g) {
    // Reparenting into a frame is an X11 matter; elsewhere, or without a GdkWindow, nothing can
    // hold the window.
    if (!g || !GDK_IS_X11_WINDOW(g)) return false;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // If the X server cannot answer, the window counts as not held, so that it is shown rather
    // than kept waiting.
    if (!XQueryTree(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g), &root, &parent, &children, &count)) return false;
    // Xlib allocates the list of children, which is not needed here but must be freed; it is null
    // for a window without any.
    if (children) XFree(children);
    return parent != root;
}

// The one step that really puts a window on screen for show_window, called at once or from
// on_release_tick once the wait is over.
void map_window(WindowState& w, bool take_focus) {
    GdkWindow* g = gtk_widget_get_window(w.window);
    if (w.unmanaged && g && GDK_IS_X11_WINDOW(g)) {
        // What the manager said of its frame no longer holds; read as the window's own, it would
        // shift every outer position.
        XDeleteProperty(GDK_WINDOW_XDISPLAY(g), GDK_WINDOW_XID(g),
                        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(g), "_NET_FRAME_EXTENTS"));
    }
    // GTK keeps this hint from one show to the next, so it is set each time; otherwise an inactive
    // show would inherit the focus of the one before.
    gtk_window_set_focus_on_map(gw(w), take_focus);
    gtk_widget_show(w.window);
    // Showing does nothing to a window that is already visible but minimized, so it is restored
    // separately.
    if (iconified(w)) gtk_window_deiconify(gw(w));
    if (take_focus) gtk_window_present(gw(w));
    apply_input_shape(w);
}

// One wait for the manager's release. It is created in show_window, and the timer tick that ends
// the wait deletes it. The weak pointer lets the window go while the timer runs. Ticks are 20 ms
// apart, and at the 50th, after about 1000 ms, the window is shown even if still held.
struct Release {
    std::weak_ptr<WindowState> window;
    int ticks = 0;
};

gboolean on_release_tick(gpointer data) {
    auto* r = static_cast<Release*>(data);
    auto w = r->window.lock();
    // The wait also ends without a show when show_when_released has been cleared, as hide and
    // set_unmanaged do.
    if (!w || !w->window || !w->show_when_released) {
        delete r;
        return G_SOURCE_REMOVE;
    }
    // A manager that never lets go (or has gone) gets a second; the window is shown all the same.
    if (held_by_manager(gtk_widget_get_window(w->window)) && ++r->ticks < 50) return G_SOURCE_CONTINUE;
    // Cleared before mapping, so the window no longer counts as waiting. The focus is not asked
    // for, since no manager would grant it to an unmanaged window.
    w->show_when_released = false;
    map_window(*w, false);
    delete r;
    return G_SOURCE_REMOVE;
}

// Shows the window now, or leaves it to a timer while the manager still holds it. With the
// record's focus flag false, the first show(), as long as focus_on_first_show is set, leaves the
// focus alone and the second takes it.
void show_window(AppCore& core, WindowState& w, bool activate) {
    // A window's first show follows its record's focus flag; later shows follow the request.
    bool take_focus = activate && (w.focus_on_first_show ? w.record.focus : true);
    // Used up by any show, so an inactive one also counts as the first.
    w.focus_on_first_show = false;
    if (w.unmanaged) {
        // No manager gives it the focus; and it waits until the manager has let it go.
        if (held_by_manager(gtk_widget_get_window(w.window))) {
            // The flag is tested before it is set: a second show during the wait finds it set and
            // starts no second timer.
            if (!w.show_when_released) g_timeout_add(20, on_release_tick, new Release{core.find(w.record.label)});
            w.show_when_released = true;
            return;
        }
        take_focus = false;
    }
    map_window(w, take_focus);
}

}  // namespace

// Builds a Window method that hands its body to request. The arguments are captured by value
// because the body may run later, after the caller has returned; mutable lets it move from them.
// The body comes in as variadic arguments since commas inside it would otherwise split it.
#define WINDOW_REQUEST(name, ...)                                                                    \
    Status Window::name const {                                                                    \
        return request(core_, label_, [=](AppCore & core, WindowState & w) mutable -> Status __VA_ARGS__); \
    }

// Most setters below also write to the record, because queries such as is_resizable answer from it
// and the size functions read it. Sizes and positions marked logical are used as given, others
// divided by the scale: 800 physical pixels at scale 2 are 400. close sends a delete event and so
// passes through on_delete, where it can be refused; destroy goes straight to GTK. Setting a
// window unmanaged hides and shows it again, since the X server looks at that flag when mapping.
WINDOW_REQUEST(show(), { show_window(core, w, true); return {}; })
WINDOW_REQUEST(show_inactive(), { show_window(core, w, false); return {}; })
WINDOW_REQUEST(hide(), {
    (void)core;
    w.show_when_released = false;
    gtk_widget_hide(w.window);
    return {};
})
WINDOW_REQUEST(close(), {
    (void)core;
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    GdkWindow* g = gtk_widget_get_window(w.window);
    if (!g) { gtk_widget_destroy(w.window); return {}; }
    ev->any.window = GDK_WINDOW(g_object_ref(g));
    ev->any.send_event = TRUE;
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    return {};
})
WINDOW_REQUEST(destroy(), { (void)core; gtk_widget_destroy(w.window); return {}; })
WINDOW_REQUEST(minimize(), { (void)core; if (w.record.minimizable) gtk_window_iconify(gw(w)); return {}; })
WINDOW_REQUEST(minimize_inactive(), {
    (void)core;
    if (!gtk_widget_get_visible(w.window)) {
        // A hidden window has to be mapped before it can be minimized. This hint keeps that brief
        // mapping from taking the focus.
        gtk_window_set_focus_on_map(gw(w), FALSE);
        // This counts as the window's first show, so a later show() takes the focus whatever the
        // record says.
        w.focus_on_first_show = false;
        gtk_widget_show(w.window);
    }
    gtk_window_iconify(gw(w));
    return {};
})
WINDOW_REQUEST(unminimize(), { (void)core; gtk_window_deiconify(gw(w)); return {}; })
WINDOW_REQUEST(maximize(), { (void)core; if (w.record.maximizable) gtk_window_maximize(gw(w)); return {}; })
WINDOW_REQUEST(unmaximize(), { (void)core; gtk_window_unmaximize(gw(w)); return {}; })
WINDOW_REQUEST(toggle_maximize(), {
    (void)core;
    if (gtk_window_is_maximized(gw(w))) gtk_window_unmaximize(gw(w));
    else if (w.record.maximizable) gtk_window_maximize(gw(w));
    return {};
})
WINDOW_REQUEST(set_focus(), {
    (void)core;
    if (!gtk_widget_get_visible(w.window)) gtk_widget_show(w.window);
    gtk_window_present(gw(w));
    return {};
})
WINDOW_REQUEST(center(), {
    (void)core;
    GdkDisplay* d = gtk_widget_get_display(w.window);
    GdkWindow* g = gtk_widget_get_window(w.window);
    GdkMonitor* m = g ? gdk_display_get_monitor_at_window(d, g) : gdk_display_get_primary_monitor(d);
    if (!m) m = gdk_display_get_monitor(d, 0);
    if (!m) return fail("no monitor");
    GdkRectangle wa;
    gdk_monitor_get_workarea(m, &wa);
    int width = 0, height = 0;
    gtk_window_get_size(gw(w), &width, &height);
    gtk_window_move(gw(w), wa.x + (wa.width - width) / 2, wa.y + (wa.height - height) / 2);
    return {};
})
WINDOW_REQUEST(start_dragging(), {
    (void)core;
    GdkDisplay* d = gtk_widget_get_display(w.window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(gw(w), 1, x, y, GDK_CURRENT_TIME);
    return {};
})
WINDOW_REQUEST(set_fullscreen(bool on), {
    (void)core;
    if (on) gtk_window_fullscreen(gw(w));
    else gtk_window_unfullscreen(gw(w));
    return {};
})
WINDOW_REQUEST(set_ignore_cursor_events(bool ignore), { (void)core; w.ignore_cursor = ignore; apply_input_shape(w); return {}; })
WINDOW_REQUEST(set_input_region(std::optional<std::vector<Rect>> region), {
    (void)core;
    w.input_region = region;
    apply_input_shape(w);
    return {};
})
WINDOW_REQUEST(set_drawn_region(std::optional<std::vector<Rect>> region), {
    (void)core;
    if (w.drawn_region == region) return {};
    w.drawn_region = std::move(region);
    apply_bounding_shape(w);
    return {};
})
WINDOW_REQUEST(set_position(Position p), {
    (void)core;
    double scale = p.logical ? 1.0 : scale_of(w.window);
    gtk_window_move(gw(w), static_cast<int>(std::lround(p.x / scale)), static_cast<int>(std::lround(p.y / scale)));
    return {};
})
WINDOW_REQUEST(set_size(Size s), {
    (void)core;
    double scale = s.logical ? 1.0 : scale_of(w.window);
    if (s.width <= 0 || s.height <= 0) return fail("a window size must be positive");
    int width = static_cast<int>(std::lround(s.width / scale));
    int height = static_cast<int>(std::lround(s.height / scale));
    w.record.width = width;
    w.record.height = height;
    apply_size(w, width, height);
    return {};
})
WINDOW_REQUEST(set_min_size(std::optional<Size> s), {
    (void)core;
    double scale = !s || s->logical ? 1.0 : scale_of(w.window);
    w.record.min_width = s ? std::optional<double>(s->width / scale) : std::nullopt;
    w.record.min_height = s ? std::optional<double>(s->height / scale) : std::nullopt;
    apply_size_limits(w);
    return {};
})
WINDOW_REQUEST(set_max_size(std::optional<Size> s), {
    (void)core;
    double scale = !s || s->logical ? 1.0 : scale_of(w.window);
    w.record.max_width = s ? std::optional<double>(s->width / scale) : std::nullopt;
    w.record.max_height = s ? std::optional<double>(s->height / scale) : std::nullopt;
    apply_size_limits(w);
    return {};
})
WINDOW_REQUEST(set_title(std::string title), { (void)core; w.record.title = title; gtk_window_set_title(gw(w), title.c_str()); return {}; })
WINDOW_REQUEST(set_always_on_top(bool on), { (void)core; w.record.always_on_top = on; gtk_window_set_keep_above(gw(w), on); return {}; })
WINDOW_REQUEST(set_unmanaged(bool on), {
    if (w.unmanaged == on) return {};
    w.unmanaged = on;
    GdkWindow* g = gtk_widget_get_window(w.window);
    if (!g) return {};  // on_realize applies it
    // The attribute counts when the window is mapped: a shown window is mapped again.
    const bool shown = gtk_widget_get_visible(w.window) || w.show_when_released;
    w.show_when_released = false;
    if (gtk_widget_get_visible(w.window)) gtk_widget_hide(w.window);
    gdk_window_set_override_redirect(g, on);
    if (shown) show_window(core, w, false);
    return {};
})
WINDOW_REQUEST(set_always_on_bottom(bool on), { (void)core; w.record.always_on_bottom = on; gtk_window_set_keep_below(gw(w), on); return {}; })
WINDOW_REQUEST(set_skip_taskbar(bool skip), {
    (void)core;
    w.record.skip_taskbar = skip;
    gtk_window_set_skip_taskbar_hint(gw(w), skip);
    gtk_window_set_skip_pager_hint(gw(w), skip);
    return {};
})
WINDOW_REQUEST(set_decorations(bool on), { (void)core; w.record.decorations = on; gtk_window_set_decorated(gw(w), on); return {}; })
// X11 windows have no shadow or capture protection of their own; the request is kept so that
// queries answer what was asked.
WINDOW_REQUEST(set_shadow(bool on), { (void)core; w.record.shadow = on; return {}; })
WINDOW_REQUEST(set_content_protected(bool on), { (void)core; w.record.content_protected = on; return {}; })
WINDOW_REQUEST(set_resizable(bool on), {
    (void)core;
    w.record.resizable = on;
    gtk_window_set_resizable(gw(w), on);
    int width = 0, height = 0;
    gtk_window_get_size(gw(w), &width, &height);
    apply_size(w, width, height);
    return {};
})
WINDOW_REQUEST(set_maximizable(bool on), { (void)core; w.record.maximizable = on; return {}; })
WINDOW_REQUEST(set_minimizable(bool on), { (void)core; w.record.minimizable = on; return {}; })
WINDOW_REQUEST(set_closable(bool on), { (void)core; w.record.closable = on; gtk_window_set_deletable(gw(w), on); return {}; })
WINDOW_REQUEST(set_focusable(bool on), { (void)core; w.record.focusable = on; gtk_window_set_accept_focus(gw(w), on); return {}; })
WINDOW_REQUEST(set_visible_on_all_workspaces(bool on), {
    (void)core;
    w.record.visible_on_all_workspaces = on;
    if (on) gtk_window_stick(gw(w));
    else gtk_window_unstick(gw(w));
    return {};
})
WINDOW_REQUEST(set_drag_drop_enabled(bool on), { (void)core; w.drag_drop_enabled = on; w.record.drag_drop_enabled = on; return {}; })
WINDOW_REQUEST(set_transparent(bool on), {
    (void)core;
    w.record.transparent = on;
    framework::set_transparent(w, on);
    apply_bounding_shape(w);
    return {};
})
WINDOW_REQUEST(navigate(std::string url), {
    (void)core;
    w.waiting_url.clear();
    webkit_web_view_load_uri(w.view, page_uri(url).c_str());
    return {};
})
WINDOW_REQUEST(reload(), {
    (void)core;
    if (!load_waiting_page(w)) webkit_web_view_reload(w.view);
    return {};
})
WINDOW_REQUEST(eval(std::string script), {
    (void)core;
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
})

#undef WINDOW_REQUEST

Result<bool> Window::is_visible() const {
    // Tells whether the window has been shown, not whether it can be seen: a minimized one still
    // counts as visible, while one waiting for its release from the manager does not.
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return static_cast<bool>(gtk_widget_get_visible(w.window)); });
}
Result<bool> Window::is_focused() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return static_cast<bool>(gtk_window_is_active(gw(w))); });
}
Result<bool> Window::is_minimized() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return iconified(w); });
}
Result<bool> Window::is_maximized() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return static_cast<bool>(gtk_window_is_maximized(gw(w))); });
}
Result<bool> Window::is_fullscreen() const {
    // Read from the window's actual state and not the record, so a change made by the window
    // manager is noticed too.
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> {
        GdkWindow* g = gtk_widget_get_window(w.window);
        return g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN);
    });
}
Result<bool> Window::is_decorated() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return static_cast<bool>(gtk_window_get_decorated(gw(w))); });
}
Result<bool> Window::is_resizable() const {
    // This query and the next two return what was last asked for, as kept in the record; whether
    // the window manager follows it is not checked.
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return w.record.resizable; });
}
Result<bool> Window::is_focusable() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return w.record.focusable; });
}
Result<bool> Window::is_always_on_top() const {
    return ask<bool>(core_, label_, [](WindowState& w) -> Result<bool> { return w.record.always_on_top; });
}
Result<std::string> Window::title() const {
    return ask<std::string>(core_, label_, [](WindowState& w) -> Result<std::string> {
        const char* t = gtk_window_get_title(gw(w));
        return std::string(t ? t : "");
    });
}
Result<std::string> Window::url() const {
    // A window still waiting for its page has no address yet and gives an empty string.
    return ask<std::string>(core_, label_, [](WindowState& w) -> Result<std::string> {
        const char* u = webkit_web_view_get_uri(w.view);
        return std::string(u ? u : "");
    });
}
Result<PhysicalPosition> Window::outer_position() const {
    // The corner of the manager's frame, in physical pixels. A window that is not mapped has no
    // frame to measure, so GTK's remembered position is used. map_window deletes a stale frame
    // property so that this stays right for unmanaged windows.
    return ask<PhysicalPosition>(core_, label_, [](WindowState& w) -> Result<PhysicalPosition> {
        int scale = scale_of(w.window);
        GdkWindow* g = gtk_widget_get_window(w.window);
        if (g && gtk_widget_get_mapped(w.window)) {
            GdkRectangle r;
            gdk_window_get_frame_extents(g, &r);
            return PhysicalPosition{r.x * scale, r.y * scale};
        }
        int x = 0, y = 0;
        gtk_window_get_position(gw(w), &x, &y);
        return PhysicalPosition{x * scale, y * scale};
    });
}
Result<PhysicalPosition> Window::inner_position() const {
    // The corner of the contents inside the frame; for a window that is not mapped it falls back
    // to the same value as outer_position.
    return ask<PhysicalPosition>(core_, label_, [](WindowState& w) -> Result<PhysicalPosition> {
        int scale = scale_of(w.window);
        GdkWindow* g = gtk_widget_get_window(w.window);
        int x = 0, y = 0;
        if (g && gtk_widget_get_mapped(w.window)) gdk_window_get_origin(g, &x, &y);
        else gtk_window_get_position(gw(w), &x, &y);
        return PhysicalPosition{x * scale, y * scale};
    });
}
Result<PhysicalSize> Window::inner_size() const {
    // GTK's size leaves out the manager's frame: 400x300 at scale 2 gives 800x600.
    return ask<PhysicalSize>(core_, label_, [](WindowState& w) -> Result<PhysicalSize> {
        int scale = scale_of(w.window);
        int width = 0, height = 0;
        gtk_window_get_size(gw(w), &width, &height);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    });
}
Result<PhysicalSize> Window::outer_size() const {
    // Includes the manager's frame while the window is mapped; otherwise it equals inner_size.
    return ask<PhysicalSize>(core_, label_, [](WindowState& w) -> Result<PhysicalSize> {
        int scale = scale_of(w.window);
        GdkWindow* g = gtk_widget_get_window(w.window);
        if (g && gtk_widget_get_mapped(w.window)) {
            GdkRectangle r;
            gdk_window_get_frame_extents(g, &r);
            return PhysicalSize{static_cast<std::uint32_t>(r.width * scale), static_cast<std::uint32_t>(r.height * scale)};
        }
        int width = 0, height = 0;
        gtk_window_get_size(gw(w), &width, &height);
        return PhysicalSize{static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
    });
}
Result<double> Window::scale_factor() const {
    return ask<double>(core_, label_, [](WindowState& w) -> Result<double> { return static_cast<double>(scale_of(w.window)); });
}
Result<std::optional<Monitor>> Window::current_monitor() const {
    // With no GdkWindow or no monitor found, the result is a success holding an empty optional,
    // not an error.
    return ask<std::optional<Monitor>>(core_, label_, [](WindowState& w) -> Result<std::optional<Monitor>> {
        GdkDisplay* d = gtk_widget_get_display(w.window);
        GdkWindow* g = gtk_widget_get_window(w.window);
        GdkMonitor* m = g ? gdk_display_get_monitor_at_window(d, g) : nullptr;
        if (!m) return std::optional<Monitor>{};
        return std::optional<Monitor>(monitor_info(m));
    });
}
Result<unsigned long> Window::native_id() const {
    // The X11 window id, or 0 where the window is not realized or the display is not X11; callers
    // must test for 0.
    return ask<unsigned long>(core_, label_, [](WindowState& w) -> Result<unsigned long> {
        GdkWindow* g = gtk_widget_get_window(w.window);
        if (!g || !GDK_IS_X11_WINDOW(g)) return 0ul;
        return static_cast<unsigned long>(gdk_x11_window_get_xid(g));
    });
}

// ---- Monitors ------------------------------------------------------------------------------------

Result<std::vector<Monitor>> App::monitors() const {
    // A missing display is an error, whereas a display without monitors gives an empty list.
    return core_->query<std::vector<Monitor>>([]() -> Result<std::vector<Monitor>> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return fail("no display");
        std::vector<Monitor> out;
        for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) out.push_back(monitor_info(gdk_display_get_monitor(d, i)));
        return out;
    });
}

Result<std::optional<Monitor>> App::primary_monitor() const {
    return core_->query<std::optional<Monitor>>([]() -> Result<std::optional<Monitor>> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return fail("no display");
        GdkMonitor* m = gdk_display_get_primary_monitor(d);
        // A display may name no primary monitor; the first one then stands in, and the optional is
        // empty just when there are none at all.
        if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
        if (!m) return std::optional<Monitor>{};
        return std::optional<Monitor>(monitor_info(m));
    });
}

Result<std::optional<Monitor>> App::monitor_at(PhysicalPosition point) const {
    // Monitors are tried in GDK's order and the first that contains the point wins; a point in a
    // gap between them gives an empty optional.
    return core_->query<std::optional<Monitor>>([point]() -> Result<std::optional<Monitor>> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return fail("no display");
        for (int i = 0; i < gdk_display_get_n_monitors(d); ++i) {
            Monitor m = monitor_info(gdk_display_get_monitor(d, i));
            // Left and top edges belong to the monitor, right and bottom ones do not: at position
            // 0 and width 1920, x 1919 is inside and 1920 is the neighbour's. The sizes are cast
            // to int because unsigned arithmetic would spoil the comparison for monitors at
            // negative positions.
            if (point.x >= m.position.x && point.y >= m.position.y &&
                point.x < m.position.x + static_cast<int>(m.size.width) &&
                point.y < m.position.y + static_cast<int>(m.size.height))
                return std::optional<Monitor>(m);
        }
        return std::optional<Monitor>{};
    });
}

Result<SeeThrough> App::see_through() const {
    // Reports the two facts that apply_bounding_shape weighs: whether a compositor blends windows,
    // and whether windows can be cut to a shape where none does. With both false, a transparent
    // window can be neither blended nor cut.
    return core_->query<SeeThrough>([]() -> Result<SeeThrough> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return fail("no display");
        return SeeThrough{static_cast<bool>(gdk_screen_is_composited(gdk_display_get_default_screen(d))),
                          static_cast<bool>(gdk_display_supports_shapes(d))};
    });
}

Result<PhysicalPosition> App::cursor_position() const {
    return core_->query<PhysicalPosition>([]() -> Result<PhysicalPosition> {
        GdkDisplay* d = gdk_display_get_default();
        // Checked before the seat and its pointer are asked for, as both belong to a display.
        if (!d) return fail("no display");
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(d));
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return PhysicalPosition{x, y};
    });
}

}  // namespace framework

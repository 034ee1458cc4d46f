// The app's own scheme: GET serves the asset table, POST to reserved paths carries commands,
// events and the page interface's framework calls. Calls run only for requests whose Origin is
// the app's and whose web view shows the app's origin, so no other page can reach native code.
#include <libsoup/soup.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "framework/gtk/core.h"
#include "platform/text.h"
#include "framework/gtk/page_resources.h"
#include "framework/start_trace.h"

namespace framework {
namespace {

// The body is gathered in memory, so this caps what one call can hold: 512 MiB. A body of exactly
// this size passes, one byte more is answered with 413.
constexpr std::size_t max_body = std::size_t(512) << 20;
constexpr std::string_view invoke_prefix = "/__app/invoke/";
constexpr std::string_view emit_path = "/__app/emit";
constexpr std::string_view call_prefix = "/__app/call/";

// One pass, so an escape that yields a percent sign is not decoded again: "%2541" gives "%41". For
// "%41" the two digits make 4 * 16 + 1 = 65, the letter A. A plus sign stays a plus sign.
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must exist and be hex; otherwise the percent sign is copied as it stands.
        // "%4" at the end of the text and "%zz" therefore come through unchanged instead of
        // failing.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Takes over the caller's reference to body and drops it at the end, so a caller that keeps the
// bytes must pass an extra reference. The stream and response are released here too, as the
// request holds what it needs once finished. A request must be finished just once.
void finish(WebKitURISchemeRequest* req, int status, std::string_view content_type, GBytes* body,
            const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(status), nullptr);
    std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(resp, type.c_str());
    // The page reads Content-Type only from the header list, not from the content type alone.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    for (auto& [k, v] : extra) soup_message_headers_append(headers, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void finish_text(WebKitURISchemeRequest* req, int status, const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    finish(req, status, "text/plain; charset=utf-8", g_bytes_new(text.data(), text.size()), extra);
}

// The x-app-reply header tells the page how to read the answer: "json" to parse, "bytes" to take
// as they are, "failure" for an error text, which also has status 400. JsonText holds JSON that is
// already written, so it goes out without another dump.
void finish_reply(WebKitURISchemeRequest* req, Reply reply) {
    if (auto* value = std::get_if<nlohmann::json>(&reply)) {
        // With the default handler, dump throws on a string that is not valid UTF-8. Replacing the
        // bad bytes lets the rest of the answer still reach the page.
        std::string text = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        finish(req, 200, "application/json", g_bytes_new(text.data(), text.size()), {{"x-app-reply", "json"}});
    } else if (auto* bytes = std::get_if<Bytes>(&reply)) {
        finish(req, 200, "application/octet-stream", g_bytes_new(bytes->data(), bytes->size()), {{"x-app-reply", "bytes"}});
    } else if (auto* written = std::get_if<JsonText>(&reply)) {
        finish(req, 200, "application/json", g_bytes_new(written->text.data(), written->text.size()),
               {{"x-app-reply", "json"}});
    } else {
        finish_text(req, 400, std::get<Failure>(reply).text, {{"x-app-reply", "failure"}});
    }
}

// Everything one POST needs while its body is read in steps. It owns one reference to the request
// and one to the stream, and it passes from step to step in a unique_ptr, so whichever step ends
// the call also releases both.
struct PendingCall {
    std::shared_ptr<AppCore> core;
    WebKitURISchemeRequest* request;
    std::string path;
    std::string label;
    bool raw = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    GInputStream* stream = nullptr;
    ~PendingCall() {
        if (stream) g_object_unref(stream);
        g_object_unref(request);
    }
};

// A responder whose answer finishes the request on the main loop, whichever thread answers.
Responder responder_for(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* req) {
    // This reference belongs to the guard, not to the PendingCall, which goes when run_call
    // returns. A command can thus keep a copy of the responder and answer later; the request is
    // released once the last copy and any posted answer are gone.
    g_object_ref(req);
    auto guard = std::shared_ptr<WebKitURISchemeRequest>(req, [](WebKitURISchemeRequest* r) {
        g_object_unref(r);
    });
    return Responder([core, guard](Reply reply) {
        auto finish_now = [guard, reply = std::move(reply)]() mutable { finish_reply(guard.get(), std::move(reply)); };
        // On the main thread the request is finished at once. From another thread the answer waits
        // for the main loop, and the closure's guard keeps the request alive until then.
        if (core->on_main()) finish_now();
        else core->post(std::move(finish_now));
    });
}

// Finds the window by comparing view pointers. The caller's label thus comes from the core's own
// table and not from anything the page sent, so a page cannot pass as another window. A view that
// is not in the table gives nothing, and on_request refuses its call.
std::optional<std::string> label_of_view(AppCore& core, WebKitWebView* view) {
    for (auto& [label, w] : core.windows)
        if (w->view == view) return label;
    return std::nullopt;
}

// Letters, digits and - / : _ are accepted, and an empty name is refused. Reading each character
// as unsigned char matters: std::isalnum is undefined for negative values, which bytes above 127
// can be in a plain char.
bool valid_event_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_')) return false;
    return true;
}

// Declared ahead because read_more hands over to it at the end of the body, while its definition
// needs framework_call further down.
void run_call(std::unique_ptr<PendingCall> call);

// Reads the body in chunks of up to 64 KiB without blocking the main loop. Each completed read
// appends its chunk and starts the next; an empty chunk means the end and leads to run_call.
// Between reads the call travels as a raw pointer and the callback takes ownership again first, so
// each early return there frees it.
void read_more(std::unique_ptr<PendingCall> call) {
    // Taken out before the call is released below: the order in which arguments are evaluated is
    // not fixed, and call->stream after call.release() would read through a null pointer.
    GInputStream* stream = call->stream;
    g_input_stream_read_bytes_async(
        stream, 65536, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
            GError* error = nullptr;
            GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
            if (!chunk) {
                finish_text(call->request, 400, std::string("the request body could not be read: ") + (error ? error->message : ""),
                            {{"x-app-reply", "failure"}});
                if (error) g_error_free(error);
                return;
            }
            gsize n = 0;
            auto* p = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &n));
            // Zero bytes without an error is how the stream reports its end, so the body is now
            // complete.
            if (n == 0) {
                g_bytes_unref(chunk);
                run_call(std::move(call));
                return;
            }
            // Checked before the chunk is added, so the stored body never passes the cap. With 10
            // bytes of room left, a chunk of 11 ends the call, and the rest of the body is not
            // read.
            if (call->body.size() + n > max_body) {
                g_bytes_unref(chunk);
                finish_text(call->request, 413, "the request body is too large", {{"x-app-reply", "failure"}});
                return;
            }
            call->body.insert(call->body.end(), p, p + n);
            g_bytes_unref(chunk);
            read_more(std::move(call));
        },
        call.release());
}

nlohmann::json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
// No monitor becomes JSON null, which is a successful answer. The page can tell it from a failed
// query, which arrives as a failure text.
nlohmann::json monitor_json(const std::optional<Monitor>& m) {
    if (!m) return nullptr;
    return {{"name", m->name},
            {"position", position_json(m->position)},
            {"size", size_json(m->size)},
            {"workArea", {{"position", {{"x", m->work_area.x}, {"y", m->work_area.y}}},
                          {"size", {{"width", m->work_area.width}, {"height", m->work_area.height}}}}},
            {"scaleFactor", m->scale_factor}};
}

// Turns a Result into the one answer its call gets: the error text, or the value passed through
// to_json. The converter runs on success only.
template <class T, class F>
void answer(const Responder& r, const Result<T>& result, F to_json) {
    if (!result) r.fail(result.error());
    else r.ok(to_json(result.value()));
}

// An operation with nothing to return answers null on success, so the page still gets a reply to
// wait for.
void answer_status(const Responder& r, const Status& s) {
    if (!s) r.fail(s.error());
    else r.ok(nullptr);
}

// Strict about type: a missing key, the number 1 and the text "true" all count as false. args must
// be a JSON object, which run_call sees to.
bool get_bool(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

// A missing key or a value that is not a number gives 0 and no error, so a position sent with only
// x = 40 is read as 40, 0.
double get_number(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The framework calls the pages are granted; anything else is refused by name.
void framework_call(const std::shared_ptr<AppCore>& core, const std::string& op, const std::string& caller,
                    const nlohmann::json& args, const Responder& r) {
    App app(core);
    // Window operations act on the calling window unless the arguments name another by a string
    // label. A label of any other type is ignored. The caller itself stays unchanged, as shortcuts
    // and page resources are recorded under it.
    std::string target = caller;
    if (auto it = args.find("label"); it != args.end() && it->is_string()) target = it->get<std::string>();
    Window w(core, target);

    // From here the operations are tested by exact name, and a branch that matches answers and
    // returns, so one call is answered by one branch. A new operation must keep to that and stand
    // before the final refusal.
    if (op == "app.version") return r.ok(core->config.info.version);
    if (op == "app.name") return r.ok(core->config.info.product_name);
    if (op == "app.identifier") return r.ok(core->config.info.identifier);
    if (op == "app.framework_version") return r.ok(std::string(MIRELOQUIN_FRAMEWORK_VERSION));
    if (op == "app.bundle_type") return r.ok(nullptr);

    if (op == "window.all") {
        nlohmann::json labels = nlohmann::json::array();
        for (auto& win : app.windows()) labels.push_back(win.label());
        return r.ok(labels);
    }
    if (op == "window.show") return answer_status(r, w.show());
    if (op == "window.hide") return answer_status(r, w.hide());
    if (op == "window.close") return answer_status(r, w.close());
    if (op == "window.minimize") return answer_status(r, w.minimize());
    if (op == "window.unminimize") return answer_status(r, w.unminimize());
    if (op == "window.set_focus") return answer_status(r, w.set_focus());
    if (op == "window.toggle_maximize" || op == "window.internal_toggle_maximize")
        return answer_status(r, w.toggle_maximize());
    if (op == "window.start_dragging") return answer_status(r, w.start_dragging());
    if (op == "window.set_fullscreen") return answer_status(r, w.set_fullscreen(get_bool(args, "value")));
    if (op == "window.set_ignore_cursor_events") return answer_status(r, w.set_ignore_cursor_events(get_bool(args, "value")));
    // A missing "logical" flag reads as false, and missing coordinates as 0; nothing here rejects
    // an incomplete position. The size below is read the same way.
    if (op == "window.set_position")
        return answer_status(r, w.set_position(Position{get_bool(args, "logical"), get_number(args, "x"), get_number(args, "y")}));
    if (op == "window.set_size")
        return answer_status(r, w.set_size(Size{get_bool(args, "logical"), get_number(args, "width"), get_number(args, "height")}));
    if (op == "window.outer_position") return answer(r, w.outer_position(), position_json);
    if (op == "window.inner_position") return answer(r, w.inner_position(), position_json);
    if (op == "window.outer_size") return answer(r, w.outer_size(), size_json);
    if (op == "window.inner_size") return answer(r, w.inner_size(), size_json);
    if (op == "window.scale_factor") return answer(r, w.scale_factor(), [](double v) { return nlohmann::json(v); });
    auto flag = [](bool v) { return nlohmann::json(v); };
    if (op == "window.is_visible") return answer(r, w.is_visible(), flag);
    if (op == "window.is_focused") return answer(r, w.is_focused(), flag);
    if (op == "window.is_fullscreen") return answer(r, w.is_fullscreen(), flag);
    if (op == "window.is_maximized") return answer(r, w.is_maximized(), flag);
    if (op == "window.is_minimized") return answer(r, w.is_minimized(), flag);
    if (op == "window.is_decorated") return answer(r, w.is_decorated(), flag);
    if (op == "window.is_resizable") return answer(r, w.is_resizable(), flag);
    if (op == "window.is_always_on_top") return answer(r, w.is_always_on_top(), flag);
    if (op == "window.title") return answer(r, w.title(), [](const std::string& t) { return nlohmann::json(t); });
    // The theme is read from the process-wide GTK settings, so the answer is the same whichever
    // window the label names. Without settings dark keeps its initial FALSE and the answer is
    // "light".
    if (op == "window.theme") {
        GtkSettings* s = gtk_settings_get_default();
        gboolean dark = FALSE;
        if (s) g_object_get(s, "gtk-application-prefer-dark-theme", &dark, nullptr);
        return r.ok(dark ? "dark" : "light");
    }
    if (op == "window.current_monitor") return answer(r, w.current_monitor(), monitor_json);
    if (op == "window.primary_monitor") return answer(r, app.primary_monitor(), monitor_json);
    if (op == "window.available_monitors") {
        return answer(r, app.monitors(), [](const std::vector<Monitor>& ms) {
            nlohmann::json out = nlohmann::json::array();
            for (auto& m : ms) out.push_back(monitor_json(m));
            return out;
        });
    }
    if (op == "window.monitor_from_point") {
        // The casts drop the fraction towards zero, so x = 10.9 asks about pixel 10 and x = -0.5
        // about pixel 0.
        PhysicalPosition p{static_cast<int>(get_number(args, "x")), static_cast<int>(get_number(args, "y"))};
        return answer(r, app.monitor_at(p), monitor_json);
    }
    if (op == "window.cursor_position") return answer(r, app.cursor_position(), position_json);
    if (op == "webview.all") {
        nlohmann::json labels = nlohmann::json::array();
        for (auto& win : app.windows()) labels.push_back(win.label());
        return r.ok(labels);
    }
    // The window's inner position is asked for only to learn whether the query succeeds. A failure
    // is passed on; on success the value is dropped and the page always gets 0, 0.
    if (op == "webview.position") return answer(r, w.inner_position(), [](PhysicalPosition) { return position_json({0, 0}); });
    if (op == "webview.size") return answer(r, w.inner_size(), size_json);
    if (op == "webview.internal_toggle_devtools") {
        // The call answers null even when the window, its view or the inspector is missing, so the
        // page cannot tell from the reply whether anything opened.
        auto state = core->find(target);
        if (state && state->view) {
            WebKitWebInspector* inspector = webkit_web_view_get_inspector(state->view);
            if (inspector) webkit_web_inspector_show(inspector);
        }
        return r.ok(nullptr);
    }

    if (op == "global_shortcut.register" || op == "global_shortcut.unregister" || op == "global_shortcut.is_registered") {
        auto it = args.find("shortcut");
        if (it == args.end() || !it->is_string()) return r.fail("a shortcut text is required");
        // The text is parsed before the three operations part, so a malformed shortcut fails alike
        // for all of them. Later steps use s.text() and not the page's own spelling, both as the
        // key in page_shortcuts and in the reply.
        auto parsed = parse_shortcut(it->get<std::string>());
        if (!parsed) return r.fail(parsed.error());
        const Shortcut& s = parsed.value();
        if (op == "global_shortcut.is_registered") return r.ok(app.is_shortcut_registered(s));
        if (op == "global_shortcut.register") {
            // The test covers the whole app, not just the caller: a shortcut that another window
            // has registered is refused here too.
            if (app.is_shortcut_registered(s)) return r.fail("Shortcut " + s.text() + " is already registered");
            auto st = app.register_shortcut(s);
            if (!st) return r.fail(st.error());
            // Recorded only after the registration succeeded, and under the calling window even if
            // the arguments carried another label.
            core->page_shortcuts[s.text()].insert(caller);
            return r.ok(s.text());
        }
        core->page_shortcuts.erase(s.text());
        auto st = app.unregister_shortcut(s);
        if (!st) return r.fail(st.error());
        return r.ok(s.text());
    }
    // PageResources answers the call itself when it returns true, so a second answer must not
    // follow. False means the operation belongs to nobody, and it is refused by name.
    if (core->resources && core->resources->call(core, op, caller, args, r)) return;
    r.fail(op + " not allowed");
}

// Runs a call whose body is complete, choosing by path between an app command, an event and a
// framework call. The PendingCall ends with this function, while the responder has its own hold on
// the request, so a handler may answer after the return.
void run_call(std::unique_ptr<PendingCall> call) {
    auto core = call->core;
    Responder responder = responder_for(core, call->request);
    // A reference into the call is enough, because the call lives to the end of the function and
    // only its headers and body are moved out.
    const std::string& path = call->path;
    // An empty body counts as an empty object, so calls without arguments need not send "{}".
    // Parsing is told not to throw; on bad JSON the failure is answered here, and the caller must
    // just return.
    auto parse_args = [&](nlohmann::json& out) -> bool {
        if (call->body.empty()) {
            out = nlohmann::json::object();
            return true;
        }
        out = nlohmann::json::parse(call->body.begin(), call->body.end(), nullptr, false);
        if (out.is_discarded()) {
            responder.fail("the call's arguments are not JSON");
            return false;
        }
        return true;
    };

    // rfind with position 0 tests only the start of the path. What follows the prefix is the
    // command's name: "/__app/invoke/save%20file" runs "save file".
    if (path.rfind(invoke_prefix, 0) == 0) {
        CommandCall c;
        c.name = percent_decode(std::string_view(path).substr(invoke_prefix.size()));
        c.label = call->label;
        c.raw = call->raw;
        c.headers = std::move(call->headers);
        // A raw body is moved to the command as bytes and payload is left alone; otherwise payload
        // gets the parsed JSON and body stays empty. The command can tell which by c.raw.
        if (c.raw) {
            c.body = std::move(call->body);
        } else if (!parse_args(c.payload)) {
            return;
        }
        if (!core->on_command) return responder.fail("Command " + c.name + " not found");
        // This code is reached from GLib and WebKit callbacks, and a C++ exception must not unwind
        // through those C frames. It becomes a failure text that the page receives.
        try {
            core->on_command(std::move(c), responder);
        } catch (...) {
            responder.fail(exception_text(std::current_exception()));
        }
        return;
    }

    nlohmann::json args;
    if (call->raw) return responder.fail("this call takes JSON arguments");
    if (!parse_args(args)) return;
    // The lookups below need an object; args.value, for one, throws on other types. A body such as
    // [1,2] is therefore treated as if no arguments were sent.
    if (!args.is_object()) args = nlohmann::json::object();

    if (path == emit_path) {
        auto ev = args.find("event");
        if (ev == args.end() || !ev->is_string() || !valid_event_name(ev->get<std::string>()))
            return responder.fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        std::string name = ev->get<std::string>();
        // An event sent without a payload carries JSON null.
        nlohmann::json payload = args.value("payload", nlohmann::json());
        auto target = args.find("target");
        // A string target limits the event to that window, and an unknown label is reported before
        // anything is delivered. A target that is missing or of another type counts as none, and
        // deliver then gets a null pointer in place of a label.
        if (target != args.end() && target->is_string()) {
            std::string label = target->get<std::string>();
            if (!core->find(label)) return responder.fail("no window with the label " + label);
            core->deliver(name, payload, &label, call->label);
        } else {
            core->deliver(name, payload, nullptr, call->label);
        }
        return responder.ok(nullptr);
    }
    if (path.rfind(call_prefix, 0) == 0) {
        std::string op = percent_decode(std::string_view(path).substr(call_prefix.size()));
        try {
            framework_call(core, op, call->label, args, responder);
        } catch (...) {
            responder.fail(exception_text(std::current_exception()));
        }
        return;
    }
    responder.fail("unknown call");
}

// One asset request in the start trace: when it came, how long it waited for the pool, how long
// brotli took, how long the answer waited for the main loop, and its time in the handler in all.
void trace_asset(WebKitURISchemeRequest* req, const std::string& key, double asked, double queue, double decode, double hop) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    auto page = page_uri ? page_path_of(page_uri) : std::nullopt;
    char line[1024];
    std::snprintf(line, sizeof line, "asset %s page=%s queue=%.3f decode=%.3f hop=%.3f handler=%.3f", key.c_str(),
                  page ? page->c_str() : "-", queue, decode, hop, trace_now_ms() - asked);
    start_mark_at(asked, line);
}

// Entries this small decode in well under a millisecond: on the scheme's own thread, with no
// pool hop there and no main-loop hop back. Larger ones (sounds, skins) decode on the pool.
constexpr std::size_t inline_decode_limit = std::size_t(256) << 10;
// Decoded assets kept for the next request of any window, up to this much in all.
constexpr std::size_t kept_assets_limit = std::size_t(8) << 20;

// Once no page has asked for an asset this long, the kept ones are let go and malloc gives the
// freed memory back: the start-up pages have all they need by then, and a page made later
// decodes its few files again.
constexpr gint64 assets_idle_us = 5 * G_USEC_PER_SEC;

// Runs every two seconds once started and stays until five seconds have passed since the last
// request. If that came just as the timer began, the runs at about 2 and 4 seconds do nothing and
// the one at about 6 clears the assets.
gboolean on_assets_idle(gpointer data) {
    auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
    if (!core) return G_SOURCE_REMOVE;
    if (g_get_monotonic_time() - core->assets_last_asked < assets_idle_us) return G_SOURCE_CONTINUE;
    // Zero is what tells note_asset_asked that no timer runs. Left set, it would keep a new timer
    // from starting, and assets kept later would never be let go.
    core->assets_idle_timer = 0;
    // Answers still being sent are not harmed, since the bytes are reference-counted. The byte
    // count has to return to zero together with the map, or the limit would count assets that are
    // gone.
    core->kept_assets.clear();
    core->kept_asset_bytes = 0;
    ::malloc_trim(0);
    return G_SOURCE_REMOVE;
}

// A request only moves the time stamp while a timer is running, so there is at most one timer
// however many assets a page loads.
void note_asset_asked(const std::shared_ptr<AppCore>& core) {
    core->assets_last_asked = g_get_monotonic_time();
    if (core->assets_idle_timer) return;
    // The timer holds a weak pointer, so it does not keep the core alive; once the core is gone,
    // the next run removes it. The last argument frees that pointer whenever the timer is removed.
    core->assets_idle_timer = g_timeout_add_seconds_full(G_PRIORITY_LOW, 2, on_assets_idle, new std::weak_ptr<AppCore>(core),
                                                        [](gpointer p) { delete static_cast<std::weak_ptr<AppCore>*>(p); });
}

// Null bytes stand for an asset that could not be decoded or found and give a 404. The content
// security policy, when one is set, goes out with each asset that is served, not only with HTML.
void answer_asset(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* req, const std::string& key,
                  std::shared_ptr<GBytes> bytes) {
    if (!bytes) return finish_text(req, 404, "not found");
    std::vector<std::pair<std::string, std::string>> extra;
    if (!core->config.content_security_policy.empty()) extra.emplace_back("Content-Security-Policy", core->config.content_security_policy);
    // finish uses up one reference, and the same bytes may also sit in kept_assets, so it is given
    // a reference of its own.
    finish(req, 200, mime_type_for(key), g_bytes_ref(bytes.get()), extra);
}

// Moves the vector to the heap and lets the GBytes use its memory directly, so a large asset is
// not copied. The vector is deleted with the last GBytes reference. No data gives null, which
// answer_asset turns into a 404.
std::shared_ptr<GBytes> bytes_of(std::optional<std::vector<std::uint8_t>> data) {
    if (!data) return nullptr;
    auto* heap = new std::vector<std::uint8_t>(std::move(*data));
    GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                               [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, heap);
    return std::shared_ptr<GBytes>(bytes, g_bytes_unref);
}

// Answers from the kept assets, by decoding on the spot, or by decoding on the pool, in that
// order. The kept map and its byte count have no lock, so only this thread may touch them; the
// pool task reads the asset table alone and posts its result back.
void serve_asset(const std::shared_ptr<AppCore>& core, WebKitURISchemeRequest* req, std::string key) {
    // Zero also means that tracing is off, so the later tests of asked skip both the clock and the
    // trace line.
    const double asked = start_tracing() ? trace_now_ms() : 0;
    note_asset_asked(core);
    if (auto kept = core->kept_assets.find(key); kept != core->kept_assets.end()) {
        answer_asset(core, req, key, kept->second);
        if (asked) trace_asset(req, key, asked, 0, 0, 0);
        return;
    }
    auto compressed = core->config.assets.find(key);
    if (!compressed) {
        finish_text(req, 404, "not found");
        if (asked) trace_asset(req, key, asked, 0, 0, 0);
        return;
    }
    // The limit applies to the compressed size, so what comes out may be much larger. An asset of
    // exactly 256 KiB compressed is still decoded here.
    if (compressed->size() <= inline_decode_limit) {
        auto bytes = bytes_of(brotli_decompress(*compressed));
        const double decoded = asked ? trace_now_ms() : 0;
        // Here the decoded size counts. Nothing is evicted to make room: with 7 MiB kept, an asset
        // of 2 MiB is served but not kept, while a later one of 1 MiB still fits. A failed decode
        // is not kept, so the next request tries again.
        if (bytes && core->kept_asset_bytes + g_bytes_get_size(bytes.get()) <= kept_assets_limit) {
            core->kept_asset_bytes += g_bytes_get_size(bytes.get());
            core->kept_assets.emplace(key, bytes);
        }
        answer_asset(core, req, key, std::move(bytes));
        if (asked) trace_asset(req, key, asked, 0, decoded - asked, 0);
        return;
    }
    // Holds the request while the pool and then the main loop have it; the matching unref comes
    // after the answer.
    g_object_ref(req);
    core->runtime->spawn_blocking([core, req, key = std::move(key), asked] {
        const double begun = asked ? trace_now_ms() : 0;
        auto bytes = bytes_of(core->config.assets.get(key));
        const double decoded = asked ? trace_now_ms() : 0;
        // The request has to be finished on the main loop, so only the decoded bytes travel back.
        // Assets that take this path are not added to the kept ones and are decoded anew for each
        // request.
        core->post([core, req, key, bytes = std::move(bytes), asked, begun, decoded]() mutable {
            const double back = asked ? trace_now_ms() : 0;
            answer_asset(core, req, key, std::move(bytes));
            // With asked = 100, begun = 103, decoded = 110 and back = 112, the line shows queue 3,
            // decode 7 and hop 2, in milliseconds.
            if (asked) trace_asset(req, key, asked, begun - asked, decoded - begun, back - decoded);
            g_object_unref(req);
        });
    });
}

void on_request(WebKitURISchemeRequest* req, gpointer data) {
    // WebKit hands over a plain pointer. Turning it into a shared one keeps the core alive for
    // work that outlasts this function, and requires that the core itself is owned by a
    // shared_ptr.
    auto core = static_cast<AppCore*>(data)->shared_from_this();
    std::string uri = webkit_uri_scheme_request_get_uri(req);
    auto page_path = page_path_of(uri);
    if (!page_path) return finish_text(req, 404, "not found");
    const char* raw_path = webkit_uri_scheme_request_get_path(req);
    std::string path = raw_path ? raw_path : "/";
    const char* method_c = webkit_uri_scheme_request_get_http_method(req);
    std::string method = method_c ? method_c : "GET";

    // Paths outside the reserved prefix are asset requests and need no check of the caller. HEAD
    // takes the same way as GET. The asset key is the decoded path with its leading slash.
    if (path.rfind("/__app/", 0) != 0) {
        if (method != "GET" && method != "HEAD") return finish_text(req, 405, "method not allowed");
        return serve_asset(core, req, percent_decode(path));
    }

    const std::vector<std::pair<std::string, std::string>> refusal = {{"x-app-reply", "failure"}};
    if (method != "POST") return finish_text(req, 405, "method not allowed", refusal);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(req);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
    auto label = view ? label_of_view(*core, view) : std::nullopt;
    const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    // WebKit sends no Origin on same-origin requests to a custom scheme; it always sends one on
    // cross-origin requests. Without it, the Referer names the calling document, which a page
    // cannot set to another origin; a request with neither is refused.
    const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    // An Origin that is present decides alone: if it is not the app's, a fitting Referer does not
    // help. The Referer is looked at only when there is no Origin.
    bool from_origin = origin ? std::string_view(origin) == PAGE_ORIGIN : referer && page_path_of(referer).has_value();
    if (!from_origin || !label || !view_uri || !page_path_of(view_uri))
        return finish_text(req, 403, "refused: the call does not come from the app's own pages", refusal);

    auto call = std::make_unique<PendingCall>();
    call->core = core;
    // Reading the body goes on after this function returns, so the call needs its own reference to
    // the request; its destructor gives it back.
    call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(req));
    call->path = path;
    call->label = *label;
    if (headers) {
        const char* type = soup_message_headers_get_one(headers, "Content-Type");
        // Only the start is compared, so parameters after the type do not matter. A missing type
        // means JSON.
        call->raw = type && std::string_view(type).rfind("application/octet-stream", 0) == 0;
        SoupMessageHeadersIter it;
        soup_message_headers_iter_init(&it, headers);
        const char* name;
        const char* value;
        while (soup_message_headers_iter_next(&it, &name, &value)) {
            // Header names are case-insensitive in HTTP, so they are lowered before the test and
            // handlers can look for one spelling. Only names starting with "x-" are passed on; a
            // header sent twice gives two entries.
            const std::string n = platform::ascii_lower(name);
            if (n.rfind("x-", 0) == 0) call->headers.emplace_back(n, value ? value : "");
        }
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(req);
    // A POST without a body has nothing to wait for and runs at once; its arguments become an
    // empty object.
    if (!body) return run_call(std::move(call));
    call->stream = body;  // owned
    read_more(std::move(call));
}

}  // namespace

// on_request receives this as a plain pointer with no destroy callback, so the core must outlive
// the requests the context can send it. Marking the scheme secure lets WebKit treat its pages like
// HTTPS ones; marking it CORS-enabled puts cross-origin requests to it under the CORS rules.
void AppCore::register_scheme() {
    std::string scheme(PAGE_SCHEME);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace framework

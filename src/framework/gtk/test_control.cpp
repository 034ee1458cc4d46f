/*
 * Serves a Unix socket on which a client sends one JSON object per line and gets one JSON line
 * back. start_test_control() sets up the socket and hands it to serve() on a detached thread,
 * which starts another thread for each client. Requests that touch windows or pages are posted to
 * the core and answer through the promise in a RunJob, while the client thread waits on its future
 * for at most 30 seconds. It waits before taking the next line, so answers keep the order of the
 * requests.
 */
#include "framework/test_control.h"

#include <jsc/jsc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include "framework/gtk/console_capture.h"
#include "framework/gtk/core.h"
#include "framework/gtk/instance.h"
#include "framework/paths.h"

#include <gdk/gdkx.h>
#undef Status

namespace framework {
namespace {

nlohmann::json windows_json(AppCore& core) {
    nlohmann::json out = nlohmann::json::array();
    for (auto& [label, w] : core.windows) {
        if (!w->window) continue;
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(w->window), &x, &y);
        gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
        const char* uri = w->view ? webkit_web_view_get_uri(w->view) : nullptr;
        GdkWindow* gw = gtk_widget_get_window(w->window);
        // The GdkWindow exists only once the widget is realized; until then, and off X11, xid is
        // 0.
        unsigned long xid = gw && GDK_IS_X11_WINDOW(gw) ? gdk_x11_window_get_xid(gw) : 0;
        out.push_back({{"label", label},
                       {"visible", static_cast<bool>(gtk_widget_get_visible(w->window))},
                       {"mapped", static_cast<bool>(gtk_widget_get_mapped(w->window))},
                       {"title", gtk_window_get_title(GTK_WINDOW(w->window)) ? gtk_window_get_title(GTK_WINDOW(w->window)) : ""},
                       {"x", x},
                       {"y", y},
                       {"width", width},
                       {"height", height},
                       {"url", uri ? uri : ""},
                       // Made hidden with its page waiting for its first show, not shown yet.
                       {"page_waits_for_show", w->page_when_shown && !w->waiting_url.empty()},
                       {"xid", xid}});
    }
    return out;
}

// Carries one answer from whichever thread produces it to the waiting client thread. It is shared,
// so an answer that comes after the timeout still has a promise to land in and is simply dropped.
struct RunJob {
    std::promise<nlohmann::json> done;
};

// Runs body as the body of an async function, so it must use return to give a value, and a
// returned promise is awaited: "return 1 + 1" is answered with value 2. Each path sets the promise
// once; a second set_value would throw.
void run_script(AppCore& core, const std::string& label, const std::string& body, std::shared_ptr<RunJob> job) {
    auto w = core.find(label);
    if (!w || !w->view) {
        job->done.set_value({{"ok", false}, {"error", "window not found"}});
        return;
    }
    // A C callback takes one raw pointer, so the shared_ptr is put on the heap; the unique_ptr in
    // the callback frees it on every return.
    auto* holder = new std::shared_ptr<RunJob>(job);
    webkit_web_view_call_async_javascript_function(
        w->view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::shared_ptr<RunJob>> job(static_cast<std::shared_ptr<RunJob>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (!value) {
                (*job)->done.set_value({{"ok", false}, {"error", error ? error->message : "failed"}});
                if (error) g_error_free(error);
                return;
            }
            nlohmann::json v = nullptr;
            // undefined has no JSON form, so a script that returns nothing is answered with null.
            if (!jsc_value_is_undefined(value)) {
                char* text = jsc_value_to_json(value, 0);
                if (text) {
                    v = nlohmann::json::parse(text, nullptr, false);
                    g_free(text);
                }
            }
            g_object_unref(value);
            (*job)->done.set_value({{"ok", true}, {"value", v}});
        },
        holder);
}

void serve(std::shared_ptr<AppCore> core, int fd) {
    while (true) {
        int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::thread([core, client] {
            std::string buf;
            char chunk[4096];
            while (true) {
                // recv() keeps no line boundaries: one read may hold two requests or half of one.
                // Whole lines are cut off the front of buf and the rest waits for more bytes.
                auto nl = buf.find('\n');
                if (nl != std::string::npos) {
                    std::string line = buf.substr(0, nl);
                    buf.erase(0, nl + 1);
                    // With exceptions off a parse error gives a discarded value, which is no
                    // object either, so bad JSON and valid JSON such as 5 get the same answer.
                    auto req = nlohmann::json::parse(line, nullptr, false);
                    nlohmann::json answer;
                    if (!req.is_object()) {
                        answer = {{"ok", false}, {"error", "not JSON"}};
                    } else {
                        std::string op = req.value("op", "");
                        auto job = std::make_shared<RunJob>();
                        auto fut = job->done.get_future();
                        if (op == "windows") {
                            // GTK is not thread-safe, so windows are read in the posted function
                            // and not on this client thread.
                            core->post([core, job] { job->done.set_value({{"ok", true}, {"value", windows_json(*core)}}); });
                        } else if (op == "launches") {
                            // The arguments of the later launches this program took.
                            core->post([core, job] {
                                nlohmann::json list = nlohmann::json::array();
                                if (core->instance_server) list = core->instance_server->received();
                                job->done.set_value({{"ok", true}, {"value", list}});
                            });
                        } else if (op == "run") {
                            std::string label = req.value("label", "");
                            std::string script = req.value("script", "");
                            core->post([core, job, label, script] { run_script(*core, label, script, job); });
                        } else if (op == "console") {
                            job->done.set_value({{"ok", true}, {"value", console_messages()}});
                        } else if (op == "exit") {
                            int code = req.value("code", 0);
                            job->done.set_value({{"ok", true}});
                            App(core).exit(code);
                        } else {
                            job->done.set_value({{"ok", false}, {"error", "unknown op"}});
                        }
                        if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
                            answer = {{"ok", false}, {"error", "timed out"}};
                        else
                            answer = fut.get();
                    }
                    // Invalid UTF-8, say in a title, is replaced; the default handler would throw,
                    // and an exception leaving a thread ends the program.
                    std::string out = answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
                    // MSG_NOSIGNAL turns a client that has gone into an error here instead of a
                    // SIGPIPE.
                    if (::send(client, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
                    continue;
                }
                ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                buf.append(chunk, static_cast<std::size_t>(n));
            }
            ::close(client);
        }).detach();
    }
}

}  // namespace

void start_test_control(const App& app, const std::string& socket_path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the closing zero: with its 108 bytes on Linux, 107 characters is the
    // longest path.
    if (socket_path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "mireloquin: test control path too long\n");
        return;
    }
    std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Whoever reaches this socket runs scripts in the pages: it lives only in a folder that is
    // ours alone, and is itself for this user only.
    auto folder = check_private_folder(std::filesystem::path(socket_path).parent_path());
    if (!folder) {
        std::fprintf(stderr, "mireloquin: test control: %s\n", folder.error().c_str());
        return;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(socket_path.c_str());
    // Linux gives the socket file the mode of the descriptor at bind(), so it is set before the
    // file exists and not only by the chmod afterwards.
    if (fd >= 0) ::fchmod(fd, 0600);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        std::fprintf(stderr, "mireloquin: test control: %s\n", std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return;
    }
    ::chmod(socket_path.c_str(), 0600);
    std::thread(serve, app.core(), fd).detach();
}

}  // namespace framework

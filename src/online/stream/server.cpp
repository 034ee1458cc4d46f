#include "online/stream/server.h"

#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/threads.h"

namespace online::stream {

namespace {

using Clock = std::chrono::steady_clock;

// A request head (its line and every header) must fit in the connection's memory: a longer line
// is refused before it is read whole, and no client makes the server hold more than this.
constexpr std::size_t CONNECTION_MEMORY = 32 * 1024;
// A connection that sends nothing (a body being sent, an answer being read) for this long ends.
constexpr unsigned IDLE_SECONDS = 10;
constexpr unsigned MAX_CONNECTIONS = 512;
// How long the listener sleeps at most between two looks at its connections' deadlines and at
// the switch.
constexpr int LOOP_MS = 50;

bool spawn_with(const RequestPool::Spawn& spawn, std::function<void()> body) {
    return spawn ? spawn(std::move(body)) : platform::spawn_detached_thread(std::move(body));
}

// One connection: while it waits for a request head, the time it started waiting.
struct Link {
    int fd = -1;
    bool in_head = true;
    Clock::time_point since = Clock::now();
};

// One request between the library's calls. A /proxy call is answered on the pool; its task
// keeps the request alive, and finds out under `Shared::lock` whether its connection still is.
struct Exchange {
    StreamRequest request;
    const char* target_at = nullptr;  // where the target lies in the library's copy of the head
    std::string body;  // at most PROXY_BODY_CAP bytes; the rest is read and dropped
    bool head_taken = false;
    bool suspended = false;
    bool abandoned = false;  // the server closed while it waited: the connection ends unanswered
    std::optional<StreamResponse> answer;
    MHD_Connection* connection = nullptr;
};
using ExchangeSlot = std::shared_ptr<Exchange>;

// What the listener shares with the pool's tasks.
struct Shared {
    std::mutex lock;
    bool open = true;
    std::unordered_set<Exchange*> suspended;
};

struct Listener {
    std::shared_ptr<shell::StreamState> state;
    std::shared_ptr<const StreamDeps> deps;
    std::shared_ptr<RequestPool> pool;
    std::chrono::milliseconds head_deadline;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::unordered_set<Link*> links;  // the listener thread's alone, as are the library's calls
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    MHD_Daemon* daemon = nullptr;
};

StreamResponse text(std::uint16_t status, std::string body) {
    return {status, "text/plain", std::move(body)};
}

MHD_Result send(MHD_Connection* connection, const StreamResponse& answer) {
    MHD_Response* response = MHD_create_response_from_buffer(
        answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, "Content-Type", answer.content_type.c_str());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    const MHD_Result queued = MHD_queue_response(connection, answer.status, response);
    MHD_destroy_response(response);
    return queued;
}

Link* link_of(MHD_Connection* connection) {
    const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Link*>(info->socket_context) : nullptr;
}

// The target as sent, path and query: the library would otherwise split it and decode escapes.
void* on_target(void*, const char* uri, MHD_Connection*) {
    auto* slot = new ExchangeSlot(std::make_shared<Exchange>());
    (*slot)->request.target = uri ? uri : "";
    (*slot)->target_at = uri;
    return slot;
}

std::size_t keep_escapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }

MHD_Result add_header(void* cls, MHD_ValueKind, const char* key, std::size_t key_size,
                      const char* value, std::size_t value_size) {
    static_cast<StreamRequest*>(cls)->headers.emplace_back(std::string(key, key_size),
                                                           std::string(value ? value : "", value_size));
    return MHD_YES;
}

bool waits_on_the_service(const StreamRequest& request) {
    return request.method == "POST" && request.target.substr(0, request.target.find('?')) == "/proxy";
}

// A /proxy call leaves the listener: the connection sleeps until the pool has its answer.
void answer_on_pool(Listener& self, MHD_Connection* connection, const ExchangeSlot& slot) {
    slot->connection = connection;
    {
        std::lock_guard guard(self.shared->lock);
        slot->suspended = true;
        self.shared->suspended.insert(slot.get());
    }
    MHD_suspend_connection(connection);
    auto wake = [shared = self.shared, slot](StreamResponse answer) {
        std::lock_guard guard(shared->lock);
        if (!shared->open || !slot->suspended) return;
        slot->answer = std::move(answer);
        slot->suspended = false;
        shared->suspended.erase(slot.get());
        MHD_resume_connection(slot->connection);
    };
    const bool taken = self.pool->try_submit([state = self.state, deps = self.deps, slot, wake] {
        StreamResponse answer = text(502, "network error");
        try {
            answer = handle_stream_request(*state, *deps, slot->request);
        } catch (...) {
        }
        wake(std::move(answer));
    });
    if (!taken) wake(text(503, "stream server is busy"));
}

// The library hands the target on as a C string: a NUL inside it would cut it short unseen. The
// target ends where the version's space was, so a shorter one held a NUL.
bool target_was_cut(const Exchange& ex, const char* version) {
    return ex.target_at && version && version > ex.target_at &&
           static_cast<std::size_t>(version - ex.target_at) > ex.request.target.size() + 1;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char*, const char* method,
                      const char* version, const char* upload, std::size_t* upload_size, void** req_cls) {
    auto& self = *static_cast<Listener*>(cls);
    if (!*req_cls) return MHD_NO;
    const ExchangeSlot slot = *static_cast<ExchangeSlot*>(*req_cls);
    Exchange& ex = *slot;
    if (!ex.head_taken) {
        if (target_was_cut(ex, version)) return MHD_NO;
        ex.head_taken = true;
        if (Link* link = link_of(connection)) link->in_head = false;
        ex.request.method = method;
        MHD_get_connection_values_n(connection, MHD_HEADER_KIND, add_header, &ex.request);
        return MHD_YES;
    }
    if (*upload_size != 0) {  // the body is always read to its end, kept up to the cap
        const std::size_t room = PROXY_BODY_CAP - ex.body.size();
        ex.body.append(upload, *upload_size < room ? *upload_size : room);
        *upload_size = 0;
        return MHD_YES;
    }
    if (ex.abandoned) return MHD_NO;
    if (ex.answer) return send(connection, *ex.answer);
    if (ex.suspended) return MHD_YES;
    if (!ex.body.empty()) ex.request.read_body = [body = ex.body](std::size_t cap) { return body.substr(0, cap); };
    if (waits_on_the_service(ex.request)) {
        answer_on_pool(self, connection, slot);
        return MHD_YES;
    }
    return send(connection, handle_stream_request(*self.state, *self.deps, ex.request));
}

void on_completed(void* cls, MHD_Connection* connection, void** req_cls, MHD_RequestTerminationCode) {
    auto& self = *static_cast<Listener*>(cls);
    if (auto* slot = static_cast<ExchangeSlot*>(*req_cls)) {
        {
            std::lock_guard guard(self.shared->lock);
            (*slot)->suspended = false;
            self.shared->suspended.erase(slot->get());
        }
        delete slot;
        *req_cls = nullptr;
    }
    // A kept-alive connection waits for its next head from now on.
    if (Link* link = link_of(connection)) {
        link->in_head = true;
        link->since = Clock::now();
    }
}

void on_connection(void* cls, MHD_Connection* connection, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<Listener*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* link = new Link;
        if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            link->fd = info->connect_fd;
        self.links.insert(link);
        *socket_context = link;
        return;
    }
    auto* link = static_cast<Link*>(*socket_context);
    self.links.erase(link);
    delete link;
    *socket_context = nullptr;
}

// Ends the connections whose head has taken too long, however steadily its bytes come: the
// library sees the socket shut and closes it.
void end_late_heads(Listener& self) {
    const auto now = Clock::now();
    for (Link* link : self.links) {
        if (!link->in_head || now - link->since < self.head_deadline || link->fd < 0) continue;
        ::shutdown(link->fd, SHUT_RDWR);
        link->in_head = false;
    }
}

// Runs on the listener's thread until told to stop, then closes every connection and the
// listening socket: /proxy calls still on the pool find their connection gone.
void listen_until_stopped(Listener& self) {
    while (!self.stop.load()) {
        MHD_run_wait(self.daemon, LOOP_MS);
        end_late_heads(self);
    }
    {
        std::lock_guard guard(self.shared->lock);
        self.shared->open = false;
        for (Exchange* ex : self.shared->suspended) {
            ex->abandoned = true;
            ex->suspended = false;
            MHD_resume_connection(ex->connection);
        }
        self.shared->suspended.clear();
    }
    // The resumed connections end on the next rounds; the library must hold none asleep when
    // it stops.
    for (int i = 0; i < 4; ++i) MHD_run_wait(self.daemon, 0);
    MHD_stop_daemon(self.daemon);
    self.daemon = nullptr;
}

// A listening socket on 127.0.0.1:port, or -1. Address reuse only, never a port shared with
// another listener (SO_REUSEPORT): a port someone holds counts as taken.
int listen_on(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

MHD_Daemon* start_daemon(Listener& self, int fd) {
    return MHD_start_daemon(
        MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_SUPPRESS_DATE_NO_CLOCK, 0, nullptr,
        nullptr, on_request, &self, MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        CONNECTION_MEMORY, MHD_OPTION_CONNECTION_TIMEOUT, IDLE_SECONDS, MHD_OPTION_CONNECTION_LIMIT,
        MAX_CONNECTIONS, MHD_OPTION_URI_LOG_CALLBACK, on_target, nullptr,
        MHD_OPTION_UNESCAPE_CALLBACK, keep_escapes, nullptr, MHD_OPTION_NOTIFY_COMPLETED,
        on_completed, &self, MHD_OPTION_NOTIFY_CONNECTION, on_connection, &self, MHD_OPTION_END);
}

// One bound server, served until the switch goes off. False when no port of the range could be
// bound and listened on.
bool serve_once(const std::shared_ptr<shell::StreamState>& state,
                const std::shared_ptr<const StreamDeps>& deps, const ServerOptions& options,
                const std::shared_ptr<RequestPool>& pool) {
    for (unsigned i = 0; i < options.port_count; ++i) {
        const auto port = static_cast<std::uint16_t>(options.first_port + i);
        const int fd = listen_on(port);
        if (fd < 0) continue;
        auto self = std::make_shared<Listener>();
        self->state = state;
        self->deps = deps;
        self->pool = pool;
        self->head_deadline = options.head_deadline;
        self->daemon = start_daemon(*self, fd);
        if (!self->daemon) {
            ::close(fd);
            continue;
        }
        const bool listening = spawn_with(options.spawn, [self] {
            listen_until_stopped(*self);
            self->done.store(true);
        });
        if (!listening) {  // nothing will listen: the port is let go before the next is tried
            MHD_stop_daemon(self->daemon);
            continue;
        }
        state->set_port(port);
        const auto watch = std::min(options.watch, std::chrono::milliseconds(500));
        while (state->enabled.load()) std::this_thread::sleep_for(watch);
        self->stop.store(true);
        while (!self->done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<RequestPool> process_request_pool() {
    static const auto pool = RequestPool::make({});
    return pool;
}

void stream_server_thread(std::shared_ptr<shell::StreamState> state, StreamDeps deps,
                          ServerOptions options) {
    const auto shared_deps = std::make_shared<const StreamDeps>(std::move(deps));
    const auto pool = options.pool ? options.pool : process_request_pool();
    while (true) {
        bool bound = false;
        try {
            bound = serve_once(state, shared_deps, options, pool);
        } catch (...) {
        }
        state->set_port(0);
        state->alive.store(false);
        // Switched on again while this server was ending: serve again, unless another thread
        // took over or no port was free (that is not retried by itself).
        if (!bound || !state->enabled.load() || state->alive.exchange(true)) return;
    }
}

void start_stream_server(std::shared_ptr<shell::StreamState> state, StreamDeps deps,
                         ServerOptions options) {
    if (state->alive.exchange(true)) return;
    auto spawn = options.spawn;
    const bool started = spawn_with(spawn, [state, deps = std::move(deps), options = std::move(options)]() mutable {
        stream_server_thread(std::move(state), std::move(deps), std::move(options));
    });
    if (!started) state->alive.store(false);
}

}  // namespace online::stream

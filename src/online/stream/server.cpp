#include "online/stream/server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <system_error>
#include <thread>

namespace online::stream {

namespace {

bool spawn_with(const RequestPool::Spawn& spawn, std::function<void()> body) {
    if (spawn) return spawn(std::move(body));
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Hands httplib's connections to our pool. Each task keeps the server object alive, so closing
// the listener never waits for the connections still open (a /proxy call may take 30 s).
class PoolQueue : public httplib::TaskQueue {
  public:
    PoolQueue(std::shared_ptr<RequestPool> pool, std::shared_ptr<httplib::Server> server)
        : pool_(std::move(pool)), server_(std::move(server)) {}
    void enqueue(std::function<void()> fn) override {
        pool_->submit([server = server_, fn = std::move(fn)] { fn(); });
    }
    void shutdown() override {}

  private:
    std::shared_ptr<RequestPool> pool_;
    std::shared_ptr<httplib::Server> server_;
};

// Our answers go out as they are: the library would otherwise cut them into ranges or compress
// them when the client asks.
void as_is(const httplib::Request& req) {
    auto& mutable_req = const_cast<httplib::Request&>(req);  // the library owns it non-const
    mutable_req.ranges.clear();
    mutable_req.headers.erase("Accept-Encoding");
}

void send(httplib::Response& res, StreamResponse answer) {
    res.status = answer.status;
    res.set_content(std::move(answer.body), answer.content_type.c_str());
    res.set_header("Cache-Control", "no-store");
}

StreamRequest request_of(const httplib::Request& req) {
    StreamRequest out;
    out.method = req.method;
    out.target = req.target;
    out.headers.reserve(req.headers.size());
    for (const auto& [name, value] : req.headers) out.headers.emplace_back(name, value);
    return out;
}

std::shared_ptr<httplib::Server> make_server(const std::shared_ptr<shell::StreamState>& state,
                                             const std::shared_ptr<const StreamDeps>& deps,
                                             const std::shared_ptr<RequestPool>& pool) {
    auto server = std::make_shared<httplib::Server>();
    std::weak_ptr<httplib::Server> weak = server;
    server->new_task_queue = [pool, weak]() -> httplib::TaskQueue* {
        return new PoolQueue(pool, weak.lock());
    };
    // Address reuse only: the library's default also shares the port with any other listener
    // of this user that asks (SO_REUSEPORT), and a port someone holds must count as taken.
    server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(100);
    // Every method but POST is answered before the library's own routing (its HEAD, OPTIONS and
    // file handling never run); POST comes to the one body-reading handler below.
    server->set_pre_routing_handler([state, deps](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST") return httplib::Server::HandlerResponse::Unhandled;
        auto request = request_of(req);
        as_is(req);
        send(res, handle_stream_request(*state, *deps, request));
        return httplib::Server::HandlerResponse::Handled;
    });
    server->Post(R"([\s\S]*)", [state, deps](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) {
        auto request = request_of(req);
        const bool has_body = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
        request.read_body = [&reader, has_body](std::size_t cap) {
            std::string body;
            if (!has_body) return body;
            reader([&](const char* data, std::size_t size) {
                const std::size_t room = cap - body.size();
                body.append(data, size < room ? size : room);
                return body.size() < cap;
            });
            return body;
        };
        as_is(req);
        send(res, handle_stream_request(*state, *deps, request));
    });
    return server;
}

// One bound server, served until the switch goes off or the listener fails. False when no port
// of the range could be bound.
bool serve_once(const std::shared_ptr<shell::StreamState>& state,
                const std::shared_ptr<const StreamDeps>& deps, const ServerOptions& options,
                const std::shared_ptr<RequestPool>& pool) {
    std::shared_ptr<httplib::Server> server;
    std::uint16_t bound = 0;
    for (unsigned i = 0; i < options.port_count && !server; ++i) {
        const auto port = static_cast<std::uint16_t>(options.first_port + i);
        auto candidate = make_server(state, deps, pool);
        if (candidate->bind_to_port("127.0.0.1", port)) {
            server = std::move(candidate);
            bound = port;
        }
    }
    if (!server) return false;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const bool listening = spawn_with(options.spawn, [server, done] {
        try {
            server->listen_after_bind();
        } catch (...) {
        }
        done->store(true);
    });
    if (!listening) {
        server->stop();  // nothing listens: the bound socket is closed here
        return true;
    }
    state->set_port(bound);
    const auto watch = std::min(options.watch, std::chrono::milliseconds(500));
    while (state->enabled.load() && !done->load()) std::this_thread::sleep_for(watch);
    // stop() before the listener has started looks like a no-op to the library: repeat it.
    while (!done->load()) {
        server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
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

// The stream server against a minimal cpp-httplib server answering /stream.json with the same
// 2 KiB snapshot: 8 keep-alive loopback connections, a fixed number of requests each. Prints
// requests/s, p50 and p99 of both and their ratios (targets: at least 0.8 of the minimal
// server's requests/s, a p99 of at most 1.5 of its own); asserts nothing.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "native/online/stream_client.h"
#include "online/stream/handler.h"
#include "online/stream/server.h"

using namespace std::chrono;

namespace {

constexpr int CONNECTIONS = 8, EACH = 5000;

struct Figures {
    double per_second = 0, p50_us = 0, p99_us = 0;
    int bad = 0;
};

Figures load(std::uint16_t port, const std::string& key, const std::string& expected) {
    const std::string request = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Stream-Key: " + key + "\r\n\r\n";
    std::vector<std::vector<double>> times(CONNECTIONS);
    std::vector<int> bad(CONNECTIONS, 0);
    const auto start = steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CONNECTIONS; ++c) {
        clients.emplace_back([&, c] {
            int fd = stream_client::connect_to(port);
            std::optional<stream_client::Reader> reader(fd);
            times[c].reserve(EACH);
            for (int i = 0; i < EACH; ++i) {
                const auto t0 = steady_clock::now();
                std::optional<stream_client::Reply> r;
                if (stream_client::send_all(fd, request)) r = reader->read();
                if (!r) {
                    ::close(fd);
                    fd = stream_client::connect_to(port);
                    reader.emplace(fd);
                    if (stream_client::send_all(fd, request)) r = reader->read();
                }
                times[c].push_back(duration<double, std::micro>(steady_clock::now() - t0).count());
                if (!r || r->status != 200 || r->body != expected) ++bad[c];
                if (r && r->closes()) {
                    ::close(fd);
                    fd = stream_client::connect_to(port);
                    reader.emplace(fd);
                }
            }
            ::close(fd);
        });
    }
    for (auto& t : clients) t.join();
    const double seconds = duration<double>(steady_clock::now() - start).count();
    std::vector<double> all;
    Figures f;
    for (int c = 0; c < CONNECTIONS; ++c) {
        all.insert(all.end(), times[c].begin(), times[c].end());
        f.bad += bad[c];
    }
    std::sort(all.begin(), all.end());
    f.per_second = all.size() / seconds;
    f.p50_us = all[all.size() / 2];
    f.p99_us = all[all.size() * 99 / 100];
    return f;
}

}  // namespace

int main() {
    auto state = std::make_shared<shell::StreamState>();
    state->key = "0123456789abcdef01234567";
    state->enabled = true;
    state->stream_json.set("{\"pad\":\"" + std::string(2048 - 10, 'x') + "\"}");
    const std::string snapshot = online::stream::stream_snapshot(*state);

    httplib::Server minimal;
    minimal.set_tcp_nodelay(true);
    minimal.set_keep_alive_max_count(100);
    minimal.Get("/stream.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(snapshot, "application/json");
    });
    const int minimal_port = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimal_thread([&] { minimal.listen_after_bind(); });

    online::stream::start_stream_server(state, {});
    while (state->port_value() == 0 && state->alive.load()) std::this_thread::sleep_for(milliseconds(5));
    if (state->port_value() == 0) {
        std::fprintf(stderr, "no port of 24060-24069 is free\n");
        minimal.stop();
        minimal_thread.join();
        return 1;
    }
    std::this_thread::sleep_for(milliseconds(100));
    (void)load(static_cast<std::uint16_t>(minimal_port), state->key, snapshot);  // warm-up
    const auto base = load(static_cast<std::uint16_t>(minimal_port), state->key, snapshot);
    const auto ours = load(state->port_value(), state->key, snapshot);
    std::printf("%d connections x %d requests, %zu-byte body\n", CONNECTIONS, EACH, snapshot.size());
    std::printf("minimal server : %9.0f req/s  p50 %7.1f us  p99 %7.1f us  bad %d\n", base.per_second,
                base.p50_us, base.p99_us, base.bad);
    std::printf("stream server  : %9.0f req/s  p50 %7.1f us  p99 %7.1f us  bad %d\n", ours.per_second,
                ours.p50_us, ours.p99_us, ours.bad);
    std::printf("ratios         : req/s %.2f (target >= 0.80)  p99 %.2f (target <= 1.50)\n",
                ours.per_second / base.per_second, ours.p99_us / base.p99_us);
    state->enabled = false;
    while (state->alive.load()) std::this_thread::sleep_for(milliseconds(5));
    minimal.stop();
    minimal_thread.join();
    return 0;
}

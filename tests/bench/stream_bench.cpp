// The stream server against a minimal cpp-httplib server answering /stream.json with the same
// 2 KiB snapshot: 8 keep-alive loopback connections, a fixed number of requests each. Prints
// requests/s, p50 and p99 of both and their ratios (targets: at least 0.8 of the minimal
// server's requests/s, a p99 of at most 1.5 of its own). Then OBS's polls (a dozen sources, each
// every 150 ms on its own kept-alive connection) with 40 clients beside them that send a byte a
// second and never finish a request, against the same polls alone, in the same run: p50, p99 and
// the p99 ratio (target: at most 2). Asserts nothing.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "native/online/stream_client.h"
#include "online/stream/handler.h"
#include "online/stream/server.h"

using namespace std::chrono;

namespace {

// Each measurement runs one thread per connection, and each thread fills its own row of times and
// bad answers, which figures_of merges into one Figures once the threads are joined. load sends
// requests back to back and reconnects when a connection ends, while obs_polls keeps a fixed
// rhythm on one connection per source. main passes both servers' answers through the same load,
// then runs obs_polls alone and again inside beside_slow_clients. The ratios compare runs of one
// process on one machine, so the absolute figures matter less.
constexpr int CONNECTIONS = 8, EACH = 5000;

struct Figures {
    double per_second = 0, p50_us = 0, p99_us = 0;
    // Answers that were missing, not 200 or different from the expected body. Their times still
    // count in p50 and p99.
    int bad = 0;
};

// p50 and p99 of every connection's times together, and the bad answers.
Figures figures_of(const std::vector<std::vector<double>>& times, const std::vector<int>& bad) {
    std::vector<double> all;
    Figures f;
    for (std::size_t c = 0; c < times.size(); ++c) {
        all.insert(all.end(), times[c].begin(), times[c].end());
        f.bad += bad[c];
    }
    std::sort(all.begin(), all.end());
    // The index is taken from the sorted list without interpolation, so at least one time is
    // needed. With 8 x 5000 = 40,000 times p50 is element 20,000 and p99 element 39,600; with 12 x
    // 40 = 480 polls they are elements 240 and 475.
    f.p50_us = all[all.size() / 2];
    f.p99_us = all[all.size() * 99 / 100];
    return f;
}

// Closed loop: a connection sends its next request only after the previous one is answered or
// given up, so at most CONNECTIONS requests are in flight.
Figures load(std::uint16_t port, const std::string& key, const std::string& expected) {
    const std::string request = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Stream-Key: " + key + "\r\n\r\n";
    std::vector<std::vector<double>> times(CONNECTIONS);
    std::vector<int> bad(CONNECTIONS, 0);
    const auto start = steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < CONNECTIONS; ++c) {
        // c is captured by value because the loop goes on changing it. Each thread touches only
        // times[c] and bad[c], so the shared vectors need no lock; they must not be resized while
        // the threads run.
        clients.emplace_back([&, c] {
            int fd = stream_client::connect_to(port);
            // Held in an optional because a reader belongs to one descriptor and has to be
            // replaced with it on every reconnect.
            std::optional<stream_client::Reader> reader(fd);
            times[c].reserve(EACH);
            for (int i = 0; i < EACH; ++i) {
                const auto t0 = steady_clock::now();
                std::optional<stream_client::Reply> r;
                if (stream_client::send_all(fd, request)) r = reader->read();
                // No answer gets one retry on a new connection. This happens inside the timed
                // span, so the recorded time includes the failed attempt and the reconnect; only a
                // second failure counts as bad.
                if (!r) {
                    ::close(fd);
                    fd = stream_client::connect_to(port);
                    reader.emplace(fd);
                    if (stream_client::send_all(fd, request)) r = reader->read();
                }
                times[c].push_back(duration<double, std::micro>(steady_clock::now() - t0).count());
                if (!r || r->status != 200 || r->body != expected) ++bad[c];
                // An announced close is handled after the time is recorded, so this reconnect
                // shows in requests/s but not in the percentiles.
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
    Figures f = figures_of(times, bad);
    f.per_second = CONNECTIONS * EACH / seconds;
    return f;
}

constexpr int SOURCES = 12, POLLS = 40, SLOW = 40;

// Each source's polls, timed one by one.
Figures obs_polls(std::uint16_t port, const std::string& key, const std::string& expected) {
    const std::string request = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nX-Stream-Key: " + key + "\r\n\r\n";
    std::vector<std::vector<double>> times(SOURCES);
    std::vector<int> bad(SOURCES, 0);
    std::vector<std::thread> sources;
    for (int c = 0; c < SOURCES; ++c) {
        sources.emplace_back([&, c] {
            // Spreads the first polls over one period: source 1 waits 150 * 1 / 12 = 12 ms, source
            // 11 waits 137 ms.
            std::this_thread::sleep_for(milliseconds(150 * c / SOURCES));  // not all at once
            // Unlike load, a source never reconnects, so a connection dropped midway shows up as
            // bad polls instead of being hidden by a retry.
            const int fd = stream_client::connect_to(port);
            stream_client::Reader reader(fd, seconds(5));
            for (int i = 0; i < POLLS; ++i) {
                const auto t0 = steady_clock::now();
                std::optional<stream_client::Reply> r;
                if (stream_client::send_all(fd, request)) r = reader.read();
                times[c].push_back(duration<double, std::micro>(steady_clock::now() - t0).count());
                if (!r || r->status != 200 || r->body != expected) ++bad[c];
                // Counted from the start of the poll, not its end, so the answer's time doesn't
                // stretch the period. A poll that took over 150 ms is followed by the next at
                // once.
                std::this_thread::sleep_until(t0 + milliseconds(150));
            }
            ::close(fd);
        });
    }
    for (auto& t : sources) t.join();
    return figures_of(times, bad);
}

// Clients that send a request head a byte a second, never finishing it, while `body` runs.
template <typename Body>
Figures beside_slow_clients(std::uint16_t port, Body body) {
    std::vector<int> fds;
    for (int i = 0; i < SLOW; ++i) fds.push_back(stream_client::connect_to(port));
    std::atomic<bool> going{true};
    std::thread trickle([&] {
        const std::string head = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\nX-Pad: ";
        // The head has no blank line, and after its last byte the index wraps to 0, so the
        // repeated text merely continues the X-Pad value and the request stays unfinished.
        for (std::size_t at = 0; going; at = (at + 1) % head.size()) {
            // The result is ignored because the server may drop a slow client at any time;
            // MSG_NOSIGNAL keeps such a send from ending the benchmark with SIGPIPE.
            for (int fd : fds) ::send(fd, head.data() + at, 1, MSG_NOSIGNAL);
            // One second in 10 ms slices, so the join below doesn't wait out a whole second.
            for (int i = 0; i < 100 && going; ++i) std::this_thread::sleep_for(milliseconds(10));
        }
    });
    std::this_thread::sleep_for(milliseconds(200));
    const Figures f = body();
    going = false;
    // Joined before the descriptors are closed, so that the thread can't write to a closed or
    // reused one.
    trickle.join();
    for (int fd : fds) ::close(fd);
    return f;
}

}  // namespace

int main() {
    auto state = std::make_shared<shell::StreamState>();
    state->key = "0123456789abcdef01234567";
    state->enabled = true;
    // The JSON around the padding takes 10 bytes, 8 before and 2 after, which makes the value
    // exactly 2048 bytes.
    state->stream_json.set("{\"pad\":\"" + std::string(2048 - 10, 'x') + "\"}");
    const std::string snapshot = online::stream::stream_snapshot(*state);

    httplib::Server minimal;
    // Without this, Nagle's algorithm could delay the baseline's small writes and flatter the
    // ratios.
    minimal.set_tcp_nodelay(true);
    // A connection is closed after 100 requests, so each of load's clients goes through about 50
    // connections for its 5000 requests.
    minimal.set_keep_alive_max_count(100);
    minimal.Get("/stream.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(snapshot, "application/json");
    });
    // Bound here, before the thread starts, so the port is known to the clients.
    const int minimal_port = minimal.bind_to_any_port("127.0.0.1");
    std::thread minimal_thread([&] { minimal.listen_after_bind(); });

    online::stream::start_stream_server(state, {});
    while (state->port_value() == 0 && state->alive.load()) std::this_thread::sleep_for(milliseconds(5));
    if (state->port_value() == 0) {
        std::fprintf(stderr, "no port of 24060-24069 is free\n");
        // The thread must be stopped and joined on this path too: destroying a joinable
        // std::thread ends the program.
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
    const auto alone = obs_polls(state->port_value(), state->key, snapshot);
    const auto crowded = beside_slow_clients(state->port_value(), [&] {
        return obs_polls(state->port_value(), state->key, snapshot);
    });
    std::printf("%d OBS sources x %d polls every 150 ms\n", SOURCES, POLLS);
    std::printf("polls alone    : p50 %7.1f us  p99 %7.1f us  bad %d\n", alone.p50_us, alone.p99_us, alone.bad);
    std::printf("beside %d slow : p50 %7.1f us  p99 %7.1f us  bad %d\n", SLOW, crowded.p50_us,
                crowded.p99_us, crowded.bad);
    std::printf("ratio          : poll p99 %.2f (target <= 2.00)\n", crowded.p99_us / alone.p99_us);
    // Clearing enabled asks the stream server to end; the loop below waits until alive says it
    // has.
    state->enabled = false;
    while (state->alive.load()) std::this_thread::sleep_for(milliseconds(5));
    minimal.stop();
    minimal_thread.join();
    return 0;
}

// The stream server on real loopback sockets: what each request gets, the port it binds, the
// switch, and requests that are broken, huge, slow or many.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <tuple>
#include <map>
#include <mutex>
#include <thread>

#include "online/stream/commands.h"
#include "online/stream/server.h"
#include "stream_client.h"

using namespace online::stream;
using namespace std::chrono_literals;
using namespace std::string_literals;
using stream_client::round_trip;
using stream_client::Reply;

namespace {

// Letters of both cases sit in the key so that the cases below can send the same key upper-cased,
// or one character short, and show that only an exact match opens a keyed route.
const std::string KEY = "0123456789abcdefABCD";
// The second `<head>` in the body is bait: a shim put into every head instead of the first one
// would change the page in a way the body comparison catches.
const std::string INDEX = "<!doctype html><html><head><title>Live</title></head><body><head></head></body></html>";
const std::string ALL = "<!doctype html><html><head><title>all</title></head></html>";

// Shared between the test body and the fake backend, which runs on the server's threads. `lock`
// guards `made` and `slow_released`. `changed` is signalled in both directions: by the backend
// when a slow call has arrived, and by the test when that call may go on.
struct Calls {
    std::mutex lock;
    std::vector<online::BackendRequest> made;
    std::condition_variable changed;
    bool slow_released = false;
};

// The lambdas capture the shared pointers by value, so the counters and the call record live as
// long as the server holds these deps, even on a detached thread that outlasts the test body.
StreamDeps test_deps(const std::shared_ptr<Calls>& calls, const std::shared_ptr<std::atomic<int>>& small) {
    StreamDeps deps;
    deps.asset = [](std::string_view key) -> std::optional<StoredFile> {
        // Built once, on the first lookup, and only read afterwards, so several server threads can
        // search it without a lock. `std::less<>` lets `find` take the string_view key without
        // making a string of it.
        static const std::map<std::string, StoredFile, std::less<>> files = {
            {"/index.html", {INDEX, "text/html"}},
            {"/all.html", {ALL, "text/html"}},
            {"/app.js", {"let a = '<head>';", "text/javascript"}},
            {"/style.css", {"body{}", "text/css"}},
            // Not served even though the table has it.
            {"/hub.html", {"<head></head>", "text/html"}},
        };
        const auto it = files.find(key);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    deps.overlay_small = [small] { ++*small; };
    // Every call is recorded before an answer is chosen, so tests can inspect `made` whichever
    // path was asked for. The path alone picks the outcome: a plain string for a failed transfer,
    // a wait for the test, or an HTTP reply.
    deps.backend = [calls](const online::BackendRequest& r) -> online::ReplyResult {
        {
            // The guard ends with this inner block because the slow branch locks the same mutex
            // again, and std::mutex is not recursive: holding it on would deadlock.
            std::lock_guard guard(calls->lock);
            calls->made.push_back(r);
        }
        // The string alternative of the result means that no HTTP answer came at all; through
        // /proxy it turns into a 502 with this text as its body.
        if (r.path == "/api/curl-fails") return std::string("Could not resolve host");
        if (r.path == "/api/slow") {  // a service that takes its time: until the test lets go
            std::unique_lock guard(calls->lock);
            // Wakes a test that waits for the call to arrive. The wait below gives up the lock, so
            // that test can then look at `made` and set the flag. The flag stays true once set, so
            // later slow calls pass straight through.
            calls->changed.notify_all();
            calls->changed.wait(guard, [&] { return calls->slow_released; });
        }
        // A 404 from the service still counts as a working proxy call: the client gets a 200 whose
        // JSON body carries `"status":404` and this text.
        return online::HttpReply{404, "{\"error\":\"no\"}"};
    };
    // A fixed clock lets the probe test compare the stamp with one exact number.
    deps.now_ms = [] { return std::uint64_t{1'700'000'000'123}; };
    return deps;
}

// `extra` must be whole header lines, each ending in CRLF, since it is pasted in just before the
// closing header. An empty `host` leaves the Host line out. With `Connection: close` the server is
// asked to end the connection after its answer.
std::string get(std::string_view target, std::string_view extra = "",
                std::string_view host = "127.0.0.1:24060", std::string_view method = "GET") {
    std::string r = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    if (!host.empty()) r += "Host: " + std::string(host) + "\r\n";
    r += std::string(extra) + "Connection: close\r\n\r\n";
    return r;
}

// The line ends in its own CRLF, so it can be passed as `extra` to get() or joined straight into a
// raw request.
std::string keyed(std::string_view key = KEY) { return "X-Stream-Key: " + std::string(key) + "\r\n"; }

// Content-Length is taken from the body itself, so callers can pass broken or oversized text and
// the request around it is still well formed.
std::string proxy(std::string_view body) {
    return "POST /proxy HTTP/1.1\r\nHost: localhost:1\r\n" + keyed() + "Content-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// The condition is tested before the clock, so it runs at least once and a condition that already
// holds returns without a sleep. False means the limit passed while it was still unmet. The steady
// clock keeps a change of system time from stretching or cutting the wait.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Linux keeps one directory in /proc/self/task for each thread of the process; names that start
// with a dot are the `.` and `..` entries. If the directory can't be opened the count is 0.
unsigned thread_count() {
    unsigned n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
    }
    return n;
}

// googletest builds a new fixture for each test, so state, call record, counter and pool start
// fresh. The ports and the last-seen stamp belong to the whole process or machine, and are what
// SetUp and TearDown have to put right.
class StreamServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // This is a global, so a stamp left by an earlier test would otherwise still be there.
        shell::INGAME_LAST_SEEN_MS = 0;
        state->key = KEY;
        state->enabled = true;
    }
    void TearDown() override {
        // Switching off only asks the server to end. Waiting for `alive` to drop matters because
        // the ports come from a fixed range: a server still closing down would push the next
        // test's server to another port.
        state->enabled = false;
        EXPECT_TRUE(wait_for([&] { return !state->alive.load(); }));
    }
    // Returns the bound port, or 0 if the server gave up. The wait ends on either outcome, a port
    // being published or `alive` dropping, so a failed start returns early instead of using up the
    // full five seconds.
    std::uint16_t start(ServerOptions options = {}) {
        // A test that brings its own pool keeps it; the others share the fixture's pool, whose
        // peak can then be read after the run.
        if (!options.pool) options.pool = pool;
        start_stream_server(state, test_deps(calls, small), options);
        wait_for([&] { return state->port_value() != 0 || !state->alive.load(); });
        return state->port_value();
    }
    std::shared_ptr<shell::StreamState> state = std::make_shared<shell::StreamState>();
    std::shared_ptr<Calls> calls = std::make_shared<Calls>();
    std::shared_ptr<std::atomic<int>> small = std::make_shared<std::atomic<int>>(0);
    // The cap of 32 is the number that the test with many clients holds the pool's peak and the
    // process's thread count against.
    std::shared_ptr<RequestPool> pool = RequestPool::make({.max_workers = 32, .idle = 300ms});
};

TEST_F(StreamServerTest, EachRequestGetsItsAnswerWithExactlyItsTwoHeaders) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // The script tag goes directly behind the first `<head>`, ahead of the title, and the second
    // head stays as it was.
    const std::string shimmed = "<!doctype html><html><head><script src=\"/stream-shim.js\"></script>"
                                "<title>Live</title></head><body><head></head></body></html>";
    struct Case {
        std::string request;
        int status;
        std::string type;
        std::string body;  // "*": not compared
    };
    // Each row is sent on a connection of its own, so no row depends on the one before it. Many
    // rows differ from an accepted one in a single point, such as letter case, a percent escape or
    // a lacking port, which pins down what the server compares literally.
    const std::vector<Case> cases = {
        // The Host must name the loopback with a port; the port is not compared.
        {get("/index.html", "", "localhost:24061"), 200, "text/html", shimmed},
        {get("/index.html", "", "127.0.0.1:1"), 200, "text/html", shimmed},
        {get("/index.html", "", "localhost"), 403, "text/plain", "forbidden"},
        {get("/index.html", "", "LOCALHOST:24060"), 403, "text/plain", "forbidden"},
        {get("/index.html", "", "[::1]:24060"), 403, "text/plain", "forbidden"},
        {get("/index.html", "", "127.0.0.2:24060"), 403, "text/plain", "forbidden"},
        {"GET /index.html HTTP/1.0\r\n\r\n", 403, "text/plain", "forbidden"},
        {"GET /index.html HTTP/1.1\r\nhOsT: 127.0.0.1:9\r\nConnection: close\r\n\r\n", 200, "text/html", shimmed},
        // Files need no key; the shim goes into the first head of an overlay page only.
        {get("//index.html"), 200, "text/html", shimmed},
        {get("/index.html?w=live&k=x"), 200, "text/html", shimmed},
        {get("/all.html?k=" + KEY), 200, "text/html", ALL},
        {get("/app.js"), 200, "text/javascript", "let a = '<head>';"},
        {get("/style.css"), 200, "text/css", "body{}"},
        {get("/Index.html"), 404, "text/plain", "not found"},
        {get("/"), 404, "text/plain", "not found"},
        {get("/ui/app.js"), 404, "text/plain", "not found"},
        {get("/app%2Ejs"), 404, "text/plain", "not found"},
        {get("/%61pp.js"), 404, "text/plain", "not found"},
        {get("/hub.html"), 404, "text/plain", "not found"},
        {get("/board.html"), 404, "text/plain", "not found"},  // served name, not in the table
        // The keyed routes want the header, byte for byte.
        {get("/stream.json"), 404, "text/plain", "not found"},
        {get("/stream.json?k=" + KEY), 404, "text/plain", "not found"},
        {get("/stream.json", keyed("0123456789ABCDEFABCD")), 404, "text/plain", "not found"},
        {get("/stream.json", keyed(KEY.substr(1))), 404, "text/plain", "not found"},
        {get("/stream.json", keyed()), 200, "application/json",
         R"({"active":false,"running":false,"native":[],"editing":false,"game":{"w":0,"h":0,"sf":1},"state":{}})"},
        {get("/deck.json", keyed()), 200, "application/json", R"({"native":[],"deck":null})"},
        {get("/debug", keyed()), 200, "text/plain", "ok"},
        {get("/debug"), 404, "text/plain", "not found"},
        // Only GET and POST lead anywhere.
        {get("/index.html", "", "127.0.0.1:1", "PUT"), 404, "text/plain", "not found"},
        {get("/index.html", "", "127.0.0.1:1", "OPTIONS"), 404, "text/plain", "not found"},
        {get("/stream.json", keyed(), "127.0.0.1:1", "DELETE"), 404, "text/plain", "not found"},
        {get("/proxy", keyed()), 404, "text/plain", "not found"},
        {"POST /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() +
             "Content-Length: 2\r\nConnection: close\r\n\r\n{}",
         404, "text/plain", "not found"},
        // /proxy: the body, then the allow-list, then the service.
        {proxy("plain text"), 400, "text/plain", "bad json"},
        {proxy("[1,2]"), 403, "text/plain", "not allowed"},
        {proxy(R"({"method":"GET","path":"/api/%72eplays/5/download"})"), 403, "text/plain", "not allowed"},
        {proxy(R"({"method":"GET","path":"/api/me\\..\\replays"})"), 403, "text/plain", "not allowed"},
        {proxy(R"({"method":"GET","path":"/api/logout"})"), 403, "text/plain", "not allowed"},
        {proxy(R"({"method":"get","path":"/api/me"})"), 403, "text/plain", "not allowed"},
        {proxy(R"({"method":"GET","path":"/api/curl-fails"})"), 502, "text/plain", "Could not resolve host"},
        {proxy(R"({"method":"GET","path":"/api/me"}   )"), 200, "application/json",
         R"({"body":"{\"error\":\"no\"}","status":404})"},
        {"POST /proxy HTTP/1.1\r\nHost: localhost:1\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}",
         404, "text/plain", "not found"},
    };
    for (const auto& c : cases) {
        // The request text is printed with a failure, since the checks below are the same for all
        // rows and would not tell which row failed.
        SCOPED_TRACE(c.request);
        const auto r = round_trip(port, c.request);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->header("content-type"), c.type);
        EXPECT_EQ(r->header("cache-control"), std::optional<std::string>("no-store"));
        // Looks for headers that must not appear: one that would let other origins read the
        // answer, one that marks a compressed body, and one that offers byte ranges.
        for (const auto& [name, value] : r->headers) {
            EXPECT_TRUE(name != "access-control-allow-origin" && name != "content-encoding" &&
                        name != "accept-ranges")
                << name;
        }
        if (c.body != "*") {
            EXPECT_EQ(r->body, c.body);
        }
    }
    // A HEAD answer is the 404 without its body.
    const auto head = round_trip(port, get("/index.html", "", "127.0.0.1:1", "HEAD"), true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 404);
    // Answers are not compressed or cut into ranges.
    const auto whole = round_trip(port, get("/index.html", "Accept-Encoding: gzip, br\r\nRange: bytes=0-3\r\n"));
    ASSERT_TRUE(whole);
    // Honouring the Range header would give a 206 with four bytes. A plain 200 with the full page
    // shows that both request headers were ignored.
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, shimmed);
}

// Three calls go through /proxy and are then read back from the fake backend. The first is sent
// before a token exists, the second has an object as its body, and the third names no method.
TEST_F(StreamServerTest, ProxyCarriesTheTokenAndNoBodyUnlessItIsText) {
    const auto port = start();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(round_trip(port, proxy(R"({"method":"POST","path":"/api/rooms/12/sync","body":"{\"a\":1}"})")));
    state->token.set("tok3n");
    // The two dots are in the query, not in the path, so the allow-list lets them through. The
    // body is a JSON object and not a string, so the service is to receive no body at all.
    ASSERT_TRUE(round_trip(port, proxy(R"({"method":"GET","path":"/api/me?x=..","body":{"a":1}})")));
    ASSERT_TRUE(round_trip(port, proxy(R"({"path":"/api/me"})")));
    // `made` is filled on server threads, so it is read under the lock. Each round trip ended
    // before the next began, so the records are in the order the requests were sent.
    std::lock_guard guard(calls->lock);
    ASSERT_EQ(calls->made.size(), 3u);
    EXPECT_EQ(calls->made[0].method, "POST");
    EXPECT_EQ(calls->made[0].path, "/api/rooms/12/sync");
    EXPECT_EQ(calls->made[0].token, std::nullopt);
    EXPECT_EQ(calls->made[0].body, std::optional<std::string>("{\"a\":1}"));
    EXPECT_EQ(calls->made[1].path, "/api/me?x=..");
    EXPECT_EQ(calls->made[1].token, std::optional<std::string>("tok3n"));
    EXPECT_EQ(calls->made[1].body, std::nullopt);
    // Without a `method` in the JSON the call goes out as a GET.
    EXPECT_EQ(calls->made[2].method, "GET");
}

TEST_F(StreamServerTest, AProxyCallThatWaitsOnTheServiceHoldsUpNoPoll) {
    const auto port = start();
    ASSERT_NE(port, 0);
    std::optional<Reply> slow;
    // The call needs its own thread because round_trip returns only once the backend has been let
    // go, which this test does further down.
    std::thread caller([&] { slow = round_trip(port, proxy(R"({"path":"/api/slow"})")); });
    {
        std::unique_lock guard(calls->lock);
        // A non-empty `made` proves that the backend has been entered, so the polls really run
        // beside a waiting call. The predicate also covers a call that arrived before this wait
        // began.
        ASSERT_TRUE(calls->changed.wait_for(guard, 10s, [&] { return !calls->made.empty(); }));
    }
    // A keep-alive poller meanwhile, as the run timer's page polls.
    const int fd = stream_client::connect_to(port);
    stream_client::Reader reader(fd);
    // There is no `Connection: close` here, so all twenty polls travel over the one connection.
    const std::string poll = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() + "\r\n";
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(stream_client::send_all(fd, poll));
        const auto r = reader.read();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 200);
    }
    ::close(fd);
    EXPECT_FALSE(slow) << "the service call ended before the polls";
    {
        std::lock_guard guard(calls->lock);
        // The flag is set under the lock, so the backend can't test it, find it false and then
        // miss the signal that follows.
        calls->slow_released = true;
    }
    calls->changed.notify_all();
    caller.join();
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->status, 200);
}

TEST_F(StreamServerTest, TheProbeIsStampedWhateverTheAnswerButNotWhenRefusedFirst) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // A Host without a port is turned away before the probe is looked at, so the stamp stays 0.
    // The same target with a good Host gets a 404 and is stamped all the same.
    EXPECT_EQ(round_trip(port, get("/nothing?probe=1", "", "localhost"))->status, 403);
    EXPECT_EQ(shell::INGAME_LAST_SEEN_MS.load(), 0u);
    EXPECT_EQ(round_trip(port, get("/nothing?probe=1"))->status, 404);
    EXPECT_EQ(shell::INGAME_LAST_SEEN_MS.load(), 1'700'000'000'123u);
    shell::INGAME_LAST_SEEN_MS = 0;
    const auto all = round_trip(port, get("/all.html?k=" + KEY + "&probe=1&ig=1"));
    EXPECT_EQ(all->status, 200);
    EXPECT_EQ(all->body, ALL);
    EXPECT_EQ(shell::INGAME_LAST_SEEN_MS.load(), 1'700'000'000'123u);
    shell::INGAME_LAST_SEEN_MS = 0;
    state->enabled = false;  // off answers 503 to everything, until the listener has gone
    // The bad Host would normally give a 403, so a 503 shows that the switch is checked first. The
    // listener may already have gone by now, and then there is no answer to check.
    const auto off = round_trip(port, get("/nothing?probe=1", "", "nohost"));
    if (off) {
        EXPECT_EQ(off->status, 503);
        EXPECT_EQ(off->body, "stream server is off");
    }
    EXPECT_EQ(shell::INGAME_LAST_SEEN_MS.load(), 0u);
}

TEST_F(StreamServerTest, TheFirstWidthUnder1500ReportedToDebugRaisesOverlaySmall) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // The second number is how often overlay-small must be raised. 1499 is the last width that
    // counts and 1500 the first that doesn't. A plus sign and leading zeros are accepted, while
    // empty, negative or trailing text is not. In `vw=abc&vw=100` the first `vw` decides, so the
    // valid second one changes nothing.
    const std::vector<std::pair<std::string, int>> cases = {
        {"/debug?vw=1499&vh=800", 1}, {"/debug?vw=1500", 0},      {"/debug?vw=", 0},
        {"/debug?vw=800px", 0},       {"/debug?vw=-1", 0},         {"/debug?vh=5", 0},
        {"/debug?vw=+800", 1},        {"/debug?vw=0800", 1},       {"/debug?vw=abc&vw=100", 0},
        {"/debug", 0},                {"/debug?x=1&vw=12", 1},     {"/debug?vw=99999999999", 0},
    };
    for (const auto& [target, raised] : cases) {
        *small = 0;
        const auto r = round_trip(port, get(target, keyed()));
        ASSERT_TRUE(r) << target;
        EXPECT_EQ(r->status, 200) << target;
        EXPECT_EQ(r->body, "ok") << target;
        // Read straight after the answer, so this also asks that the counter is raised before the
        // reply goes out.
        EXPECT_EQ(small->load(), raised) << target;
    }
}

TEST_F(StreamServerTest, BusyPortsAreSkippedAndNoFreePortLeavesPortZero) {
    std::vector<int> held;
    // Occupying the first two ports makes 24062 the first one the server can take.
    for (std::uint16_t p : {24060, 24061}) {
        const int fd = stream_client::hold_port(p);
        if (fd >= 0) held.push_back(fd);  // else someone else holds it: busy either way
    }
    // Tries the expected port first: if another program has it, the result would say nothing about
    // the server, so the test is skipped.
    const int probe = stream_client::hold_port(24062);
    if (probe < 0) GTEST_SKIP() << "24062 is taken on this machine";
    ::close(probe);
    EXPECT_EQ(start(), 24062);
    EXPECT_EQ(nlohmann::json::parse(stream_info_json(*state))["port"], 24062);
    state->enabled = false;
    // The server must have let go of 24062 before the loop below can take it, along with the rest
    // of the range up to 24069.
    ASSERT_TRUE(wait_for([&] { return !state->alive.load(); }));
    for (std::uint16_t p = 24062; p < 24070; ++p)
        if (const int fd = stream_client::hold_port(p); fd >= 0) held.push_back(fd);
    state->enabled = true;
    // With all ten ports taken the server ends by itself and reports port 0. The switch is left
    // on: failing to bind doesn't turn it off.
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(wait_for([&] { return !state->alive.load(); }));
    EXPECT_TRUE(state->enabled.load());
    EXPECT_EQ(state->port_value(), 0);
    for (int fd : held) ::close(fd);
}

TEST_F(StreamServerTest, SwitchingOffFreesThePortAndOnAgainServesOnce) {
    std::atomic<int> threads{0};
    ServerOptions options;
    // Counts every thread the server asks for, and still starts it, so the total shows whether a
    // second start did anything.
    options.spawn = [&](std::function<void()> body) {
        ++threads;
        std::thread(std::move(body)).detach();
        return true;
    };
    // However rarely the switch is asked to be looked at, it is looked at every half second.
    options.watch = std::chrono::hours(1);
    const auto port = start(options);
    ASSERT_NE(port, 0);
    // A second switch-on while serving starts nothing.
    start_stream_server(state, test_deps(calls, small), options);
    EXPECT_EQ(threads.load(), 2);  // the server thread and its listener
    // An idle keep-alive connection stays open across the switch.
    const int idle = stream_client::connect_to(port);
    ASSERT_GE(idle, 0);
    const auto off_at = std::chrono::steady_clock::now();
    stream_set_enabled(*state, false, {});
    // Both signs are awaited: the port is no longer published and the server thread has finished.
    // Only then is the port itself tried.
    ASSERT_TRUE(wait_for([&] { return state->port_value() == 0 && !state->alive.load(); }));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - off_at);
    // Binding the port for real proves it is free, which a published port of 0 alone would not.
    const int again = stream_client::hold_port(port);
    EXPECT_GE(again, 0) << "the port is still bound";
    // Half a second at most for the look, and room for ending the listener on a busy machine.
    EXPECT_LE(took.count(), 500 + 1000) << "off to port free took " << took.count() << " ms";
    if (again >= 0) ::close(again);
    ::close(idle);
    state->enabled = true;
    EXPECT_NE(start(options), 0);
}

TEST_F(StreamServerTest, AWorkerThatCannotStartLeavesTheListenerServing) {
    // This pool's `spawn` turns every request for a thread down, so no worker can ever start; the
    // polls below must be answered without one.
    auto refusing = RequestPool::make({.max_workers = 4, .spawn = [](std::function<void()>) { return false; }});
    ServerOptions options;
    options.pool = refusing;
    const auto port = start(options);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 3; ++i) {
        const auto r = round_trip(port, get("/stream.json", keyed()));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
    }
    EXPECT_EQ(refusing->peak_workers(), 0u);
}

TEST_F(StreamServerTest, BrokenHugeAndStalledRequestsAreAnsweredOrClosedAndOthersGoOn) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // A half request that never ends holds its connection, not the server.
    const int stalled = stream_client::connect_to(port);
    // The request stops in the middle of the Host value and the connection stays open until the
    // test ends, so all the cases below run beside it.
    ASSERT_TRUE(stream_client::send_all(stalled, "GET /stream.json HTTP/1.1\r\nHost: 12"));
    const std::string big_json = "{\"path\":\"/api/me\",\"pad\":\"" + std::string(200'000, 'x') + "\"}";
    // Chunk sizes are hexadecimal. `5` covers `{"pat`, and `11` is 17 bytes: the 13 of
    // `h":"/api/me"}` and four spaces. The split falls inside the word `path`, so the JSON only
    // parses if the chunks are joined.
    std::string chunked_small = "POST /proxy HTTP/1.1\r\nHost: localhost:1\r\n" + keyed() +
                                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                                "5\r\n{\"pat\r\n11\r\nh\":\"/api/me\"}    \r\n0\r\n\r\n";
    std::string chunked_big = "POST /proxy HTTP/1.1\r\nHost: localhost:1\r\n" + keyed() +
                              "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    // Hexadecimal 1000 is 4096, so forty chunks make 163,840 bytes of body, with no Content-Length
    // to announce the size beforehand.
    for (int i = 0; i < 40; ++i) chunked_big += "1000\r\n" + std::string(4096, ' ') + "\r\n";
    chunked_big += "0\r\n\r\n";
    // The `s` suffix matters for the row with a NUL: a plain literal would be cut at that byte
    // when turned into a std::string, and the rest of the request would be lost.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"garbage", "\x01\x02\xff hello\r\n\r\n"s},
        {"no version", "GET /index.html\r\n\r\n"},
        {"1 MiB header", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:1\r\nX-Big: " +
                             std::string(1 << 20, 'a') + "\r\n\r\n"},
        {"NUL in target", "GET /index.html\0.js HTTP/1.1\r\nHost: 127.0.0.1:1\r\nConnection: close\r\n\r\n"s},
        {"oversized proxy body", proxy(big_json)},
        {"oversized chunked proxy body", chunked_big},
        {"long target", get("/" + std::string(20000, 'a'))},
    };
    for (const auto& [what, bytes] : hostile) {
        SCOPED_TRACE(what);
        const int fd = stream_client::connect_to(port);
        ASSERT_GE(fd, 0);
        stream_client::send_all(fd, bytes);  // the server may close before it has all
        stream_client::Reader reader(fd);
        // A close without any answer is accepted too. If an answer does come it must be a 4xx, so
        // a 200 or a 5xx fails the row.
        if (const auto r = reader.read()) {
            EXPECT_GE(r->status, 400);
            EXPECT_LT(r->status, 500);
        }
        ::close(fd);
        // After each bad request a new client must still be served; this is what shows that the
        // listener survived.
        const auto fine = round_trip(port, get("/stream.json", keyed()));
        ASSERT_TRUE(fine);
        EXPECT_EQ(fine->status, 200);
    }
    // A chunked body that fits is read whole.
    const auto r = round_trip(port, chunked_small);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    ::close(stalled);
}

TEST_F(StreamServerTest, ManyKeepAliveClientsGetEveryAnswerRightWithinTheThreadCap) {
    state->stream_json.set("{\"run\":{\"pp\":123.5},\"pad\":\"" + std::string(2000, 'p') + "\"}");
    state->native.set("[\"live\"]");
    state->game_w = 1920;
    state->game_h = 1080;
    // Taken straight from the state, which doesn't change during the run, so every reply must
    // match it byte for byte.
    const std::string expected = stream_snapshot(*state);
    // Counted before the server and the clients start, so the limit at the end covers just the
    // threads this test adds.
    const unsigned before = thread_count();
    const auto port = start();
    ASSERT_NE(port, 0);
    constexpr int CLIENTS = 64, TOTAL = 50'000;
    std::atomic<int> next{0}, right{0}, wrong{0}, lost{0};
    std::atomic<unsigned> most{0};
    std::atomic<bool> running{true};
    std::thread watch([&] {
        while (running) {
            const unsigned n = thread_count();
            unsigned seen = most.load();
            // Raises `most` to `n` if `n` is larger. A failed exchange loads the current value
            // into `seen`, so the loop ends either when the store succeeds or when the stored
            // value is already as high.
            while (n > seen && !most.compare_exchange_weak(seen, n)) {}
            std::this_thread::sleep_for(2ms);
        }
    });
    const std::string request = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\n" + keyed() + "\r\n";
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&] {
            int fd = -1;
            std::optional<stream_client::Reader> reader;
            // All clients draw from one counter, so exactly 50,000 requests are made between them
            // however unevenly they run. Each client ends on the first number at or past the
            // total.
            while (next.fetch_add(1) < TOTAL) {
                if (fd < 0) {
                    fd = stream_client::connect_to(port);
                    reader.emplace(fd);
                }
                std::optional<Reply> r;
                if (fd >= 0 && stream_client::send_all(fd, request)) r = reader->read();
                if (!r) {  // closed between two requests: once more on a new connection
                    if (fd >= 0) ::close(fd);
                    fd = stream_client::connect_to(port);
                    reader.emplace(fd);
                    if (fd >= 0 && stream_client::send_all(fd, request)) r = reader->read();
                }
                if (!r) {
                    ++lost;
                } else if (r->status == 200 && r->body == expected &&
                           r->header("cache-control") == std::optional<std::string>("no-store")) {
                    ++right;
                } else {
                    ++wrong;
                }
                // The server announced that it closes this connection. Setting `fd` to -1 makes
                // the next round open a new one instead of writing to a dead socket.
                if (r && r->closes()) {
                    ::close(fd);
                    fd = -1;
                }
            }
            if (fd >= 0) ::close(fd);
        });
    }
    for (auto& t : clients) t.join();
    running = false;
    watch.join();
    // Each drawn number ends as right, wrong or lost, so a full count of right ones means that no
    // request was dropped or answered badly.
    EXPECT_EQ(right.load(), TOTAL);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_LE(pool->peak_workers(), 32u);
    // The clients, the watcher, the server thread, its listener and at most 32 workers.
    EXPECT_LE(most.load(), before + CLIENTS + 1 + 2 + 32);
    std::printf("[ figures ] peak workers %u, peak threads %u (before %u)\n", pool->peak_workers(),
                most.load(), before);
}


// ---------------------------------------------------------------- clients that mean harm

std::size_t resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::size_t kib = 0;
    // Reads the file word by word until the `VmRSS:` label; the next word is the resident size in
    // kB, hence the factor of 1024. The result is 0 if the label isn't found.
    while (status >> key)
        if (key == "VmRSS:" && status >> kib) break;
    return kib * 1024;
}

// Finds out by binding the port and letting it go at once, so the answer holds only for that
// moment.
bool port_is_free(std::uint16_t port) {
    const int fd = stream_client::hold_port(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Clients that each send their request head a byte at a time and never finish it.
struct Trickle {
    std::vector<int> fds;
    // Read by the sender thread and cleared by the destructor, so it has to be atomic.
    std::atomic<bool> going{true};
    std::thread sender;
    Trickle(std::uint16_t port, int count, std::chrono::milliseconds every) {
        // All connections are made before the sender starts, and the list isn't changed after
        // that, so the thread can walk it without a lock.
        for (int i = 0; i < count; ++i) fds.push_back(stream_client::connect_to(port));
        sender = std::thread([this, every] {
            // No blank line follows, so the head is never complete. It is 4053 bytes long: at one
            // byte a second that lasts over an hour, at one every 100 ms nearly seven minutes.
            const std::string head = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\nX-Pad: " +
                                     std::string(4000, 'p');
            for (std::size_t at = 0; going && at < head.size(); ++at) {
                // MSG_NOSIGNAL turns a write to a connection the server has closed into an error
                // return. Without it SIGPIPE would end the whole test program.
                for (int fd : fds) ::send(fd, head.data() + at, 1, MSG_NOSIGNAL);
                // The pause is slept in 10 ms slices that look at `going`, so the destructor
                // doesn't have to sit out a full interval.
                const auto end = std::chrono::steady_clock::now() + every;
                while (going && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~Trickle() {
        // The order counts: the sender is stopped and joined before the sockets are closed, or it
        // could write to a descriptor number that has since been given to something else.
        going = false;
        sender.join();
        for (int fd : fds) ::close(fd);
    }
};

TEST_F(StreamServerTest, FortyClientsSendingAByteASecondHoldBackNoPoll) {
    ServerOptions options;
    options.head_deadline = 60s;  // they stay for the whole test
    const auto port = start(options);
    ASSERT_NE(port, 0);
    // Forty is more than the pool's 32 workers, so if each slow client held a worker there would
    // be none left for the poll.
    Trickle slow(port, 40, 1s);
    std::this_thread::sleep_for(200ms);
    // An OBS source polling every 150 ms on a kept-alive connection, for 3 s.
    const int fd = stream_client::connect_to(port);
    // The one-second limit on the reader is the real check: a poll that is held back makes read()
    // come back empty.
    stream_client::Reader reader(fd, 1s);
    const std::string poll = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() + "\r\n";
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(stream_client::send_all(fd, poll));
        const auto r = reader.read();
        ASSERT_TRUE(r) << "poll " << i << " was not answered within a second";
        EXPECT_EQ(r->status, 200);
        std::this_thread::sleep_for(150ms);
    }
    ::close(fd);
}

TEST_F(StreamServerTest, AHeadThatTakesTooLongIsCutHoweverSteadilyItComes) {
    ServerOptions options;
    // Much shorter than the almost seven minutes the trickled head would need, so only a limit on
    // the head as a whole can end it in time.
    options.head_deadline = 1s;
    const auto port = start(options);
    ASSERT_NE(port, 0);
    Trickle slow(port, 1, 100ms);  // 10 bytes a second: each read is quick, the head never ends
    stream_client::Reader reader(slow.fds[0], 10s);
    EXPECT_TRUE(reader.closed()) << "the head was let go on";
    // An idle kept-alive connection goes the same way, after its answer.
    const int idle = stream_client::connect_to(port);
    stream_client::Reader idle_reader(idle, 10s);
    ASSERT_TRUE(stream_client::send_all(idle, "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() + "\r\n"));
    ASSERT_TRUE(idle_reader.read());
    // The connection had a good answer and then stayed silent, so the close has to come from the
    // server's deadline and not from a bad request.
    EXPECT_TRUE(idle_reader.closed());
    ::close(idle);
}

TEST_F(StreamServerTest, ARequestLineOf64MiBIsCutWithoutTheServerHoldingIt) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // Built before the memory is measured, so the test's own 64 MiB copy is already part of
    // `before` and isn't taken for growth in the server.
    const std::string line = "GET /" + std::string(64u << 20, 'a');
    const std::size_t before = resident_bytes();
    std::size_t sent = 0;
    std::thread hostile([&] {
        const int fd = stream_client::connect_to(port);
        std::string_view rest = line;
        while (!rest.empty()) {
            // Sent in pieces of at most 64 KiB. When the server cuts the connection a send fails,
            // the loop stops, and `sent` shows how far it came.
            const auto n = ::send(fd, rest.data(), std::min<std::size_t>(rest.size(), 1 << 16), MSG_NOSIGNAL);
            if (n <= 0) break;
            rest.remove_prefix(static_cast<std::size_t>(n));
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    // The next client is answered meanwhile.
    const auto fine = round_trip(port, get("/stream.json", keyed()));
    // `sent` is a plain variable written by that thread, so it may be read only after the join.
    hostile.join();
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    EXPECT_LT(sent, line.size()) << "the server read the whole line";
    // Some growth is allowed for buffers and threads, but 16 MiB is well below the 64 MiB that
    // keeping the line would cost.
    EXPECT_LT(resident_bytes(), before + (16u << 20)) << "the line was kept";
}

TEST_F(StreamServerTest, ABodyLeftUnreadIsNeverTakenForTheNextRequest) {
    const auto port = start();
    ASSERT_NE(port, 0);
    // The body is a whole request of its own: answered, it would raise overlay-small.
    const std::string smuggled = "GET /debug?vw=100 HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() + "\r\n";
    // Leaves out `Connection: close` on purpose: only on a connection that is kept alive could
    // leftover body bytes be read as another request.
    auto with_length = [&](std::string_view method, std::string_view target, const std::string& body) {
        return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" +
               keyed() + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const std::string chunked = "POST /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() +
                                "Transfer-Encoding: chunked\r\n\r\n" + [&] {
                                    char size[16];
                                    // The chunk size must be hexadecimal. The inner request is 85
                                    // bytes long, so it is announced as `55`.
                                    std::snprintf(size, sizeof size, "%zx", smuggled.size());
                                    return std::string(size) + "\r\n" + smuggled + "\r\n0\r\n\r\n";
                                }();
    // In the last row the spaces run 10 bytes past the cap and the whole inner request lies behind
    // them, so a server that stopped reading at the cap and carried on would come upon it next.
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"POST to a route that reads no body", with_length("POST", "/stream.json", smuggled), 404},
        {"POST without the key", with_length("POST", "/index.html", smuggled), 404},
        {"GET with a body", with_length("GET", "/deck.json", smuggled), 200},
        {"chunked POST", chunked, 404},
        {"proxy body past its cap", with_length("POST", "/proxy", std::string(PROXY_BODY_CAP + 10, ' ') + smuggled), 400},
    };
    const std::string next = "GET /stream.json HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + keyed() + "\r\n";
    for (const auto& [what, request, status] : cases) {
        SCOPED_TRACE(what);
        *small = 0;
        const int fd = stream_client::connect_to(port);
        stream_client::Reader reader(fd, 2s);
        ASSERT_TRUE(stream_client::send_all(fd, request));
        const auto first = reader.read();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->status, status);
        // Kept alive, the connection answers what comes next, not what the body held.
        if (!first->closes() && stream_client::send_all(fd, next)) {
            // No second reply is fine, as the server may drop the connection. If one comes, its
            // status alone proves little, because /debug also answers 200; its body `ok` would
            // give the inner request away.
            if (const auto second = reader.read()) {
                EXPECT_EQ(second->status, 200);
                EXPECT_NE(second->body, "ok");
            }
        }
        ::close(fd);
        // The counter is the direct proof: had the inner request been carried out, its width of
        // 100 would have raised it to 1.
        EXPECT_EQ(small->load(), 0);
    }
}

TEST_F(StreamServerTest, AFullQueueOfServiceCallsBlocksNoOtherClient) {
    ServerOptions options;
    // One call can run and one can wait, so the third call at the same time is the first that
    // finds no room.
    options.pool = RequestPool::make({.max_workers = 1, .max_waiting = 1});
    const auto port = start(options);
    ASSERT_NE(port, 0);
    std::vector<std::thread> callers;
    // Sized beforehand so that each thread writes to its own slot and the vector doesn't move
    // while they run.
    std::vector<std::optional<Reply>> answers(2);
    auto call = [&](int i) {
        // `i` is captured by value because the parameter is gone as soon as call() returns, while
        // the thread goes on using it.
        callers.emplace_back([&, i] { answers[i] = round_trip(port, proxy(R"({"path":"/api/slow"})")); });
    };
    call(0);  // on the worker
    {
        std::unique_lock guard(calls->lock);
        ASSERT_TRUE(calls->changed.wait_for(guard, 10s, [&] { return !calls->made.empty(); }));
    }
    call(1);  // waiting for it
    // The second call can't be awaited through `made`, since it reaches the backend only after the
    // worker is free. A pause gives it time to get into the queue.
    std::this_thread::sleep_for(200ms);
    const auto refused = round_trip(port, proxy(R"({"path":"/api/slow"})"));
    ASSERT_TRUE(refused);
    // Turned away at once with a 503. This caller runs on the test's own thread, so if it were
    // left waiting the release further down would not be reached.
    EXPECT_EQ(refused->status, 503);
    const auto fine = round_trip(port, get("/stream.json", keyed()));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    {
        std::lock_guard guard(calls->lock);
        calls->slow_released = true;
    }
    calls->changed.notify_all();
    for (auto& t : callers) t.join();
    // The call that waited in the queue is served as well: it finds `slow_released` already true
    // and goes straight through.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(answers[i]) << i;
        EXPECT_EQ(answers[i]->status, 200) << i;
    }
}

TEST_F(StreamServerTest, OffFreesThePortWhileThirtyClientsHang) {
    ServerOptions options;
    // With a limit of a minute the hanging clients can't run out by themselves within the five
    // seconds allowed below, so it must be the switch that ends them.
    options.head_deadline = 60s;
    const auto port = start(options);
    ASSERT_NE(port, 0);
    Trickle hanging(port, 30, 1s);
    std::optional<Reply> waiting;  // and a /proxy call that waits on the service
    std::thread caller([&] { waiting = round_trip(port, proxy(R"({"path":"/api/slow"})")); });
    {
        std::unique_lock guard(calls->lock);
        ASSERT_TRUE(calls->changed.wait_for(guard, 10s, [&] { return !calls->made.empty(); }));
    }
    std::this_thread::sleep_for(300ms);
    const auto off_at = std::chrono::steady_clock::now();
    state->enabled = false;
    // Long before any of them would be let go for its own sake.
    EXPECT_TRUE(wait_for([&] { return !state->alive.load() && port_is_free(port); }, 5s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - off_at);
    std::printf("[ figures ] off to port free with 30 clients hanging: %lld ms\n",
                static_cast<long long>(took.count()));
    // Freeing the port is not enough: each hanging client must also see its connection end.
    for (int fd : hanging.fds) {
        stream_client::Reader reader(fd, 2s);
        EXPECT_TRUE(reader.closed());
    }
    caller.join();  // its connection ended unanswered
    EXPECT_FALSE(waiting);
    {
        // The backend is let go only now, after the port was found free, so the switch-off can't
        // have waited for the service call to return. The release lets the worker thread finish.
        std::lock_guard guard(calls->lock);
        calls->slow_released = true;
    }
    calls->changed.notify_all();
}

TEST_F(StreamServerTest, AListenerThreadThatCannotStartLeavesNoPortBound) {
    std::atomic<int> spawned{0};
    ServerOptions options;
    options.spawn = [&](std::function<void()> body) {
        // The count is 0 on the first call, which starts the server thread; each later call gets
        // false.
        if (spawned++ > 0) return false;  // the server thread starts; its listeners never do
        std::thread(std::move(body)).detach();
        return true;
    };
    EXPECT_EQ(start(options), 0);
    ASSERT_TRUE(wait_for([&] { return !state->alive.load(); }));
    // Goes through the whole range, so a port that was bound for a listener and then left behind
    // would show up by its number.
    for (std::uint16_t p = 24060; p < 24070; ++p) EXPECT_TRUE(port_is_free(p)) << p;
    // Switched on again, it finds its first port free.
    EXPECT_EQ(start(), 24060);
}

}  // namespace

// The stream server alone, for the browser tests: the program's own asset table and request
// handling, a fake service behind /proxy, and the state a test sets line by line on stdin:
//   push <json> | deck <json> | token <text> | native <json> | flags <active> <running> <editing>
//   | game <w> <h> <scale> | off | on
// It prints "port <n>" once bound (0: none free) and "event overlay-small" when raised.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "config/app_config.h"
#include "config/service_address.h"
#include "framework/assets.h"
#include "online/requests.h"
#include "online/stream/commands.h"
#include "online/stream/server.h"

using namespace online::stream;

// Runs the stream server in a process of its own and lets a test drive it through standard input
// and output. The server and the command loop share one StreamState: the loop writes values into
// it, and the server reports its port and whether it is alive through it. Each command is answered
// with an "ok" line once it has been applied, so a test can wait for that before looking at the
// result. End of input shuts the server down.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: stream_serve <key> <service origin>\n");
        return 2;
    }
    // Static, so the copies of say held by callbacks can use it without capturing it. The lock
    // keeps lines from different threads whole, and std::endl flushes each one to the waiting
    // test.
    static std::mutex out_lock;
    auto say = [](const std::string& line) {
        std::lock_guard guard(out_lock);
        std::cout << line << std::endl;
    };
    auto state = std::make_shared<shell::StreamState>();
    state->key = argv[1];
    state->enabled = true;
    // Built once from the second argument; being static, it can be used by the asset callback
    // without a capture.
    static const framework::AssetTable table =
        config::table_with_service_address(config::asset_table(), argv[2]);
    online::LinkSettings link{"/usr/bin/curl", argv[2], "", ""};
    StreamDeps deps;
    deps.asset = [](std::string_view key) -> std::optional<StoredFile> {
        auto bytes = table.get(key);
        if (!bytes) return std::nullopt;
        return StoredFile{std::string(bytes->begin(), bytes->end()),
                          std::string(framework::mime_type_for(key))};
    };
    deps.overlay_small = [say] { say("event overlay-small"); };
    deps.backend = [link](const online::BackendRequest& r) { return online::backend_call(link, r); };
    deps.now_ms = [] {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
    };
    auto start = [&] { start_stream_server(state, deps); };
    auto report = [&] {
        // Waits about two seconds at most, and stops early when a port appears or the server is no
        // longer alive.
        for (int i = 0; i < 400 && state->port_value() == 0 && state->alive.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        say("port " + std::to_string(state->port_value()));
    };
    start();
    report();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        std::string rest;
        // Skips the blanks after the command word and keeps the rest unchanged, so JSON with
        // spaces arrives whole; with no argument, rest stays empty.
        std::getline(in >> std::ws, rest);
        if (word == "push") state->stream_json.set(rest);
        else if (word == "deck") state->deck_json.set(rest);
        else if (word == "token") state->token.set(rest);
        else if (word == "native") state->native.set(rest);
        else if (word == "flags") {
            int a = 0, r = 0, e = 0;
            std::istringstream(rest) >> a >> r >> e;
            state->active = a != 0;
            state->running = r != 0;
            state->editing = e != 0;
        } else if (word == "game") {
            // A missing scale keeps its default: "game 800 600" sets 800, 600 and 1000.
            std::uint32_t w = 0, h = 0, s = 1000;
            std::istringstream(rest) >> w >> h >> s;
            state->game_w = w;
            state->game_h = h;
            state->scale = s;
        } else if (word == "off") {
            // The port line is held back until the server has ended, so a following "on" starts
            // from a stopped one.
            stream_set_enabled(*state, false, {});
            while (state->alive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            say("port 0");
        } else if (word == "on") {
            stream_set_enabled(*state, true, start);
            report();
        }
        say("ok " + word);
    }
    // The server's callbacks use the static table and lock, which are destroyed after main
    // returns, so it has to end first.
    state->enabled = false;
    while (state->alive.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 0;
}

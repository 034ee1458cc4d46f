// A small program on the framework for the end-to-end tests: fixture pages from probe_ui/, the
// program's own security policy, and commands that answer in each of the ways a command can.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "config/app_config.h"
#include "framework/app.h"
#include "framework/test_control.h"

namespace config {
framework::AssetTable probe_table();
}

namespace {

std::atomic<int> handled{0};
framework::App the_app;

void handle(framework::CommandCall call, framework::Responder r) {
    if (call.name == "count") return r.ok(handled.load());
    ++handled;
    if (call.name == "echo") {
        nlohmann::json headers = nlohmann::json::object();
        for (auto& [k, v] : call.headers) headers[k] = v;
        return r.ok({{"name", call.name}, {"label", call.label}, {"raw", call.raw}, {"payload", call.payload},
                     {"headers", headers}, {"bodySize", call.body.size()}});
    }
    if (call.name == "bytes") {
        if (call.raw) return r.bytes(call.body);
        framework::Bytes out(call.payload.value("n", 0));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i % 251);
        return r.bytes(std::move(out));
    }
    if (call.name == "fail") return r.fail(call.payload.value("text", "failed"));
    if (call.name == "drop") return;
    if (call.name == "twice") {
        r.ok("first");
        r.ok("second");
        return;
    }
    if (call.name == "restart_now") the_app.restart();
    if (call.name == "restart_from_worker") {
        std::thread([] { the_app.restart(); }).detach();
        return r.ok(nullptr);
    }
    if (call.name == "throw") throw std::runtime_error("the command threw");
    // The configured window "shown_later", made hidden with its page waiting for its first show.
    if (call.name == "make_shown_later") {
        auto made = the_app.create_window("shown_later", framework::PageLoad::when_shown);
        return made ? r.ok(nullptr) : r.fail(made.error());
    }
    if (call.name == "later") {
        std::thread([r] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            r.ok("from a worker");
        }).detach();
        return;
    }
    r.fail("Command " + call.name + " not found");
}

}  // namespace

int main(int argc, char** argv) {
    framework::AppConfig c;
    const char* identifier = std::getenv("PROBE_IDENTIFIER");
    c.info = {"Probe", "0.0.1", identifier ? identifier : "com.example.probe", "probe"};
    framework::WindowRecord main;
    main.label = "main";
    main.url = "index.html";
    main.visible = false;
    framework::WindowRecord second = main;
    second.label = "second";
    framework::WindowRecord shown_later = main;
    shown_later.label = "shown_later";
    shown_later.create = false;
    c.windows = {main, second, shown_later};
    // With PROBE_FIRST_PAGE (main's page, query and all) main's page loads first and a third
    // window, like the second, waits for it, as the program's windows wait for the hub's page.
    if (const char* first = std::getenv("PROBE_FIRST_PAGE")) {
        c.windows[0].url = first;
        framework::WindowRecord third = main;
        third.label = "third";
        c.windows.push_back(third);
        c.first_page = "main";
    }
    c.plugins = {{"deep-link", {{"desktop", {{"schemes", {"probe"}}}}}}};
    // The update feed and key a test serves; without them the updater has nothing to ask.
    const char* feed = std::getenv("PROBE_UPDATE_FEED");
    const char* pubkey = std::getenv("PROBE_UPDATE_PUBKEY");
    c.plugins["updater"] = {{"endpoints", {feed ? feed : ""}}, {"pubkey", pubkey ? pubkey : ""}};
    c.assets = config::probe_table();
    c.content_security_policy = std::string(config::content_security_policy());
    // Tests that need script in frames of other origins relax the policy for themselves.
    if (const char* csp = std::getenv("PROBE_CONTENT_SECURITY_POLICY")) c.content_security_policy = csp;
    framework::Builder b;
    b.single_instance([](framework::App& app, const std::vector<std::string>& args, const std::string& cwd) {
         app.emit("second-launch", {{"args", args}, {"cwd", cwd}});
     })
        .updater()
        .invoke_handler(handle);
    auto app = b.build(std::move(c), argc, argv);
    if (!app) {
        std::fprintf(stderr, "probe: %s\n", app.error().c_str());
        return 101;
    }
    if (const char* control = std::getenv("MIRELOQUIN_TEST_CONTROL")) framework::start_test_control(app.value(), control);
    the_app = app.value();
    // The exit callback leaves a mark, so tests see which ways out pass through it.
    app.value().run([](framework::App&, framework::RunEvent e) {
        const char* marker = std::getenv("PROBE_EXIT_MARKER");
        if (e == framework::RunEvent::exit && marker) {
            if (FILE* f = std::fopen(marker, "a")) {
                std::fputs("exit\n", f);
                std::fclose(f);
            }
        }
    });
}

// A Host with nothing behind it, for programs that measure the shell rather than check what it
// asks for: no windows, no tray, no desktop, events dropped, and every piece of work run at once
// where it is handed over. A measurement that needs a real loop or pool overrides those three.
#pragma once

#include "shell/host.h"

namespace shell::testing {

struct IdleHost : Host {
    struct NoDesktop : DesktopServices {
        Status open_uri(const std::string&) override { return {}; }
        Status start_program(const std::string&, const std::string&) override { return {}; }
        Status copy_to_clipboard(const std::string&) override { return {}; }
        void choose_folder(const std::string&, const std::string&,
                           std::function<void(std::optional<std::string>)> done) override {
            done(std::nullopt);
        }
    } desk;

    std::shared_ptr<WindowPort> window(std::string_view) override { return nullptr; }
    void emit(std::string_view, nlohmann::json) override {}
    Status emit_to(std::string_view, std::string_view, nlohmann::json) override { return {}; }
    Result<std::vector<std::shared_ptr<CheckItemPort>>> create_tray(framework::TrayOptions) override {
        return std::vector<std::shared_ptr<CheckItemPort>>{};
    }
    Status register_link_schemes() override { return {}; }
    std::vector<std::string> start_links() override { return {}; }
    void handle_link_arguments(const std::vector<std::string>&) override {}
    void listen(std::string, std::function<void(const nlohmann::json&)>) override {}
    Result<framework::Shortcut> parse_shortcut(std::string_view) override {
        return framework::Shortcut{};
    }
    void exit(int) override {}
    void restart() override {}
    void run_task(std::function<void()> fn) override { fn(); }
    void run_blocking(std::string_view, std::function<void()> fn) override { fn(); }
    void run_on_main(std::function<void()> fn) override { fn(); }
    Status spawn_thread(std::string, std::function<void()>) override { return {}; }
    std::optional<std::filesystem::path> data_dir() override { return std::nullopt; }
    std::optional<std::filesystem::path> log_dir() override { return std::nullopt; }
    DesktopServices& desktop() override { return desk; }
};

}  // namespace shell::testing

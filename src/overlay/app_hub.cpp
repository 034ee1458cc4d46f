/*
 * Serves the hub's requests by passing them to the framework's application handle, the platform
 * layer or the standard library. Its state is the handle and a function that yields the display
 * connection. That function is called anew at each use instead of its result being kept, because
 * the connection belongs to the calling thread.
 */
#include "overlay/app_hub.h"

#include <chrono>
#include <thread>

#include "platform/processes.h"
#include "platform/warning_sound.h"
#include "shell/app_window.h"
#include "shell/helpers.h"

namespace overlay {

namespace {

class AppHubDesk final : public HubDesk {
  public:
    AppHubDesk(framework::App app, std::function<platform::OtherWindows*()> windows)
        : app_(std::move(app)), windows_(std::move(windows)) {}
    std::shared_ptr<shell::WindowPort> hub() override {
        auto w = app_.get_window("hub");
        if (!w) return nullptr;
        return shell::app_window(std::move(*w));
    }
    void emit(std::string_view name, nlohmann::json payload) override {
        app_.emit(name, std::move(payload));
    }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        return app_.emit_to(label, name, std::move(payload));
    }
    Result<std::optional<framework::Monitor>> primary_monitor() override {
        return app_.primary_monitor();
    }
    OsuWatch fresh_watch() override {
        return osu_watch_new(platform::make_process_list(), windows_());
    }
    bool foreground_is_ours() override {
        platform::OtherWindows* w = windows_();
        if (!w) return false;
        const std::uint32_t fg = w->foreground_pid();
        // Pid 0 counts as no known foreground window, so it never matches.
        return fg != 0 && fg == platform::current_process_id();
    }
    void warning_sound() override {
        app_.run_on_main([] { platform::warning_sound(); });
    }
    void detach(std::function<void()> body) override {
        try {
            // An exception that leaves a thread's function ends the whole program through
            // std::terminate, so the inner catch has to stay inside the lambda; the outer one only
            // meets a failure to set up or start the thread. Nothing joins the thread, so body
            // must own whatever it uses or be sure that it outlives the thread.
            std::thread([body = std::move(body)] {
                try {
                    body();
                } catch (...) {
                    // a short helper thread's failure leaves the hub as it is
                }
            }).detach();
        } catch (...) {
            // no thread to be had: the step is skipped
        }
    }
    void sleep_ms(unsigned ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::uint64_t now_ms() override { return shell::now_ms(); }

  private:
    framework::App app_;
    std::function<platform::OtherWindows*()> windows_;
};

}  // namespace

std::unique_ptr<HubDesk> make_app_hub_desk(framework::App app,
                                           std::function<platform::OtherWindows*()> windows) {
    return std::make_unique<AppHubDesk>(std::move(app), std::move(windows));
}

}  // namespace overlay

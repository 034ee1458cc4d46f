#include "overlay/app_desk.h"

#include <thread>

#include "overlay/loop.h"
#include "platform/other_windows.h"

namespace overlay {

namespace {

class FrameworkWindow final : public OverlayWindow {
public:
    explicit FrameworkWindow(framework::Window w) : w_(std::move(w)) {}
    // Overlays never take the keyboard from the game.
    Status show() override { return w_.show_inactive(); }
    Status hide() override { return w_.hide(); }
    Status destroy() override { return w_.destroy(); }
    Status set_focus() override { return w_.set_focus(); }
    Status set_position(int x, int y) override { return w_.set_position(framework::Position{false, double(x), double(y)}); }
    Status set_size(int w, int h) override { return w_.set_size(framework::Size{false, double(w), double(h)}); }
    Status set_always_on_top(bool on) override { return w_.set_always_on_top(on); }
    Status set_ignore_cursor_events(bool ignore) override { return w_.set_ignore_cursor_events(ignore); }
    Status set_drawn_region(std::optional<std::vector<framework::Rect>> region) override {
        return w_.set_drawn_region(std::move(region));
    }
    Result<bool> is_visible() override { return w_.is_visible(); }
    Result<framework::PhysicalPosition> outer_position() override { return w_.outer_position(); }
    Result<framework::PhysicalSize> outer_size() override { return w_.outer_size(); }
    Status set_unmanaged(bool on) override { return w_.set_unmanaged(on); }
    Result<std::uint64_t> native_id() override {
        const auto id = w_.native_id();
        if (!id.ok()) return framework::fail(id.error());
        return std::uint64_t(id.value());
    }

private:
    framework::Window w_;
};

class AppDesk final : public Desk {
public:
    explicit AppDesk(framework::App app) : app_(std::move(app)) {}
    std::shared_ptr<OverlayWindow> window(std::string_view label) override {
        auto w = app_.get_window(label);
        if (!w) return nullptr;
        return std::make_shared<FrameworkWindow>(std::move(*w));
    }
    std::shared_ptr<OverlayWindow> build_overlay_window(std::string_view label) override {
        if (auto w = window(label)) return w;
        if (!app_.window_record(label)) return nullptr;
        // Its page loads when the loop first shows it: an overlay the game never brings up costs
        // the web process nothing, and its page asks for what it shows as it loads.
        auto made = app_.create_window(label, framework::PageLoad::when_shown);
        if (!made) return nullptr;
        // Windows over the game never take the keyboard from it; the backdrop stands in for the
        // game and may.
        if (label != "backdrop") (void)made.value().set_focusable(false);
        return std::make_shared<FrameworkWindow>(std::move(made.value()));
    }
    Result<std::vector<framework::Monitor>> monitors() override { return app_.monitors(); }
    Result<std::optional<framework::Monitor>> primary_monitor() override { return app_.primary_monitor(); }
    Result<std::optional<framework::Monitor>> monitor_at(framework::PhysicalPosition p) override {
        return app_.monitor_at(p);
    }
    void emit(std::string_view name, nlohmann::json payload) override { app_.emit(name, std::move(payload)); }
    Result<framework::SeeThrough> see_through() override { return app_.see_through(); }
    Status emit_to(std::string_view label, std::string_view name, nlohmann::json payload) override {
        return app_.emit_to(label, name, std::move(payload));
    }
    void keep_over_game(StackWish wish) override {
        // The keeper's thread starts with the first wish that holds an overlay, over a display
        // connection of its own; without a display there is nothing to keep.
        if (!keeper_started_ && !wish.overlays.empty()) {
            keeper_started_ = true;
            try {
                std::thread([keeper = keeper_] {
                    try {
                        const auto windows = platform::open_other_windows();
                        if (!windows) return;
                        keeper->run(*windows, [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
                    } catch (...) {
                        // the overlays stay where the last show put them
                    }
                }).detach();
            } catch (...) {
                // no thread to be had: the shows still raise the overlays
            }
        }
        keeper_->want(std::move(wish));
    }

private:
    framework::App app_;
    std::shared_ptr<StackKeeper> keeper_ = std::make_shared<StackKeeper>();
    bool keeper_started_ = false;  // the loop's thread alone calls keep_over_game
};

class AppShortcuts final : public Shortcuts {
public:
    explicit AppShortcuts(framework::App app) : app_(std::move(app)) {}
    framework::Result<framework::Shortcut> parse(std::string_view text) override { return framework::parse_shortcut(text); }
    Status register_key(const framework::Shortcut& key) override { return app_.register_shortcut(key); }
    Status unregister_key(const framework::Shortcut& key) override { return app_.unregister_shortcut(key); }
    bool is_registered(const framework::Shortcut& key) override { return app_.is_shortcut_registered(key); }

private:
    framework::App app_;
};

}  // namespace

std::unique_ptr<Shortcuts> make_app_shortcuts(framework::App app) { return std::make_unique<AppShortcuts>(std::move(app)); }

std::unique_ptr<Desk> make_app_desk(framework::App app) { return std::make_unique<AppDesk>(std::move(app)); }

}  // namespace overlay

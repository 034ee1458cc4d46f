/*
 * Lets code that knows only WindowPort drive a real framework window. app_window moves the window
 * into a shared adapter, and each call on the port goes straight to that window, with its status
 * or result handed back unchanged. The adapter holds nothing but the window, so every query reads
 * the window's state at the time of the call.
 */
#include "shell/app_window.h"

namespace shell {

namespace {

class AppWindow final : public WindowPort {
  public:
    explicit AppWindow(framework::Window w) : w_(std::move(w)) {}
    std::string label() const override { return w_.label(); }
    // No separate web view name is kept, so this answer holds only while the two labels are the
    // same.
    std::string webview_label() const override { return w_.label(); }
    Status show() override { return w_.show(); }
    Status hide() override { return w_.hide(); }
    Status unminimize() override { return w_.unminimize(); }
    Status minimize_inactive() override { return w_.minimize_inactive(); }
    Status maximize() override { return w_.maximize(); }
    Status unmaximize() override { return w_.unmaximize(); }
    Status set_focus() override { return w_.set_focus(); }
    Status center() override { return w_.center(); }
    Status set_always_on_top(bool on) override { return w_.set_always_on_top(on); }
    Status set_skip_taskbar(bool skip) override { return w_.set_skip_taskbar(skip); }
    Status set_resizable(bool on) override { return w_.set_resizable(on); }
    Status set_focusable(bool on) override { return w_.set_focusable(on); }
    Status set_min_size(std::optional<framework::Size> size) override {
        return w_.set_min_size(size);
    }
    Status set_position(framework::Position p) override { return w_.set_position(p); }
    Status set_size(framework::Size s) override { return w_.set_size(s); }
    // A failed query is an error in the Result, not false; callers must tell the two apart.
    Result<bool> is_visible() override { return w_.is_visible(); }
    Result<bool> is_maximized() override { return w_.is_maximized(); }
    Result<bool> is_minimized() override { return w_.is_minimized(); }
    Result<framework::PhysicalPosition> outer_position() override { return w_.outer_position(); }
    Result<framework::PhysicalSize> outer_size() override { return w_.outer_size(); }
    // Two layers: the Result may fail, and a successful one may still hold no monitor.
    Result<std::optional<framework::Monitor>> current_monitor() override {
        return w_.current_monitor();
    }

  private:
    framework::Window w_;
};

}  // namespace

std::shared_ptr<WindowPort> app_window(framework::Window window) {
    return std::make_shared<AppWindow>(std::move(window));
}

}  // namespace shell

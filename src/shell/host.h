// What the shell asks of the running application: windows by label, events, the tray, deep
// links, shortcuts, threads and the desktop's services. The program hands the framework's App
// behind this (program_hooks.cpp); tests hand a fake, so the shell runs without a display.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/geometry.h"
#include "framework/result.h"
#include "framework/shortcut.h"
#include "framework/tray.h"

namespace shell {

using framework::Result;
using framework::Status;

// One window, by label: what the shell's handlers and the areas (the overlay's hub modes) ask of
// it. Requests answer an error when the window has gone.
class WindowPort {
  public:
    virtual ~WindowPort() = default;
    virtual std::string label() const = 0;
    // The label of the window's only web view (empty when it has none or several).
    virtual std::string webview_label() const = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status unminimize() = 0;
    // Minimised into the taskbar; the active window stays active (a hidden window is mapped
    // minimised).
    virtual Status minimize_inactive() = 0;
    virtual Status maximize() = 0;
    virtual Status unmaximize() = 0;
    virtual Status set_focus() = 0;
    virtual Status center() = 0;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_skip_taskbar(bool skip) = 0;
    virtual Status set_resizable(bool on) = 0;
    virtual Status set_focusable(bool on) = 0;
    virtual Status set_min_size(std::optional<framework::Size> size) = 0;  // nothing: no limit
    virtual Status set_position(framework::Position position) = 0;
    virtual Status set_size(framework::Size size) = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<framework::PhysicalPosition> outer_position() = 0;
    virtual Result<framework::PhysicalSize> outer_size() = 0;
    virtual Result<std::optional<framework::Monitor>> current_monitor() = 0;
};

class CheckItemPort {
  public:
    virtual ~CheckItemPort() = default;
    virtual Status set_checked(bool checked) = 0;
};

// The desktop's services the commands reach.
class DesktopServices {
  public:
    virtual ~DesktopServices() = default;
    // Opens a URI (http(s), osu://, file://) with the desktop's handler; not awaited.
    virtual Status open_uri(const std::string& uri) = 0;
    // Starts a program with one argument; not awaited.
    virtual Status start_program(const std::string& program, const std::string& argument) = 0;
    virtual Status copy_to_clipboard(const std::string& text) = 0;
    // Shows a folder chooser (main thread); done gets the chosen folder or nothing when closed.
    virtual void choose_folder(const std::string& title, const std::string& start,
                               std::function<void(std::optional<std::string>)> done) = 0;
};

class Host {
  public:
    virtual ~Host() = default;

    virtual std::shared_ptr<WindowPort> window(std::string_view label) = 0;
    virtual void emit(std::string_view name, nlohmann::json payload) = 0;
    virtual Status emit_to(std::string_view label, std::string_view name,
                           nlohmann::json payload) = 0;

    virtual Result<std::vector<std::shared_ptr<CheckItemPort>>> create_tray(
        framework::TrayOptions options) = 0;

    virtual Status register_link_schemes() = 0;
    virtual std::vector<std::string> start_links() = 0;
    virtual void handle_link_arguments(const std::vector<std::string>& args) = 0;
    virtual void listen(std::string name,
                        std::function<void(const nlohmann::json& payload)> listener) = 0;

    virtual Result<framework::Shortcut> parse_shortcut(std::string_view text) = 0;

    virtual void exit(int code) = 0;
    virtual void restart() = 0;

    // Work placement: a worker task, the blocking pool in call order per queue name, the main loop.
    virtual void run_task(std::function<void()> fn) = 0;
    virtual void run_blocking(std::string_view queue, std::function<void()> fn) = 0;
    virtual void run_on_main(std::function<void()> fn) = 0;
    // A plain thread that runs until the process ends.
    virtual Status spawn_thread(std::string name, std::function<void()> body) = 0;

    // Per-user folders; nothing when they cannot be named.
    virtual std::optional<std::filesystem::path> data_dir() = 0;
    virtual std::optional<std::filesystem::path> log_dir() = 0;
    // The local data folder (machine-local state: song cache, map index, tosu); the logs folder
    // lies inside it.
    virtual std::optional<std::filesystem::path> local_data_dir() {
        auto logs = log_dir();
        if (!logs || !logs->has_parent_path()) return std::nullopt;
        return logs->parent_path();
    }

    virtual DesktopServices& desktop() = 0;
};

}  // namespace shell

// The tray icon: plain and check items, menu events by item id, and a primary click that is apart
// from the menu (the menu opens on the secondary button only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/result.h"

namespace framework {

struct TrayItem {
    std::string id;
    std::string text;
    bool check = false;    // a check item rather than a plain one
    bool checked = false;
    bool enabled = true;
    bool separator = false;  // a line between items; text and id are not shown
};

struct TrayClick {
    enum class Button { left, right, middle };
    enum class State { pressed, released };
    Button button = Button::left;
    State state = State::released;
    bool double_click = false;
};

struct TrayOptions {
    std::string icon_path;  // a PNG; empty takes the application's default window icon
    // Or the icon's pixels, RGBA row by row (width * height * 4 bytes), taking precedence.
    std::vector<std::uint8_t> icon_rgba;
    int icon_width = 0, icon_height = 0;
    std::string tooltip;
    std::vector<TrayItem> items;  // top to bottom
    std::function<void(const std::string& item_id)> on_menu;  // main thread
    std::function<void(const TrayClick&)> on_click;           // main thread
};

class AppCore;

// One check item of the tray menu; set_checked works from any thread.
class TrayCheckItem {
public:
    TrayCheckItem() = default;
    TrayCheckItem(std::shared_ptr<AppCore> core, std::string id) : core_(std::move(core)), id_(std::move(id)) {}
    const std::string& id() const { return id_; }
    Status set_checked(bool checked) const;
    Result<bool> is_checked() const;

private:
    std::shared_ptr<AppCore> core_;
    std::string id_;
};

}  // namespace framework

#include "config/app_config.h"

#include <array>

#include "config/service_address.h"
#include "config/update_settings.h"

namespace config {
namespace {

using framework::WindowRecord;

struct Row {
    const char* label;
    const char* suffix;  // nullptr: the title is the product name alone
    const char* url;
    double width, height;
    bool focus, transparent, always_on_top, create, drag_drop;
};

// label, title suffix, page, size, focus, transparent, alwaysOnTop, create, dragDropEnabled
constexpr std::array<Row, 17> rows{{
    {"live", "Live", "index.html", 330, 330, true, true, true, false, true},
    {"board", "Map leaderboard", "board.html", 330, 380, true, true, true, false, true},
    {"boardplay", "In-game leaderboard", "board.html", 300, 300, true, true, true, false, true},
    {"run", "Run", "run.html", 300, 210, true, true, true, false, true},
    {"session", "Session", "gadget.html", 280, 170, true, true, true, false, true},
    {"playlist", "Playlist", "gadget.html", 280, 170, true, true, true, false, true},
    {"chat", "Room chat", "gadget.html", 360, 96, true, true, true, false, true},
    {"stream", "Stream chat", "gadget.html", 360, 200, true, true, true, false, true},
    {"party", "Party", "gadget.html", 300, 160, true, true, true, false, true},
    {"keys", "Keys", "gadget.html", 280, 150, true, true, true, false, true},
    {"notice", "Notifications", "notice.html", 340, 400, true, true, true, true, true},
    {"banner", "Message", "banner.html", 720, 64, false, true, true, true, true},
    {"elements", "Elements", "elements.html", 800, 600, false, true, true, false, true},
    {"editbar", "Editing", "editbar.html", 1460, 112, true, true, true, false, true},
    {"backdrop", "Layout backdrop", "backdrop.html", 800, 600, false, false, false, false, true},
    {"guides", "Guides", "guides.html", 800, 600, false, true, true, false, true},
    {"hub", nullptr, "hub.html", 1280, 800, true, true, false, true, false},
}};

std::array<WindowRecord, 17> make_records() {
    std::array<WindowRecord, 17> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        WindowRecord& r = out[i];
        r.label = row.label;
        r.title = row.suffix ? std::string(PRODUCT_NAME) + " \u2014 " + row.suffix : std::string(PRODUCT_NAME);
        r.url = row.url;
        r.width = row.width;
        r.height = row.height;
        r.focus = row.focus;
        r.transparent = row.transparent;
        r.always_on_top = row.always_on_top;
        r.create = row.create;
        r.drag_drop_enabled = row.drag_drop;
        // Common to every window: frameless, hidden until the program shows it, out of the
        // taskbar, fixed size.
        r.decorations = false;
        r.visible = false;
        r.skip_taskbar = true;
        r.shadow = false;
        r.resizable = false;
        r.maximizable = true;
        r.minimizable = true;
        r.closable = true;
        r.focusable = true;
        r.center = false;
        r.fullscreen = false;
        r.maximized = false;
        r.always_on_bottom = false;
        r.visible_on_all_workspaces = false;
        r.content_protected = false;
        r.incognito = false;
        r.zoom_hotkeys_enabled = false;
    }
    return out;
}

}  // namespace

std::span<const WindowRecord> window_records() {
    static const std::array<WindowRecord, 17> records = make_records();
    return records;
}

const WindowRecord* window_record(std::string_view label) {
    for (const WindowRecord& r : window_records())
        if (r.label == label) return &r;
    return nullptr;
}

nlohmann::json plugin_settings() {
    return {
        {"deep-link", {{"desktop", {{"schemes", {std::string(LINK_SCHEME)}}}}}},
        {"updater",
         {{"endpoints", {std::string(UPDATE_ENDPOINT)}},
          {"pubkey", std::string(UPDATE_PUBKEY)},
          {"windows", {{"installMode", "passive"}}}}},
    };
}

std::string_view content_security_policy() {
    // Every page may call every command, so no page may run script that did not come from the
    // table: no inline script, no eval, no plugins, no <base> rewrites. Pictures, media and
    // connections stay as wide as the pages need (service pictures over https, tosu and the
    // stream server on the loopback, blobs and data URLs the pages make themselves). Styles and
    // fonts also from the web-font service of players' name fonts (FONT_URL in ui/config.js).
    static const std::string policy =
        "default-src 'self'; "
        "script-src 'self'; "
        "object-src 'none'; "
        "base-uri 'none'; "
        "frame-src 'self'; "
        "worker-src 'self' blob:; "
        "style-src 'self' 'unsafe-inline' https://fonts.bunny.net; "
        "img-src 'self' https: http://127.0.0.1:* blob: data:; "
        "media-src 'self' https: http://127.0.0.1:* blob: data:; "
        "font-src 'self' data: https://fonts.bunny.net; "
        "connect-src 'self' https: wss: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* "
        "ws://localhost:* blob: data:";
    return policy;
}

framework::AppConfig build_app_config() {
    framework::AppConfig c;
    c.info.product_name = std::string(PRODUCT_NAME);
    c.info.version = std::string(VERSION);
    c.info.identifier = std::string(IDENTIFIER);
    c.info.package_name = std::string(PACKAGE_NAME);
    auto records = window_records();
    c.windows.assign(records.begin(), records.end());
    c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/icon.ico"};
    c.icon_files = icon_table();
    c.plugins = plugin_settings();
    c.assets = table_with_service_address(asset_table(), service_address());
    c.content_security_policy = std::string(content_security_policy());
    // The hub's 85 scripts go first; the notice's and banner's pages, hidden at start, follow its
    // load (the overlay windows' follow their first show).
    c.first_page = "hub";
    return c;
}

}  // namespace config

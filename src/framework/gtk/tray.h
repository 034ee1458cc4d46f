// The tray icon as a StatusNotifierItem with a dbusmenu menu, spoken over GDBus. The item is not
// a menu (ItemIsMenu false): the host calls Activate on a primary click and opens the menu on
// the secondary button, which libayatana-appindicator cannot offer. Without a host the icon
// waits quietly and registers when one appears.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/result.h"
#include "framework/tray.h"

namespace framework {

class AppCore;

class Tray {
public:
    Tray(std::shared_ptr<AppCore> core, TrayOptions options);
    ~Tray();
    Status start();
    const std::vector<TrayItem>& items() const { return options_.items; }
    void set_checked(const std::string& id, bool checked);
    bool is_checked(const std::string& id) const;
    // Later changes, shown by the host at once.
    void set_items(std::vector<TrayItem> items);
    void set_tooltip(std::string tooltip);
    void set_icon_rgba(int width, int height, const std::vector<std::uint8_t>& rgba);

    // D-Bus (main).
    GVariant* item_property(const char* name);
    GVariant* menu_property(const char* name);
    void item_method(const char* method, GVariant* params, GDBusMethodInvocation* inv);
    void menu_method(const char* method, GVariant* params, GDBusMethodInvocation* inv);
    void register_with_watcher();

private:
    GVariant* layout();
    GVariant* item_props(std::size_t index);
    void clicked(std::size_t index);
    void emit_item_signal(const char* name);

    std::weak_ptr<AppCore> core_;
    TrayOptions options_;
    GDBusConnection* bus_ = nullptr;
    std::string bus_name_;
    guint own_id_ = 0, watch_id_ = 0, item_reg_ = 0, menu_reg_ = 0;
    guint32 revision_ = 1;
    std::vector<std::uint8_t> icon_argb_;
    int icon_w_ = 0, icon_h_ = 0;
};

}  // namespace framework

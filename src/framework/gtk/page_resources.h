// The resources pages make through the page interface (images, menus, menu items, tray icons,
// updates), held by number for the window whose page made them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/command.h"
#include "framework/tray.h"

namespace framework {

class AppCore;

class PageResources {
public:
    PageResources();
    ~PageResources();
    // Answers the page's call when op is one of image.*, menu.*, tray.*, resources.* or
    // updater.*; false for any other op.
    bool call(const std::shared_ptr<AppCore>& core, const std::string& op, const std::string& caller,
              const nlohmann::json& args, const Responder& r);
    // A window went: what its pages made goes with it (main).
    void close_owned_by(const std::string& owner);
    // A menu item was chosen, in a tray or a popped-up menu (main).
    void item_activated(AppCore& core, const std::string& owner, std::uint32_t rid, std::optional<bool> checked);

private:
    struct Entry;
    template <class V>
    std::uint32_t add(std::string owner, V value);
    std::shared_ptr<Entry> find(std::uint32_t rid);
    bool close(std::uint32_t rid);
    std::vector<TrayItem> tray_items(std::uint32_t menu);
    void refresh_trays(std::uint32_t changed);

    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Entry>> entries_;
    std::uint32_t next_ = 1;
};

}  // namespace framework

// Things the pages make and hold by number through the page interface: images, menus and their
// items, tray icons, and updates found by the updater. Each belongs to the window whose page made
// it; closing the resource (or the window) lets it go. Everything but the updater's network and
// disk work runs on the main thread.
#include "framework/gtk/page_resources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <variant>

#include "framework/gtk/core.h"
#include "framework/gtk/tray.h"
#include "framework/updater/updater.h"

namespace framework {

// rgba holds width * height * 4 bytes, rows top to bottom with no padding between them. Both ways
// of making an image keep to this.
struct ImageRes {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// checked stays false unless kind is "check". An empty id from the page is replaced by one made
// from the item's number.
struct ItemRes {
    std::string kind;  // "item", "check" or "separator"
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
};

// Holds numbers, not pointers. Closing an item leaves its number here, and readers skip numbers
// that no longer lead to an item.
struct MenuRes {
    std::vector<std::uint32_t> items;
};

// menu is 0 while no menu is set. tray is null from the moment the entry gets its number until the
// icon has started.
struct TrayRes {
    std::string id;
    std::uint32_t menu = 0;
    std::unique_ptr<Tray> tray;
};

// Shared between its entry and a running download or installation, so closing the resource midway
// does not free it under the worker. package stays empty until a download has succeeded.
struct UpdateRes {
    updater::Offer offer;
    std::optional<std::string> package;
};

struct PageResources::Entry {
    std::string owner;  // the label of the window whose page made it
    std::variant<ImageRes, ItemRes, MenuRes, TrayRes, std::shared_ptr<UpdateRes>> value;
};

// Called on the main thread and, for updates, on a worker thread. mutex_ guards the map and the
// counter, not what is inside an entry.
template <class V>
std::uint32_t PageResources::add(std::string owner, V value) {
    auto entry = std::make_shared<Entry>();
    entry->owner = std::move(owner);
    entry->value = std::move(value);
    std::lock_guard lock(mutex_);
    std::uint32_t rid = next_++;
    entries_.emplace(rid, std::move(entry));
    return rid;
}

PageResources::PageResources() = default;
PageResources::~PageResources() = default;

namespace {

std::optional<std::uint32_t> rid_of(const nlohmann::json& args, const char* key = "rid") {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint32_t>();
}

// A value of the wrong type counts as missing and gives the fallback, so callers cannot tell the
// two apart.
std::string text_of(const nlohmann::json& args, const char* key, std::string fallback = {}) {
    auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool bool_of(const nlohmann::json& args, const char* key, bool fallback) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::optional<std::vector<std::uint8_t>> bytes_of(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_array()) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(it->size());
    for (auto& v : *it) {
        // One bad element, such as 256 or -1, refuses the whole list. An empty list is accepted
        // and gives an empty vector.
        if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v.get<std::uint64_t>()));
    }
    return out;
}

// PNG, JPEG or any other format gdk-pixbuf reads, as RGBA.
Result<ImageRes> decode_image(const std::vector<std::uint8_t>& data) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    // The loader has all the data only once it is closed, so the picture is fetched after both
    // calls succeed.
    bool ok = gdk_pixbuf_loader_write(loader, data.data(), data.size(), &error) && gdk_pixbuf_loader_close(loader, &error);
    GdkPixbuf* pix = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!pix) {
        std::string why = error ? error->message : "the bytes are not a picture";
        if (error) g_error_free(error);
        // gdk-pixbuf wants a loader closed before its last reference goes, also when the write
        // failed and the close above was skipped.
        if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
        return fail("the image could not be read: " + why);
    }
    // Makes a new picture with four channels, which has its own reference to release. pix itself
    // belongs to the loader, so the loader is kept until the end.
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0);
    ImageRes img;
    img.width = gdk_pixbuf_get_width(rgba);
    img.height = gdk_pixbuf_get_height(rgba);
    int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* px = gdk_pixbuf_get_pixels(rgba);
    img.rgba.reserve(static_cast<std::size_t>(img.width) * img.height * 4);
    // Goes row by row because the stride may be longer than the pixels: a picture 3 wide gives 12
    // bytes per row, and whatever follows up to the stride is left out.
    for (int y = 0; y < img.height; ++y) img.rgba.insert(img.rgba.end(), px + y * stride, px + y * stride + img.width * 4);
    g_object_unref(rgba);
    g_object_unref(loader);
    return img;
}

nlohmann::json item_json(std::uint32_t rid, const ItemRes& item) {
    return {{"rid", rid}, {"kind", item.kind}, {"id", item.id}, {"text", item.text}, {"enabled", item.enabled},
            {"checked", item.checked}};
}

// The settings of the updater plugin, as the configuration gives them.
Result<updater::Updater> make_updater(AppCore& core) {
    nlohmann::json settings = nlohmann::json::object();
    if (auto it = core.config.plugins.find("updater"); it != core.config.plugins.end() && it->is_object()) settings = *it;
    std::string endpoint;
    // Only the first endpoint in the list is used; it stays empty when there is none or it is not
    // a string.
    if (auto e = settings.find("endpoints"); e != settings.end() && e->is_array() && !e->empty() && e->front().is_string())
        endpoint = e->front().get<std::string>();
    std::string pubkey = settings.value("pubkey", std::string());
    return updater::Updater::create(updater::UpdaterSettings{endpoint, pubkey, core.config.info.version, "linux-x86_64",
                                                             core.program_path});
}

nlohmann::json offer_json(std::uint32_t rid, const updater::Offer& o) {
    return {{"rid", rid},
            {"available", true},
            {"version", o.version},
            {"currentVersion", o.current},
            {"body", o.notes ? nlohmann::json(*o.notes) : nlohmann::json(nullptr)},
            {"date", nullptr}};
}

}  // namespace

// The shared pointer keeps the entry alive for the caller even when it is closed in the meantime.
// This takes mutex_, so it must not be called with the lock held.
std::shared_ptr<PageResources::Entry> PageResources::find(std::uint32_t rid) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(rid);
    return it == entries_.end() ? nullptr : it->second;
}

bool PageResources::close(std::uint32_t rid) {
    std::shared_ptr<Entry> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(rid);
        if (it == entries_.end()) return false;
        // Moved out so that the entry is destroyed after the lock is released. A tray's destructor
        // then never runs under mutex_, which its own callbacks take through find().
        gone = std::move(it->second);
        entries_.erase(it);
    }
    return true;  // the tray, if it was one, leaves the bus here, on the main thread
}

void PageResources::close_owned_by(const std::string& owner) {
    // Collects the entries so that they are destroyed at the end of the function, outside the
    // lock, as in close().
    std::vector<std::shared_ptr<Entry>> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second->owner == owner) {
                gone.push_back(std::move(it->second));
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// The tray items of a menu, in order; nested menus are not shown in a tray.
std::vector<TrayItem> PageResources::tray_items(std::uint32_t menu) {
    std::vector<TrayItem> out;
    auto m = find(menu);
    if (!m) return out;
    auto* menu_res = std::get_if<MenuRes>(&m->value);
    if (!menu_res) return out;
    // Keeps the menu's order and leaves out items closed since they were added. An unknown menu
    // number gives an empty list.
    for (auto rid : menu_res->items) {
        auto e = find(rid);
        if (!e) continue;
        auto* item = std::get_if<ItemRes>(&e->value);
        if (!item) continue;
        TrayItem t;
        t.id = item->id;
        t.text = item->text;
        t.enabled = item->enabled;
        t.check = item->kind == "check";
        t.checked = item->checked;
        t.separator = item->kind == "separator";
        out.push_back(std::move(t));
    }
    return out;
}

// Trays showing a menu that holds the item (or is the menu) show it anew.
void PageResources::refresh_trays(std::uint32_t changed) {
    // The trays are gathered under the lock and updated after it, because find() and tray_items()
    // lock the same mutex, which cannot be taken twice.
    std::vector<std::shared_ptr<Entry>> trays;
    {
        std::lock_guard lock(mutex_);
        for (auto& [rid, e] : entries_)
            if (std::holds_alternative<TrayRes>(e->value)) trays.push_back(e);
    }
    for (auto& e : trays) {
        auto& t = std::get<TrayRes>(e->value);
        if (!t.menu || !t.tray) continue;
        // For a tray whose menu 5 holds items 3 and 4, a change to 3, 4 or 5 rebuilds it and a
        // change to 9 does not. A closed item's number is still in the menu, so it matches here
        // and then drops out of the new list.
        bool shows = t.menu == changed;
        if (!shows) {
            auto m = find(t.menu);
            if (m)
                if (auto* menu = std::get_if<MenuRes>(&m->value))
                    for (auto rid : menu->items) shows = shows || rid == changed;
        }
        if (shows) t.tray->set_items(tray_items(t.menu));
    }
}

bool PageResources::call(const std::shared_ptr<AppCore>& core, const std::string& op, const std::string& caller,
                         const nlohmann::json& args, const Responder& r) {
    auto is = [&](const char* prefix) { return op.rfind(prefix, 0) == 0; };
    // False means the operation belongs to someone else and r was not used. True means r has been
    // answered or, for the updater's work, will be answered later from a worker thread.
    if (!is("image.") && !is("menu.") && !is("tray.") && !is("resources.") && !is("updater.")) return false;

    if (op == "resources.close") {
        auto rid = rid_of(args);
        if (!rid || !close(*rid)) return r.fail("there is no resource with that id"), true;
        // Comes after the close so that the rebuilt trays no longer find the item or menu.
        refresh_trays(*rid);
        return r.ok(nullptr), true;
    }

    // ---- images
    auto image_of = [&](std::optional<std::uint32_t> rid) -> ImageRes* {
        // The pointer handed back outlives the local reference only because the map still holds
        // the entry, so it must not be used after that entry is closed. item_of, menu_of and
        // tray_of follow the same rule.
        auto e = rid ? find(*rid) : nullptr;
        return e ? std::get_if<ImageRes>(&e->value) : nullptr;
    };
    if (op == "image.new" || op == "image.from_bytes") {
        auto data = bytes_of(args, "bytes");
        if (!data) return r.fail("the image's bytes must be a list of numbers from 0 to 255"), true;
        ImageRes img;
        // from_bytes takes an encoded picture and learns its size by decoding. image.new takes raw
        // pixels, so the page must give the size: 2 by 3 needs exactly 24 bytes.
        if (op == "image.from_bytes") {
            auto decoded = decode_image(*data);
            if (!decoded) return r.fail(decoded.error()), true;
            img = std::move(decoded.value());
        } else {
            int w = static_cast<int>(args.value("width", 0)), h = static_cast<int>(args.value("height", 0));
            if (w <= 0 || h <= 0 || data->size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
                return r.fail("an image of width " + std::to_string(w) + " and height " + std::to_string(h) +
                              " needs " + std::to_string(std::max(0, w) * std::max(0, h) * 4) + " bytes of RGBA"),
                       true;
            img = ImageRes{w, h, std::move(*data)};
        }
        int w = img.width, h = img.height;
        auto rid = add(caller, std::move(img));
        return r.ok({{"rid", rid}, {"width", w}, {"height", h}}), true;
    }
    if (op == "image.rgba" || op == "image.size") {
        ImageRes* img = image_of(rid_of(args));
        if (!img) return r.fail("there is no image with that id"), true;
        if (op == "image.size") return r.ok({{"width", img->width}, {"height", img->height}}), true;
        // The pixels go back as raw bytes, not as a JSON list of numbers.
        return r.bytes(img->rgba), true;
    }

    // ---- menus and their items
    auto item_of = [&](std::optional<std::uint32_t> rid) -> ItemRes* {
        auto e = rid ? find(*rid) : nullptr;
        return e ? std::get_if<ItemRes>(&e->value) : nullptr;
    };
    auto menu_of = [&](std::optional<std::uint32_t> rid) -> MenuRes* {
        auto e = rid ? find(*rid) : nullptr;
        return e ? std::get_if<MenuRes>(&e->value) : nullptr;
    };
    auto item_list = [&](const nlohmann::json& list, std::vector<std::uint32_t>& out) -> bool {
        if (!list.is_array()) return false;
        for (auto& v : list) {
            // Stops at the first number that is not a living item, perhaps with out partly filled,
            // so callers must drop out on false. An item listed twice is kept twice.
            if (!v.is_number_unsigned() || !item_of(v.get<std::uint32_t>())) return false;
            out.push_back(v.get<std::uint32_t>());
        }
        return true;
    };
    if (op == "menu.new_item") {
        ItemRes item;
        item.kind = text_of(args, "kind", "item");
        if (item.kind != "item" && item.kind != "check" && item.kind != "separator")
            return r.fail("a menu item is an item, a check item or a separator"), true;
        item.text = text_of(args, "text");
        item.enabled = bool_of(args, "enabled", true);
        // A "checked" sent for another kind is ignored.
        item.checked = item.kind == "check" && bool_of(args, "checked", false);
        item.id = text_of(args, "id");
        std::string given = item.id;
        auto rid = add(caller, item);
        // The item is stored first because its default id needs the number: number 12 gets
        // "item-12".
        if (given.empty()) {
            // Items without an id of their own are told apart by their number.
            if (auto* it = item_of(rid)) it->id = "item-" + std::to_string(rid);
        }
        // Read back from the entry, since the local copy lacks an id made just above.
        return r.ok(item_json(rid, *item_of(rid))), true;
    }
    if (op == "menu.new") {
        MenuRes menu;
        if (args.contains("items") && !item_list(args["items"], menu.items)) return r.fail("a menu holds menu items only"), true;
        return r.ok({{"rid", add(caller, std::move(menu))}}), true;
    }
    if (op == "menu.append" || op == "menu.remove" || op == "menu.items") {
        auto rid = rid_of(args);
        MenuRes* menu = menu_of(rid);
        if (!menu) return r.fail("there is no menu with that id"), true;
        if (op == "menu.append") {
            // Gathered apart from the menu, so a refused list leaves the menu as it was. A call
            // without "items" is refused too.
            std::vector<std::uint32_t> more;
            if (!item_list(args.value("items", nlohmann::json()), more)) return r.fail("a menu holds menu items only"), true;
            menu->items.insert(menu->items.end(), more.begin(), more.end());
        } else if (op == "menu.remove") {
            auto item = rid_of(args, "item");
            // Takes out every occurrence of the number. With no usable "item", or one the menu
            // does not hold, nothing changes and the call still succeeds.
            std::erase_if(menu->items, [&](std::uint32_t x) { return item && x == *item; });
        } else {
            nlohmann::json out = nlohmann::json::array();
            for (auto i : menu->items)
                if (auto* item = item_of(i)) out.push_back(item_json(i, *item));
            return r.ok(out), true;
        }
        refresh_trays(*rid);
        return r.ok(nullptr), true;
    }
    if (op == "menu.item_get" || op == "menu.item_set") {
        auto rid = rid_of(args);
        ItemRes* item = item_of(rid);
        if (!item) return r.fail("there is no menu item with that id"), true;
        if (op == "menu.item_set") {
            // Only fields that are present and of the right type change, so a page can send just
            // the one it wants to alter.
            if (auto t = args.find("text"); t != args.end() && t->is_string()) item->text = t->get<std::string>();
            item->enabled = bool_of(args, "enabled", item->enabled);
            if (item->kind == "check") item->checked = bool_of(args, "checked", item->checked);
            refresh_trays(*rid);
        }
        return r.ok(item_json(*rid, *item)), true;
    }
    if (op == "menu.popup") {
        MenuRes* menu = menu_of(rid_of(args));
        if (!menu) return r.fail("there is no menu with that id"), true;
        // "label" picks the window the menu opens in, the caller's own by default. The menu's
        // events go to the caller either way.
        auto state = core->find(text_of(args, "label", caller));
        if (!state || !state->window) return r.fail("no window to show the menu in"), true;
        GtkWidget* popup = gtk_menu_new();
        for (auto i : menu->items) {
            ItemRes* item = item_of(i);
            if (!item) continue;
            GtkWidget* w = item->kind == "separator" ? gtk_separator_menu_item_new()
                           : item->kind == "check"   ? gtk_check_menu_item_new_with_label(item->text.c_str())
                                                     : gtk_menu_item_new_with_label(item->text.c_str());
            // Must come before the handler is connected: GTK emits "activate" when this call
            // changes the state, and the handler would take it for a choice by the user.
            if (item->kind == "check") gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), item->checked);
            gtk_widget_set_sensitive(w, item->enabled);
            if (item->kind != "separator") {
                struct Click {
                    std::weak_ptr<AppCore> core;
                    std::string owner;
                    std::uint32_t rid;
                };
                // Holds a weak reference and a number because the core or the item may be gone
                // when the user chooses. The closure's destroy callback at the end of the connect
                // call deletes it.
                auto* click = new Click{core, caller, i};
                g_signal_connect_data(
                    w, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer data) {
                        auto* c = static_cast<Click*>(data);
                        auto core = c->core.lock();
                        if (!core || !core->resources) return;
                        // GTK flips a check item before it runs connected handlers, so the state
                        // read here is already the new one.
                        core->resources->item_activated(*core, c->owner, c->rid,
                                                        GTK_IS_CHECK_MENU_ITEM(mi)
                                                            ? std::optional<bool>(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(mi)))
                                                            : std::nullopt);
                    }),
                    click, [](gpointer data, GClosure*) { delete static_cast<Click*>(data); }, GConnectFlags(0));
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(popup), w);
        }
        gtk_widget_show_all(popup);
        gtk_menu_attach_to_widget(GTK_MENU(popup), state->window, nullptr);
        g_signal_connect(popup, "deactivate", G_CALLBACK(+[](GtkWidget* m, gpointer) {
                             // Destroyed after the activation it may carry has been handled.
                             g_idle_add(+[](gpointer p) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(p));
                                 return G_SOURCE_REMOVE;
                             }, m);
                         }),
                         nullptr);
        // Returns once the menu is up. The answer below says only that it was shown, and a choice
        // arrives later as a menu event.
        gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
        return r.ok(nullptr), true;
    }

    // ---- tray icons
    auto tray_of = [&](std::optional<std::uint32_t> rid) -> TrayRes* {
        auto e = rid ? find(*rid) : nullptr;
        return e ? std::get_if<TrayRes>(&e->value) : nullptr;
    };
    auto tray_by_id = [&](const std::string& id) -> std::optional<std::uint32_t> {
        // Gives a number, not a pointer, so the lock is free again before the caller goes on to
        // close() or tray_of().
        std::lock_guard lock(mutex_);
        for (auto& [rid, e] : entries_)
            if (auto* t = std::get_if<TrayRes>(&e->value); t && t->id == id) return rid;
        return std::nullopt;
    };
    if (op == "tray.new") {
        std::string id = text_of(args, "id");
        // Ids given by pages must be unique among all trays. A tray without one skips this test
        // and is named after its number below.
        if (!id.empty() && tray_by_id(id)) return r.fail("a tray icon with the id " + id + " exists already"), true;
        TrayOptions options;
        options.tooltip = text_of(args, "tooltip");
        if (auto icon = rid_of(args, "icon")) {
            ImageRes* img = image_of(icon);
            if (!img) return r.fail("there is no image with that id"), true;
            options.icon_rgba = img->rgba;
            options.icon_width = img->width;
            options.icon_height = img->height;
        }
        std::uint32_t menu = 0;
        if (auto m = rid_of(args, "menu")) {
            if (!menu_of(m)) return r.fail("there is no menu with that id"), true;
            menu = *m;
            options.items = tray_items(menu);
        }
        // The entry is added empty because the callbacks and the default id need its number. The
        // checks on id, icon and menu stand above, so a refused request leaves no entry behind.
        auto rid = add(caller, TrayRes{});
        if (id.empty()) id = "tray-" + std::to_string(rid);
        // The core holds the resources and they hold the tray, so a strong reference in its
        // callbacks would keep all of them alive for good.
        std::weak_ptr<AppCore> weak = core;
        options.on_menu = [weak, caller, rid, this](const std::string& chosen) {
            // A copy: the tray's items are replaced while the page's item follows.
            const std::string item_id = chosen;
            auto core = weak.lock();
            if (!core) return;
            // The tray ticked a check item itself; the page's item follows.
            auto t = find(rid);
            // Looked up at the time of the choice, because tray.set_menu may have replaced the
            // menu since the tray was made.
            std::uint32_t menu_rid = t && std::holds_alternative<TrayRes>(t->value) ? std::get<TrayRes>(t->value).menu : 0;
            auto m = menu_rid ? find(menu_rid) : nullptr;
            if (!m || !std::holds_alternative<MenuRes>(m->value)) return;
            for (auto i : std::get<MenuRes>(m->value).items) {
                auto e = find(i);
                auto* item = e ? std::get_if<ItemRes>(&e->value) : nullptr;
                // The tray reports a choice by the item's id, not its number. When two items of
                // the menu share an id, the first one is taken.
                if (!item || item->id != item_id) continue;
                std::optional<bool> checked;
                // The stored item still has its old state, so the new one is its opposite: false
                // becomes true.
                if (item->kind == "check") checked = !item->checked;
                item_activated(*core, caller, i, checked);
                return;
            }
        };
        options.on_click = [weak, caller, id](const TrayClick& click) {
            auto core = weak.lock();
            if (!core) return;
            const char* button = click.button == TrayClick::Button::left    ? "Left"
                                 : click.button == TrayClick::Button::right ? "Right"
                                                                            : "Middle";
            nlohmann::json payload = {{"id", id}, {"type", "Click"}, {"button", button}, {"buttonState", "Up"}};
            core->deliver("app://tray-event", payload, &caller, "");
        };
        auto tray = std::make_unique<Tray>(core, std::move(options));
        auto started = tray->start();
        if (!started) {
            // Takes back the entry added above, so a tray that did not start leaves neither a
            // number nor a taken id.
            close(rid);
            return r.fail(started.error()), true;
        }
        // Filled in only after a successful start, so an entry with a tray is one that is running.
        if (auto* t = tray_of(rid)) *t = TrayRes{id, menu, std::move(tray)};
        return r.ok({{"rid", rid}, {"id", id}}), true;
    }
    if (op == "tray.get_by_id") {
        auto rid = tray_by_id(text_of(args, "id"));
        return r.ok(rid ? nlohmann::json({{"rid", *rid}, {"id", text_of(args, "id")}}) : nlohmann::json(nullptr)), true;
    }
    if (op == "tray.remove_by_id") {
        auto rid = tray_by_id(text_of(args, "id"));
        if (rid) close(*rid);
        // An unknown id is answered with false, not with a failure.
        return r.ok(rid.has_value()), true;
    }
    if (op == "tray.set_tooltip" || op == "tray.set_menu" || op == "tray.set_icon") {
        TrayRes* t = tray_of(rid_of(args));
        if (!t || !t->tray) return r.fail("there is no tray icon with that id"), true;
        if (op == "tray.set_tooltip") t->tray->set_tooltip(text_of(args, "tooltip"));
        if (op == "tray.set_menu") {
            auto m = rid_of(args, "menu");
            if (m && !menu_of(m)) return r.fail("there is no menu with that id"), true;
            // A call without "menu" takes the menu away: the number becomes 0 and the tray gets an
            // empty list. An unknown number was refused above, before anything changed.
            t->menu = m.value_or(0);
            t->tray->set_items(t->menu ? tray_items(t->menu) : std::vector<TrayItem>{});
        }
        if (op == "tray.set_icon") {
            ImageRes* img = image_of(rid_of(args, "icon"));
            if (!img) return r.fail("there is no image with that id"), true;
            t->tray->set_icon_rgba(img->width, img->height, img->rgba);
        }
        return r.ok(nullptr), true;
    }

    // ---- the updater
    if (is("updater.")) {
        if (!core->updater_plugin) return r.fail("the updater is not part of this program"), true;
        Runtime* runtime = core->runtime;
        if (op == "updater.check") {
            // The check uses the network, so it runs away from the main thread. The lambda holds
            // its own copies of the core, the caller and the responder, since call() has returned
            // by then.
            runtime->spawn_blocking([core, caller, r, this] {
                auto updater = make_updater(*core);
                if (!updater) return r.fail(updater.error());
                auto offer = updater.value().check();
                if (!offer) return r.fail(offer.error());
                // No update on offer is a success answered with null, and no resource is made for
                // it.
                if (!offer.value()) return r.ok(nullptr);
                auto res = std::make_shared<UpdateRes>();
                res->offer = *offer.value();
                auto rid = add(caller, res);
                r.ok(offer_json(rid, res->offer));
            });
            return true;
        }
        auto e = rid_of(args) ? find(*rid_of(args)) : nullptr;
        auto* held = e ? std::get_if<std::shared_ptr<UpdateRes>>(&e->value) : nullptr;
        if (!held) return r.fail("there is no update with that id"), true;
        auto update = *held;
        // updater.download_and_install sets both flags, so one task runs both steps in turn. The
        // single operations set one each.
        bool download = op == "updater.download" || op == "updater.download_and_install";
        bool install = op == "updater.install" || op == "updater.download_and_install";
        if (!download && !install) return r.fail(op + " not allowed"), true;
        // Progress reaches the calling page under the event name it chose.
        std::string channel = text_of(args, "channel");
        runtime->spawn_blocking([core, caller, r, update, download, install, channel] {
            // Runs on the worker, so each event is posted and delivered on the main thread.
            // Without a channel no progress is sent.
            auto tell = [&](nlohmann::json payload) {
                if (channel.empty()) return;
                core->post([core, caller, channel, payload] { core->deliver(channel, payload, &caller, ""); });
            };
            auto updater = make_updater(*core);
            if (!updater) return r.fail(updater.error());
            if (download) {
                bool started = false;
                // Pieces of 1000 and 500 with a total of 1500 give Started with 1500, Progress
                // with 1000, Progress with 500, then Finished. Progress carries the size of one
                // piece, not the sum; an unknown total is sent as null.
                auto package = updater.value().download(update->offer, [&](std::uint64_t piece, std::optional<std::uint64_t> total) {
                    if (!started) {
                        started = true;
                        tell({{"event", "Started"}, {"data", {{"contentLength", total ? nlohmann::json(*total) : nlohmann::json(nullptr)}}}});
                    }
                    tell({{"event", "Progress"}, {"data", {{"chunkLength", piece}}}});
                });
                if (!package) return r.fail(package.error());
                tell({{"event", "Finished"}});
                // Kept with the update, so a later updater.install can use it and a failed
                // installation can be tried again without another download.
                update->package = std::move(package.value());
            }
            if (install) {
                // Reached by updater.install when no download for this update has finished.
                if (!update->package) return r.fail("the update has not been downloaded");
                auto installed = updater.value().install(*update->package);
                if (!installed) return r.fail(installed.error());
            }
            r.ok(nullptr);
        });
        return true;
    }
    // The prefix was one of ours but the name is unknown, as in "menu.other". It is answered here
    // so that no other handler tries it.
    r.fail(op + " not allowed");
    return true;
}

// The common end of a choice in a popup menu and in a tray. checked is the new state of a check
// item and empty for other items.
void PageResources::item_activated(AppCore& core, const std::string& owner, std::uint32_t rid, std::optional<bool> checked) {
    auto e = find(rid);
    auto* item = e ? std::get_if<ItemRes>(&e->value) : nullptr;
    if (!item) return;
    if (checked && item->kind == "check") item->checked = *checked;
    std::string id = item->id;
    // The state is stored first, so the rebuilt trays show it and a page that reads the item on
    // receiving the event finds the new value.
    refresh_trays(rid);
    // With the owner's window gone there is nobody to tell, but the item and the trays have been
    // updated all the same.
    if (!core.find(owner)) return;
    core.deliver("app://menu-event", {{"id", id}, {"rid", rid}, {"checked", checked ? nlohmann::json(*checked) : nlohmann::json(nullptr)}},
                 &owner, "");
}

}  // namespace framework
